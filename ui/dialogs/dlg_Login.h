#pragma once
// TfrmLogin: the modal dialog in which the user types the account name and password
// when neither the command line nor the saved settings give both. It decides what of
// the credentials the settings keep, sets their PublicComputer flag, and links to the
// account-creation and help pages.

#include <QDialog>
#include <QString>

#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class PromptService;
class LoginCredentials;
class TLangMod;

class TfrmLogin : public QDialog {
    Q_OBJECT
public:
    // appName and helpLink are the main window's.
    TfrmLogin(TLangMod &lang, PromptService &prompt, const QString &appName, const QString &helpLink,
              QWidget *parent = nullptr);

    // Fills the dialog from the settings, shows it modally and returns true when it was
    // closed by a confirmed login; the typed credentials are then in UserName/Password.
    bool Start(LoginCredentials &credentials, const QString &webBase);

    // As typed, in the protocol's Latin-1, whatever was chosen for storing them.
    const std::string &UserName() const { return m_userName; }
    const std::string &Password() const { return m_password; }

    // The address "Create a new account" opens.
    QString RegisterAddress() const;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ApplyLanguage();
    void UpdateCheckboxes();
    void save_pwdClick();
    void using_publicClick();
    void btn_loginClick();
    void btn_registerClick();
    void btn_helpClick();

    TLangMod &m_lang;
    PromptService &m_prompt;
    QString m_appName;
    QString m_helpLink;
    QString m_webBase;
    LoginCredentials *m_credentials = nullptr;
    std::string m_userName;
    std::string m_password;

    QLabel *TntLabel2;
    QTabWidget *PageControl;
    QLineEdit *edt_username;
    QLineEdit *edt_password;
    QCheckBox *save_pwd;
    QCheckBox *using_public;
    QLabel *TntLabel1;
    QPushButton *btn_register;
    QPushButton *btn_login;
    QPushButton *btn_cancel;
    QPushButton *btn_help;
    QLabel *lbl_username;
    QLabel *lbl_password;
};
