// The public computer's password check before a paid call; see dlg_ExtCallAuth.h.
#include "ui/dialogs/dlg_ExtCallAuth.h"

#include "core/brand/LangMod.h"
#include "core/text/AnsiText.h"
#include "ui/dialogs/SessionPassword.h"
#include "ui/widgets/KPanelMvGrad.h"
#include "ui/widgets/ModalLoop.h"
#include "ui/widgets/PromptService.h"
#include "ui/widgets/Wbocx.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The dialog's texts for one language, as UTF-8; the constructor and btn_okClick each pick a set
// through extCallAuthTexts.
struct ExtCallAuthTexts {
    const char *caption;
    const char *info;
    const char *label;
    const char *ok;
    const char *cancel;
    const char *invalid;
};

constexpr ExtCallAuthTexts kExtCallAuthEnglish{
    "Authentication",
    "Since you are using a public computer, your password is required in order to make an external phone call.",
    "Your current password",
    "OK",
    "Cancel",
    "Invalid password"};
constexpr ExtCallAuthTexts kExtCallAuthSwedish{
    "Autentisering",
    "Eftersom du använder en offentlig dator behöver du ange ditt lösenord för att ringa till ett telefonnummer.",
    "Ditt nuvarande lösenord",
    "OK",
    "Avbryt",
    "Fel lösenord"};

// Swedish gets its own set; every other active language falls back to English.
const ExtCallAuthTexts &extCallAuthTexts(const TLangMod &lang)
{
    return lang.ActiveLanguage() == TLangMod::kSwedish ? kExtCallAuthSwedish : kExtCallAuthEnglish;
}

} // namespace

TfrmExtCallAuth::TfrmExtCallAuth(TLangMod &lang, PromptService &prompt, QWidget *parent)
    : QDialog(parent), m_lang(lang), m_prompt(prompt)
{
    const ExtCallAuthTexts &texts = extCallAuthTexts(lang);
    setObjectName(QStringLiteral("frmExtCallAuth"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowTitle(QString::fromUtf8(texts.caption));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 10);
    layout->setSpacing(6);
    auto *infoBox = MakeDialogHeaderPanel(this);
    auto *header = new QVBoxLayout(infoBox);
    header->setContentsMargins(10, 8, 10, 8);
    auto *info = new QLabel(QString::fromUtf8(texts.info), infoBox);
    info->setWordWrap(true);
    header->addWidget(info);
    layout->addWidget(infoBox);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(12, 4, 12, 0);
    auto *label = new QLabel(QString::fromUtf8(texts.label), this);
    edt_pass = new QLineEdit(this);
    edt_pass->setObjectName(QStringLiteral("edt_pass"));
    // Typing stops at 20 characters, and the field echoes only masking characters, never the typed
    // text.
    edt_pass->setMaxLength(20);
    edt_pass->setEchoMode(QLineEdit::Password);
    label->setBuddy(edt_pass);
    body->addWidget(label);
    body->addWidget(edt_pass);
    layout->addLayout(body);
    layout->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(12, 0, 12, 0);
    btn_ok = new QPushButton(QString::fromUtf8(texts.ok), this);
    btn_ok->setObjectName(QStringLiteral("btn_ok"));
    btn_close = new QPushButton(QString::fromUtf8(texts.cancel), this);
    btn_close->setObjectName(QStringLiteral("btn_close"));
    // No button is auto-default, so Return in the password field does not press a button through
    // the dialog's default handling; eventFilter sends it to btn_okClick instead.
    for (QPushButton *button : {btn_ok, btn_close})
        button->setAutoDefault(false);
    buttons->addStretch(1);
    buttons->addWidget(btn_ok);
    buttons->addWidget(btn_close);
    layout->addLayout(buttons);
    connect(btn_ok, &QPushButton::clicked, this, &TfrmExtCallAuth::btn_okClick);
    connect(btn_close, &QPushButton::clicked, this, &QDialog::reject);
    // Whatever ends the dialog, the typed text goes with it.
    connect(this, &QDialog::finished, edt_pass, &QLineEdit::clear);
    // The filter on edt_pass is what turns Return and Enter into the OK check.
    edt_pass->installEventFilter(this);
    setFixedSize(288, 167);
}

bool TfrmExtCallAuth::Execute(const SessionPassword &session)
{
    // The session is kept only by pointer, so it must outlive the modal run; btn_okClick reads its
    // password on every try.
    m_session = &session;
    edt_pass->clear();
    edt_pass->setFocus();
    // Only btn_okClick's accept() after a matching password yields Accepted; Cancel and closing
    // the window reject.
    return RunModal(*this) == QDialog::Accepted;
}

bool TfrmExtCallAuth::eventFilter(QObject *watched, QEvent *event)
{
    // Return or Enter in the password field runs the check; returning true consumes the key so
    // QDialog never sees it.
    if (watched == edt_pass && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            btn_okClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmExtCallAuth::btn_okClick()
{
    // Without a session (Execute never called) every try fails. The typed text is converted with
    // QStringToAnsi before being compared with the session's password, and the field is cleared
    // whatever the outcome.
    const bool right = m_session && QStringToAnsi(edt_pass->text()) == m_session->Password();
    edt_pass->clear();
    if (right) {
        accept();
        return;
    }
    // On a wrong password the dialog stays open: focus returns to the now empty field and a
    // message reports the failure in the active language.
    edt_pass->setFocus();
    m_prompt.information(this, windowTitle(), QString::fromUtf8(extCallAuthTexts(m_lang).invalid));
}
