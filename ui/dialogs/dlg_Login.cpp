// The login dialog; see dlg_Login.h.
#include "ui/dialogs/dlg_Login.h"

#include "core/brand/LangMod.h"
#include "core/runtime/SysUtils.h"
#include "core/settings/SettingsSlices.h"
#include "core/text/AnsiText.h"
#include "ui/widgets/KPanelMvGrad.h"
#include "ui/widgets/MainIcons.h"
#include "ui/widgets/ModalLoop.h"
#include "ui/widgets/Named.h"
#include "ui/widgets/PromptService.h"
#include "ui/widgets/Wbocx.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Both edit fields are capped at this many characters through QLineEdit::setMaxLength, so typed or
// pasted text beyond it is cut off by the widget itself.
constexpr int kMaxCredentialLength = 20;

// The fixed wording of the dialog in one language. ApplyLanguage picks one of the two tables
// below, and only the window title comes from TLangMod's text keys.
struct LoginTexts {
    const char *existing;
    const char *reg;
    const char *userName;
    const char *password;
    const char *savePassword;
    const char *publicComputer;
    const char *registerText;
    const char *registerButton;
    const char *login;
    const char *cancel;
    const char *help;
};

// Used for every active language other than Swedish, so a language without its own table falls
// back to these texts.
constexpr LoginTexts kLoginEnglish{
    "Existing user",
    "Register",
    "User name:",
    "Password:",
    "Save password",
    "I am using a public computer",
    "If you don't have an account yet, create one now! Signing up is completely FREE and "
    "won't take more than a minute. Simply click the button below to get started.",
    "Create a new account",
    "Log in",
    "Cancel",
    "Help"};
// Chosen only when TLangMod reports kSwedish. The strings are UTF-8 and are converted with
// QString::fromUtf8 when applied.
constexpr LoginTexts kLoginSwedish{"Befintlig användare",
                                   "Registrera",
                                   "Användarnamn:",
                                   "Lösenord:",
                                   "Spara lösenordet",
                                   "Jag använder en offentlig dator",
                                   "Har du inget konto ännu? Skapa ett nu! Det är helt GRATIS och tar inte mer än en "
                                   "minut. Klicka på knappen nedan för att komma i gång.",
                                   "Skapa ett nytt konto",
                                   "Logga in",
                                   "Avbryt",
                                   "Hjälp"};

} // namespace

// Builds the layout top to bottom: a gradient header with icons and the title label, a two-tab
// page control (login fields, then the register page), then the Help / Log in / Cancel row. Every
// text is left empty here and filled by ApplyLanguage at the end, which also runs again on each
// languageChanged signal.
TfrmLogin::TfrmLogin(TLangMod &lang, PromptService &prompt, const QString &appName, const QString &helpLink,
                     QWidget *parent)
    : QDialog(parent), m_lang(lang), m_prompt(prompt), m_appName(appName), m_helpLink(helpLink)
{
    setObjectName(QStringLiteral("frmLogin"));
    // Removes the title-bar context-help button, which would otherwise sit next to close on
    // platforms that show it.
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 10);
    layout->setSpacing(8);

    auto *infoBox = named(new TKPanelMvGrad(this), "infoBox");
    infoBox->SetBevels(TBevelCut::bvNone, TBevelCut::bvNone, 1);
    infoBox->SetGradientStyle(TGradientStyle::gsVertical);
    infoBox->setFixedHeight(49);
    auto *header = new QHBoxLayout(infoBox);
    header->setContentsMargins(10, 6, 10, 6);
    auto *picture = named(new QLabel(infoBox), "Image1");
    picture->setPixmap(GlyphPixmap(TGlyph::Login, 32));
    TntLabel2 = named(new QLabel(infoBox), "TntLabel2");
    QFont bold = TntLabel2->font();
    bold.setBold(true);
    bold.setPointSize(10);
    TntLabel2->setFont(bold);
    auto *small = named(new QLabel(infoBox), "Image2");
    small->setPixmap(QApplication::windowIcon().pixmap(24, 24));
    header->addWidget(picture);
    header->addWidget(TntLabel2, 1);
    header->addWidget(small);
    layout->addWidget(infoBox);

    PageControl = named(new QTabWidget(this), "PageControl");
    auto *existing = named(new QWidget, "TabSheet1");
    auto *form = new QFormLayout(existing);
    form->setContentsMargins(10, 12, 10, 8);
    lbl_username = named(new QLabel(existing), "lbl_username");
    lbl_password = named(new QLabel(existing), "lbl_password");
    edt_username = named(new QLineEdit(existing), "edt_username");
    edt_username->setMaxLength(kMaxCredentialLength);
    edt_password = named(new QLineEdit(existing), "edt_password");
    edt_password->setMaxLength(kMaxCredentialLength);
    edt_password->setEchoMode(QLineEdit::Password);
    save_pwd = named(new QCheckBox(existing), "save_pwd");
    using_public = named(new QCheckBox(existing), "using_public");
    form->addRow(lbl_username, edt_username);
    form->addRow(lbl_password, edt_password);
    form->addRow(save_pwd);
    form->addRow(using_public);
    PageControl->addTab(existing, QString());

    auto *registerPage = named(new QWidget, "TabSheet2");
    auto *registerLayout = new QVBoxLayout(registerPage);
    registerLayout->setContentsMargins(10, 12, 10, 8);
    TntLabel1 = named(new QLabel(registerPage), "TntLabel1");
    TntLabel1->setWordWrap(true);
    btn_register = named(new QPushButton(registerPage), "btn_register");
    registerLayout->addWidget(TntLabel1);
    registerLayout->addWidget(btn_register, 0, Qt::AlignHCenter);
    registerLayout->addStretch(1);
    PageControl->addTab(registerPage, QString());
    auto *pageRow = new QHBoxLayout;
    pageRow->setContentsMargins(10, 0, 10, 0);
    pageRow->addWidget(PageControl);
    layout->addLayout(pageRow, 1);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(10, 0, 10, 0);
    btn_help = named(new QPushButton(this), "btn_help");
    btn_login = named(new QPushButton(this), "btn_login");
    btn_cancel = named(new QPushButton(this), "btn_cancel");
    btn_login->setDefault(true);
    buttons->addWidget(btn_help);
    buttons->addStretch(1);
    buttons->addWidget(btn_login);
    buttons->addWidget(btn_cancel);
    layout->addLayout(buttons);

    // The two check boxes exclude each other: each click handler unticks and disables the other
    // one.
    connect(save_pwd, &QCheckBox::clicked, this, &TfrmLogin::save_pwdClick);
    connect(using_public, &QCheckBox::clicked, this, &TfrmLogin::using_publicClick);
    connect(btn_login, &QPushButton::clicked, this, &TfrmLogin::btn_loginClick);
    // Cancel goes straight to reject, so the credentials passed to Start are left untouched and
    // Start returns false.
    connect(btn_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btn_register, &QPushButton::clicked, this, &TfrmLogin::btn_registerClick);
    connect(btn_help, &QPushButton::clicked, this, &TfrmLogin::btn_helpClick);
    connect(&m_lang, &TLangMod::languageChanged, this, &TfrmLogin::ApplyLanguage);
    // Return and Enter in either field are handled by eventFilter, before the default Log in
    // button sees them.
    edt_username->installEventFilter(this);
    edt_password->installEventFilter(this);

    infoBox->SetBeginColor(TWbocx::Color(TWbocx::kHeaderBeginColor));
    infoBox->SetEndColor(TWbocx::Color(TWbocx::kHeaderEndColor));
    // The dialog always opens on the "Existing user" tab.
    PageControl->setCurrentIndex(0);
    ApplyLanguage();
    // The size is fixed, so long translated texts must fit the 290 by 293 frame.
    setFixedSize(290, 293);
}

// Takes the title from the language module with "[NAME]" replaced by the application name, and
// copies it into the header label. For example, a title text "Log in to [NAME]" with the name
// "App" gives "Log in to App".
void TfrmLogin::ApplyLanguage()
{
    const LoginTexts &texts = m_lang.ActiveLanguage() == TLangMod::kSwedish ? kLoginSwedish : kLoginEnglish;
    setWindowTitle(ReplacePlaceholder(m_lang.GetText(LangKey::lbl_login_title), QStringLiteral("[NAME]"), m_appName));
    TntLabel2->setText(windowTitle());
    PageControl->setTabText(0, QString::fromUtf8(texts.existing));
    PageControl->setTabText(1, QString::fromUtf8(texts.reg));
    lbl_username->setText(QString::fromUtf8(texts.userName));
    lbl_password->setText(QString::fromUtf8(texts.password));
    save_pwd->setText(QString::fromUtf8(texts.savePassword));
    using_public->setText(QString::fromUtf8(texts.publicComputer));
    TntLabel1->setText(QString::fromUtf8(texts.registerText));
    btn_register->setText(QString::fromUtf8(texts.registerButton));
    btn_login->setText(QString::fromUtf8(texts.login));
    btn_cancel->setText(QString::fromUtf8(texts.cancel));
    btn_help->setText(QString::fromUtf8(texts.help));
}

// Keeps a pointer to the caller's credentials so btn_loginClick can write back to them; that
// object must outlive the modal run. Returns true only when the dialog ends Accepted, which only
// btn_loginClick produces.
bool TfrmLogin::Start(LoginCredentials &credentials, const QString &webBase)
{
    m_credentials = &credentials;
    TntLabel2->setText(windowTitle());
    m_webBase = webBase;
    // The fields start from the stored values, converted from ANSI text; an empty stored name
    // makes showEvent focus the name field.
    edt_username->setText(AnsiToQString(credentials.GetUserName()));
    edt_password->setText(AnsiToQString(credentials.GetPassword()));
    save_pwd->setChecked(credentials.GetSavePass());
    using_public->setChecked(credentials.GetUppc());
    return RunModal(*this) == QDialog::Accepted;
}

void TfrmLogin::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Once the dialog is up: the password field when the name is known, else the name
    // field (never the page tabs, which would swallow the first keys), and the check
    // boxes' interlock.
    QTimer::singleShot(0, this, [this] {
        (edt_username->text().isEmpty() ? edt_username : edt_password)->setFocus();
        UpdateCheckboxes();
    });
}

// Runs both handlers so that the states loaded in Start obey the interlock. If both were stored
// ticked, save_pwdClick runs first and unticks and disables "public computer". using_publicClick
// then sees it unticked and re-enables "save password", so saving wins.
void TfrmLogin::UpdateCheckboxes()
{
    save_pwdClick();
    using_publicClick();
}

// Ticking "save password" clears "public computer" and greys it out. Unticking it enables the box
// again.
void TfrmLogin::save_pwdClick()
{
    if (save_pwd->isChecked())
        using_public->setChecked(false);
    using_public->setEnabled(!save_pwd->isChecked());
}

void TfrmLogin::using_publicClick()
{
    if (using_public->isChecked())
        save_pwd->setChecked(false);
    save_pwd->setEnabled(!using_public->isChecked());
}

// In the password field, Return always tries to log in. In a non-empty name field it logs in when
// a password is present, else it moves focus to the password field. In an empty name field it does
// nothing.
bool TfrmLogin::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == edt_password) {
                btn_loginClick();
            } else if (watched == edt_username && !edt_username->text().isEmpty()) {
                if (!edt_password->text().isEmpty())
                    btn_loginClick();
                else
                    edt_password->setFocus();
            }
            // Every Return or Enter in the watched fields is consumed here, so the default button
            // never fires a second login attempt.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Checks the name before the password. On a missing value it shows a prompt, switches back to the
// login tab and focuses the empty field, leaving the dialog open.
void TfrmLogin::btn_loginClick()
{
    const QString title = windowTitle();
    if (edt_username->text().isEmpty()) {
        m_prompt.ask(this, PromptService::Kind::Information, title, m_lang.GetText(LangKey::info_username_missing),
                     PromptService::Buttons::Ok);
        PageControl->setCurrentIndex(0);
        edt_username->setFocus();
        return;
    }
    if (edt_password->text().isEmpty()) {
        m_prompt.ask(this, PromptService::Kind::Information, title, m_lang.GetText(LangKey::info_password_missing),
                     PromptService::Buttons::Ok);
        PageControl->setCurrentIndex(0);
        edt_password->setFocus();
        return;
    }
    // The entered values are kept in full for the caller, whatever is written back to the stored
    // credentials below.
    m_userName = QStringToAnsi(edt_username->text());
    m_password = QStringToAnsi(edt_password->text());
    // What gets stored: the name always, and the password only when "save password" is ticked. For
    // example, name "user1" with save unticked stores "user1" and an empty password.
    std::string userToStore = m_userName;
    std::string passwordToStore = save_pwd->isChecked() ? m_password : std::string();
    // On a public computer both stored values are blanked and saving is switched off, so nothing
    // of this login is kept.
    if (using_public->isChecked()) {
        // Unticked here so that the SetSavePass call below records false.
        save_pwd->setChecked(false);
        userToStore.clear();
        passwordToStore.clear();
    }
    // Null when the dialog was shown without Start; then only m_userName and m_password carry the
    // result.
    if (m_credentials) {
        m_credentials->SetPublicComputer(using_public->isChecked());
        m_credentials->SetUserName(userToStore);
        m_credentials->SetPassword(passwordToStore);
        m_credentials->SetSavePass(save_pwd->isChecked());
    }
    accept();
}

// Adds a slash to the web base when it has none, then "account_create.php", then "?language=" and
// the language tag, but only when the tag is non-empty.
QString TfrmLogin::RegisterAddress() const
{
    QString address = m_webBase;
    if (!address.endsWith(QLatin1Char('/')))
        address += QLatin1Char('/');
    address += QStringLiteral("account_create.php");
    const QString tag = m_lang.GetText(LangKey::web_lng_tag);
    if (!tag.isEmpty())
        address += QStringLiteral("?language=") + tag;
    return address;
}

// Opens the registration page from RegisterAddress in the system browser, converting the address
// to Latin-1 first.
void TfrmLogin::btn_registerClick() { OpenUrlInBrowser(RegisterAddress().toLatin1().toStdString()); }

// Opens the help link given to the constructor in the system browser; the dialog stays open.
void TfrmLogin::btn_helpClick() { OpenUrlInBrowser(m_helpLink.toLatin1().toStdString()); }
