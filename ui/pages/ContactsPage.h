#pragma once
// TContactsPage: the "Contacts" tab. The contact tree of the session's contact list, what
// clicks, double clicks and keys do on it, and the contact pop-up `MainPopup` (message,
// call, profile, chat history, block, rename, remove). It is built without a session; the
// window binds the session's contact list and where its requests go while one runs.
// Renames and removals are sent from here; what leaves the page (the dial box, calls,
// chat windows, profiles, files, the question box) goes through ContactsPageHost. While a
// session runs it takes the presence changes (event 2) from the session's event router:
// a contact's goes into the list (with the news of one who came online), the user's own
// to the own presence.
//
// Needs: the host, the language module and the settings slice outlive it; a bound list
// and sender stay until unbound. Main thread only.

#include "contacts/list/Contact.h"
#include "core/protocol/EventRouter.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

class ContactsPageSettings;
class QAction;
class QKeyEvent;
class QMenu;
class QMouseEvent;
class Notices;
class TContactTree;
class TLangMod;
class TObjContactList;
class TObjEvent;
class TOwnPresence;
class TransSender;

// What the contacts page asks of the window that shows it.
class ContactsPageHost {
public:
    virtual ~ContactsPageHost() = default;
    // The user's own id: the own node offers no commands.
    virtual int32_t ContactsOwnUid() const = 0;
    // No call is running (a contact may be called).
    virtual bool ContactsPhoneIdle() const = 0;
    // The dial box: what it holds, and a user name put into it.
    virtual QString ContactsDialText() const = 0;
    virtual void ContactsSetDialText(const QString &text) = 0;
    // Calls the contact (while no call runs).
    virtual void ContactsCall(int32_t uid) = 0;
    // The contact's chat window, opened or brought up.
    virtual void ContactsChat(const Contact &contact) = 0;
    virtual void ContactsShowProfile(int32_t uid) = 0;
    // Asks for a file and offers it to the contact.
    virtual void ContactsSendFile(int32_t uid, const QString &userName) = 0;
    // The contact's chat history as a page in the browser.
    virtual void ContactsShowHistory(int32_t uid) = 0;
    // Asks a yes/no question without blocking; onYes runs on yes while the session runs.
    virtual void ContactsAsk(const QString &text, std::function<void()> onYes) = 0;
    // What the session's own boxes are opened over: they go, unanswered, with the
    // session. Null outside one.
    virtual QWidget *ContactsSessionWindow() const = 0;
    // The selection or a contact's block changed what the call buttons offer.
    virtual void ContactsSelectionChanged() = 0;
};

class TContactsPage : public QWidget {
    Q_OBJECT
public:
    TContactsPage(ContactsPageHost &host, const TLangMod &lang, const ContactsPageSettings &settings,
                  QWidget *parent = nullptr);
    ~TContactsPage() override;

    // The session's contact list and where renames and removals are sent; both null: no
    // session.
    void Bind(TObjContactList *contacts, TransSender *sender);
    TObjContactList *ContactList() const;
    // Takes the presence changes of the session whose router this is, until it ends; the
    // own presence is that session's, and notices hears of contacts coming online.
    void Follow(EventRouter &events, TOwnPresence &ownPresence, Notices &notices);
    // A presence change (UID, STATUS) while the bound list is ready.
    void ContactStatusChanged(int32_t uid, int32_t status);
    TContactTree &Tree() { return *m_tree; }
    QMenu &Popup() { return *MainPopup; }

    // The page became the shown one: the tree gets the focus, and an empty dial box the
    // chosen contact's user name.
    void PageShown();
    // The selected node's contact, unless it is the own user; none otherwise.
    std::optional<Contact> SelectedContact() const;
    // Opens the online group (the overview's online-contacts link).
    void ShowOnlineGroup();

    void BuddiesClick();
    void BuddiesDblClick();
    // Asks, then removes the selected contact here and on the server.
    void RemoveSelectedContact();
    // Asks for the selected contact's new display name, then sets and sends it.
    void pop_renameClick();
    // Tag 0 blocks the selected contact, 1 unblocks it.
    void pop_blockClick(int tag);

private:
    void BuildPopup();
    bool BuddiesMouseDown(QMouseEvent *event);
    bool BuddiesKeyDown(QKeyEvent *event);
    void MainPopupPopup(const Contact &contact);
    QAction *PopupItem(const char *name) const;

    ContactsPageHost &m_host;
    const TLangMod &m_lang;
    const ContactsPageSettings &m_settings;
    // Cleared when the list goes, so that a freed list is never touched.
    QPointer<TObjContactList> m_contacts;
    TransSender *m_sender = nullptr;
    // The followed session's own presence and where news goes; null outside one.
    QPointer<TOwnPresence> m_ownPresence;
    Notices *m_notices = nullptr;
    EventRouter::Route m_presenceEvents;
    TContactTree *m_tree = nullptr;
    QMenu *MainPopup = nullptr;
};
