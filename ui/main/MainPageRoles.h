#pragma once
// What the pages, the chat windows and the phone log ask of the main window, each role
// answered from the few things it needs: the window's public commands, the hub (which
// may not exist yet or any more) and the language module. TMainForm owns one
// TMainPageRoles, made before its pages and freed after its chat windows.
//
// Needs: everything it is given outlives it. Main thread only.

#include "ui/dialogs/dlg_Chat.h"
#include "ui/dialogs/dlg_PhoneLog.h"
#include "ui/pages/ChatWindows.h"
#include "ui/pages/ContactsPage.h"
#include "ui/pages/OverviewPage.h"
#include "ui/pages/PhonebookPage.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QMenu;
class TLangMod;
class TMainForm;
class TObjComm;

// The chat windows: the session's contacts, calls, files and profiles come from the
// window; the own user and the subscriptions from the hub.
class TMainChatRoles final : public ChatWindowsHost, public ChatConnection {
public:
    TMainChatRoles(TMainForm &form, const std::unique_ptr<TObjComm> &comm) : m_form(form), m_comm(comm) {}

    TObjContactList *ChatContacts() override;
    bool ChatPhoneIdle() const override;
    void ChatSendFile(int32_t uid, const QString &userName) override;
    void ChatShowProfile(int32_t uid) override;
    TOwnPresence *ChatOwnPresence() override;
    void ChatFillStatusMenu(QMenu &menu) override;
    int32_t OwnUID() const override;
    std::string OwnAlias() const override;
    int32_t OwnGender() const override;
    void Subscribe(int32_t uid) override;
    void Unsubscribe(int32_t uid) override;
    void WriteDebugLog(const std::string &line) override;

private:
    TMainForm &m_form;
    const std::unique_ptr<TObjComm> &m_comm;
};

// The phonebook page: the dial box, the SMS dialog, the entry editor and the question box
// are the window's; the own user is the hub's.
class TMainPhonebookRole final : public PhonebookPageHost {
public:
    TMainPhonebookRole(TMainForm &form, const std::unique_ptr<TObjComm> &comm) : m_form(form), m_comm(comm) {}

    void PhonebookDial(const QString &text, bool focus) override;
    void PhonebookSms(const std::string &number) override;
    void PhonebookOpenEntry(int32_t entryId) override;
    void PhonebookAsk(const QString &text, std::function<void()> onYes) override;
    QWidget *PhonebookSessionWindow() const override;
    int32_t PhonebookOwnUID() const override;
    std::string PhonebookOwnAlias() const override;

private:
    TMainForm &m_form;
    const std::unique_ptr<TObjComm> &m_comm;
};

// The phone log: it calls a logged number or user from the dial box.
class TMainPhoneLogRole final : public PhoneLogHost {
public:
    TMainPhoneLogRole(TMainForm &form, std::function<void(const std::string &)> dial)
        : m_form(form), m_dial(std::move(dial))
    {}

    bool IsPhoneIdle() const override;
    void DialFromLog(const std::string &target) override { m_dial(target); }

private:
    TMainForm &m_form;
    std::function<void(const std::string &)> m_dial;
};

// The overview: its counts and the account line come from the session and the hub; its
// links open the window's dialogs and pages.
class TMainOverviewRoles final : public OverviewSource, public OverviewActions {
public:
    TMainOverviewRoles(TMainForm &form, const std::unique_ptr<TObjComm> &comm, const TLangMod &lang)
        : m_form(form), m_comm(comm), m_lang(lang)
    {}

    int UnseenMissedCalls() override;
    int OnlineContactCount() override;
    int PendingRequestCount() override;
    QString AccountLineHtml() override;
    bool VoiceMailInactive() override;
    bool OverviewInView() override;
    void OpenPhoneLog() override;
    void OpenVoiceMail(const QString &anchor) override;
    void ShowOnlineGroup() override;
    void OpenPendingRequests() override;
    void OpenAccountLink(const QString &anchor) override;

private:
    TMainForm &m_form;
    const std::unique_ptr<TObjComm> &m_comm;
    const TLangMod &m_lang;
};

// The contacts page: the dial box, calls, chat windows, profiles, files and the question
// box are the window's; the own user is the hub's.
class TMainContactsRole final : public ContactsPageHost {
public:
    TMainContactsRole(TMainForm &form, const std::unique_ptr<TObjComm> &comm) : m_form(form), m_comm(comm) {}

    int32_t ContactsOwnUid() const override;
    bool ContactsPhoneIdle() const override;
    QString ContactsDialText() const override;
    void ContactsSetDialText(const QString &text) override;
    void ContactsCall(int32_t uid) override;
    void ContactsChat(const Contact &contact) override;
    void ContactsShowProfile(int32_t uid) override;
    void ContactsSendFile(int32_t uid, const QString &userName) override;
    void ContactsShowHistory(int32_t uid) override;
    void ContactsAsk(const QString &text, std::function<void()> onYes) override;
    QWidget *ContactsSessionWindow() const override;
    void ContactsSelectionChanged() override;

private:
    TMainForm &m_form;
    const std::unique_ptr<TObjComm> &m_comm;
};

// All of the window's roles, made together before the pages that take them.
struct TMainPageRoles {
    TMainPageRoles(TMainForm &form, const std::unique_ptr<TObjComm> &comm, const TLangMod &lang,
                   std::function<void(const std::string &)> dial)
        : chat(form, comm), phonebook(form, comm), phoneLog(form, std::move(dial)), overview(form, comm, lang),
          contacts(form, comm)
    {}

    TMainChatRoles chat;
    TMainPhonebookRole phonebook;
    TMainPhoneLogRole phoneLog;
    TMainOverviewRoles overview;
    TMainContactsRole contacts;
};
