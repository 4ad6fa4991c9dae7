#pragma once
// TMainAccount: the signed-in account as the main window shows and uses it. The
// overview's account and voice-mail lines and the phone tab's balance and cost follow the
// account's notifications; "Voice Mail Settings", "Voice Mail Inbox" and "Refresh
// Account" follow its state, "Call forwarding" the service account. It opens the
// account's dialogs (voice-mail inbox and settings, call forwarding, SMS, also from the
// phone tab's button) and the service's pages (the prepaid account, the own and other
// users' profiles, also the phone tab's party), answers the overview's account and
// voice-mail links, and asks for the account data again with the busy cursor up until
// the reply.
//
// Needs: everything in Parts outlives it; the hub and the session come and go. Main
// thread only.

#include "ui/dialogs/dlg_VoiceMail.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class ClipboardAccess;
class PromptService;
class QWidget;
class TDialogRegistry;
class TLangMod;
class TObjAccount;
class TObjComm;
class TObjPersistent;
class TOverviewPage;
class TPhonePage;
class TSession;
class TStoreSlices;

class TMainAccount final : public QObject {
public:
    // The dialogs it opens at most once each.
    enum DialogKind { kDialogCallForward = 15, kDialogVoiceMailSettings = 17, kDialogVoiceMailInbox = 18 };

    struct Parts {
        // The window: the dialogs' parent, its cursor and its menu items (found by name).
        QWidget &window;
        TLangMod &lang;
        PromptService &prompt;
        const std::unique_ptr<TObjComm> &comm;
        TObjPersistent &settings;
        TStoreSlices &slices;
        TDialogRegistry &dialogs;
        TOverviewPage &overview;
        TPhonePage &phone;
        TfrmVoiceMail::Options voiceMail;
        // Where "#copynum" writes; null: the system's clipboard.
        ClipboardAccess *clipboard = nullptr;
        // The session's core models (null outside a session) and whether the online view is up.
        std::function<TSession *()> session;
        std::function<bool()> loggedIn;
        // The program's name (the boxes' title).
        std::function<QString()> appName;
        // Stops the account request the end of a call has pending (AccInfoTimer).
        std::function<void()> stopAccInfoTimer;
    };

    explicit TMainAccount(Parts parts);

    // The session's account reports here from now on.
    void Bind(TObjAccount &account);
    // The commands as the online view offers them; offline none of them.
    void EnableCommands(bool loggedIn);
    // "Call forwarding" needs a service account (the menus ask as they open).
    void UpdateCommandStates();
    // Every line of the account again (a language change).
    void ShowAccount();

    void ShowVoiceMailInbox();
    void ShowVoiceMailSettings();
    void ShowCallForward();
    void OpenSmsDialog(const std::string &number);
    void ShowWebProfile(int32_t uid);
    // "Refresh Account" (also the SMS dialog's after a delivered message): asks for the
    // account data at once, with the busy cursor up until the reply; a request still
    // pending from the end of a call is dropped.
    void mnu_refreshAccountClick();
    // The overview's account line's links ("#edforw", "#visitpp", "#buycred", "#createpp",
    // "#rates", "#getnum", "#copynum") and its voice-mail line's ("ACT_VM" switches voice
    // mail on, anything else opens the inbox).
    void OpenAccountLink(const QString &anchor);
    void OpenVoiceMailLink(const QString &anchor);
    // The account's telephone number; empty outside a session.
    std::string Number() const;
    // The service's page that makes a prepaid account, with the login's partner id when
    // it has one ("My prepaid account" without a service account, and the phone tab when
    // a number is dialled without one).
    void OpenAccountCreation();
    // The session's account is active (state 100: a number, voice mail, forwarding).
    bool Active() const;
    // A service account, which telephone-number calls need: a ZID, and an account whose
    // state is not "pending".
    bool HasServiceAccount() const;

private:
    void StateChanged(int32_t state);
    void Replied();
    void ShowPrepaidAccount();
    QString PageBase() const;
    QString SignInQuery() const;
    void OpenLink(const QString &link);
    void Inform(std::string_view key);
    ClipboardAccess &Clipboard();

    Parts m_parts;
};
