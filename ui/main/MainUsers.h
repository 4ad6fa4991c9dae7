#pragma once
// TMainUsers: the main window's user commands and what the user dialogs ask of it
// (UserActions). It opens the user search, add-user, blocked-users and pending-requests
// dialogs (each at most once, in the window's dialog registry), adds a contact on the
// list and on the server, opens a user's web profile, and owns the user menu that the
// search dialog shows for one of its results.
//
// Needs: everything in Parts outlives it; the hub and the session come and go. Main
// thread only.

#include "contacts/list/Contact.h"
#include "ui/dialogs/UserActions.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class PromptService;
class QAction;
class QMenu;
class QWidget;
class Scheduler;
class TDialogRegistry;
class TLangMod;
class TObjComm;
class TObjContactList;
class TPhonePage;

class TMainUsers final : public QObject, public UserActions {
public:
    // The dialogs it opens at most once each.
    enum DialogKind {
        kDialogUserSearch = 2,
        kDialogBlockedUsers = 6,
        kDialogUserAdd = 7,
        kDialogUserPending = 8,
    };

    struct Parts {
        // The window: the dialogs' and the user menu's parent, its menu items and tool
        // buttons (found by name).
        QWidget &window;
        TLangMod &lang;
        PromptService &prompt;
        Scheduler &scheduler;
        const std::unique_ptr<TObjComm> &comm;
        TDialogRegistry &dialogs;
        TPhonePage &phone;
        // The session's contact list; null outside a session.
        std::function<TObjContactList *()> contacts;
        std::function<bool()> phoneIdle;
        std::function<void(int32_t uid)> webProfile;
        // The program's name (the boxes' title).
        std::function<QString()> appName;
    };

    explicit TMainUsers(Parts parts);

    void mnu_findClick();
    void mnu_adduserClick();
    void mnu_blockedClick();
    void mnu_pendingClick();

    // UserActions
    bool AddContact(int32_t uid, int32_t age, const QString &userName, int32_t gender) override;
    void ShowWebProfile(int32_t uid) override;
    void SetPopupContact(const Contact &contact) override { m_popupContact = contact; }
    void usr_SendMessClick() override;
    void PopupUserMenu(const QPoint &globalPos) override;

    const Contact &PopupContact() const { return m_popupContact; }
    // The session ended: the user menu it showed goes unanswered, and its user with it.
    void EndSession();
    // Opens the chat window for a user; while it is empty the user menu's message item
    // stays disabled.
    std::function<void(const Contact &)> OpenChatWith;

private:
    void BuildUserMenu();
    void UserMenuPopup();
    void usr_PhoneCallClick();
    // The user menu's block (Tag 2) and unblock (Tag 3) of its contact.
    void pop_blockClick(int tag);
    QString Text(std::string_view key) const;

    Parts m_parts;
    Contact m_popupContact;
    QMenu *UserMenu = nullptr;
    QAction *usr_SendMess = nullptr;
    QAction *usr_PhoneCall = nullptr;
    QAction *usr_profile = nullptr;
    QAction *usr_addbuddy = nullptr;
    QAction *usr_unblock = nullptr;
    QAction *usr_block = nullptr;
};
