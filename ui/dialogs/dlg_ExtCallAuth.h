#pragma once
// TfrmExtCallAuth: on a public computer, asks for the account's password before a call
// to a telephone number. The typed text is compared with the password of this login and
// cleared after each try; it is never kept, logged or shown.

#include <QDialog>

class QLineEdit;
class QPushButton;
class PromptService;
class TLangMod;
class TObjComm;

class TfrmExtCallAuth : public QDialog {
    Q_OBJECT
public:
    TfrmExtCallAuth(TLangMod &lang, PromptService &prompt, QWidget *parent = nullptr);

    // Modal; true when the right password was typed, false on Cancel.
    bool Execute(const TObjComm &comm);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void btn_okClick();

    TLangMod &m_lang;
    PromptService &m_prompt;
    const TObjComm *m_comm = nullptr;
    QLineEdit *edt_pass;
    QPushButton *btn_ok;
    QPushButton *btn_close;
};
