#pragma once
// What the user dialogs (search, add user, pending requests) ask of the main window: a
// user added to the contact list, a user's profile page, and the window's user menu for
// one user of a list. The main window implements it.

#include "contacts/list/Contact.h"

#include <QPoint>
#include <QString>

#include <cstdint>

class UserActions {
public:
    virtual ~UserActions() = default;

    // Adds the user to the contact list and asks the server to; false for the own user,
    // for a user already listed (with a box saying so) and without a contact list.
    virtual bool AddContact(int32_t uid, int32_t age, const QString &userName, int32_t gender) = 0;
    // The user's profile page on the service's web site, in the browser.
    virtual void ShowWebProfile(int32_t uid) = 0;
    // The user the user menu and its commands act on.
    virtual void SetPopupContact(const Contact &contact) = 0;
    // A chat with that user.
    virtual void usr_SendMessClick() = 0;
    // The user menu at a point of the screen.
    virtual void PopupUserMenu(const QPoint &globalPos) = 0;
};
