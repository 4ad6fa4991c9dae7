#pragma once
// TfrmExtCallAuth: on a public computer, asks for the account's password before a call
// to a telephone number. The typed text is compared with the password of this login and
// cleared after each try; it is never kept, logged or shown.

#include <QDialog>

class QLineEdit;
class QPushButton;
class PromptService;
class SessionPassword;
class TLangMod;

class TfrmExtCallAuth : public QDialog {
    Q_OBJECT
public:
    TfrmExtCallAuth(TLangMod &lang, PromptService &prompt, QWidget *parent = nullptr);

    // Modal; true when the session's password was typed, false on Cancel.
    bool Execute(const SessionPassword &session);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void btn_okClick();

    TLangMod &m_lang;
    PromptService &m_prompt;
    const SessionPassword *m_session = nullptr;
    QLineEdit *edt_pass;
    QPushButton *btn_ok;
    QPushButton *btn_close;
};
