#pragma once
// TfrmPassword: changes the account's password on the server. The typed passwords are
// checked before anything is sent, never logged or shown, and cleared once sent and
// when the dialog closes. After the server's yes, the settings and the session both hold
// the new password, so the next check and the next login use the one that now works.

#include "ui/dialogs/DialogListener.h"

#include <QDialog>

#include <array>
#include <string>
#include <string_view>

class QLabel;
class QLineEdit;
class QPushButton;
class LoginCredentials;
class PromptService;
class SessionPassword;
class TLangMod;
class TObjEvent;
class TObjEventQue;
class TransSender;

class TfrmPassword : public QDialog {
    Q_OBJECT
public:
    TfrmPassword(TLangMod &lang, PromptService &prompt, QWidget *parent = nullptr);
    ~TfrmPassword() override;

    // Registers the listener "DLG_CPASS" on queue (the hub's) and shows the dialog
    // (non-modal); it frees itself when closed. The change goes out through sender. queue,
    // sender and session must outlive the dialog or close it first.
    void Start(TObjEventQue &queue, TransSender &sender, SessionPassword &session, LoginCredentials &credentials);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyTexts();
    void btn_okClick();
    void ServerEvent(const TObjEvent &event);
    void information(std::string_view key);
    void Finished();
    void forgetTyped();

    TLangMod &m_lang;
    PromptService &m_prompt;
    TransSender *m_sender = nullptr;
    SessionPassword *m_session = nullptr;
    LoginCredentials *m_credentials = nullptr;
    DialogListener m_listener;
    // The password sent and not yet answered; empty when none is pending.
    std::string m_pending;

    QLineEdit *edt_OldPass;
    QLineEdit *edt_Pass;
    QLineEdit *edt_RePass;
    std::array<QLabel *, 3> m_labels{}; // current, new, repeated
    QPushButton *btn_ok;
    QPushButton *btn_cancel;
};
