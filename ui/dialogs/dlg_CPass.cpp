// The password change dialog; see dlg_CPass.h.
#include "ui/dialogs/dlg_CPass.h"

#include "core/brand/LangMod.h"
#include "core/protocol/EventIds.h"
#include "core/protocol/ObjEvent.h"
#include "core/protocol/TransBuilders.h"
#include "core/protocol/TransSender.h"
#include "core/settings/SettingsSlices.h"
#include "core/text/AnsiText.h"
#include "core/text/TextCodec.h"
#include "ui/dialogs/SessionPassword.h"
#include "ui/widgets/PromptService.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Each of the three fields refuses typing or pasting past this many characters, because cpassField
// sets it as the field's maximum length.
constexpr int kMaxPasswordLength = 20;
// Six characters are the shortest password the service takes.
constexpr int kMinPasswordLength = 6;

// One language's captions for the dialog. applyTexts chooses the Swedish set or the English set by
// the active language.
struct CPassTexts {
    const char *caption;
    const char *current;
    const char *fresh;
    const char *repeat;
    const char *ok;
    const char *cancel;
};

// The English set is used for every language other than Swedish.
constexpr CPassTexts kCPassEnglish{"Change Password", "Current password", "New password", "Repeat new password", "OK",
                                   "Cancel"};
constexpr CPassTexts kCPassSwedish{
    "Byt lösenord", "Nuvarande lösenord", "Nytt lösenord", "Upprepa det nya lösenordet", "OK", "Avbryt"};

// Builds one masked password field with its object name, limited to kMaxPasswordLength characters.
QLineEdit *cpassField(QWidget *parent, const char *name)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMaxLength(kMaxPasswordLength);
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

// Overwrites every character with zero before clearing. Clearing a std::string keeps its buffer,
// so without the fill the secret's bytes would stay in that buffer.
void wipe(std::string &secret)
{
    std::fill(secret.begin(), secret.end(), '\0');
    secret.clear();
}

} // namespace

TfrmPassword::TfrmPassword(TLangMod &lang, PromptService &prompt, QWidget *parent)
    : QDialog(parent), m_lang(lang), m_prompt(prompt)
{
    setObjectName(QStringLiteral("frmPassword"));
    // Closing frees the dialog, so the destructor runs right after Finished.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 12);
    layout->setSpacing(4);
    edt_OldPass = cpassField(this, "edt_OldPass");
    edt_Pass = cpassField(this, "edt_Pass");
    edt_RePass = cpassField(this, "edt_RePass");
    // Each row is a label, its field and a 6 px gap. The buddy link sends the label's mnemonic to
    // its field.
    for (int row = 0; row < 3; ++row) {
        QLineEdit *edit = row == 0 ? edt_OldPass : row == 1 ? edt_Pass : edt_RePass;
        auto *label = m_labels[row] = new QLabel(this);
        label->setBuddy(edit);
        layout->addWidget(label);
        layout->addWidget(edit);
        layout->addSpacing(6);
    }
    layout->addStretch(1);
    auto *buttons = new QHBoxLayout;
    btn_ok = new QPushButton(this);
    btn_ok->setObjectName(QStringLiteral("btn_ok"));
    btn_cancel = new QPushButton(this);
    btn_cancel->setObjectName(QStringLiteral("btn_cancel"));
    // Enter sends only from the last field; in the others it must not skip the checks' order.
    for (QPushButton *button : {btn_ok, btn_cancel})
        button->setAutoDefault(false);
    buttons->addStretch(1);
    buttons->addWidget(btn_ok);
    buttons->addWidget(btn_cancel);
    layout->addLayout(buttons);
    // When the language is switched while the dialog is open, applyTexts runs again and the
    // captions follow.
    connect(&m_lang, &TLangMod::languageChanged, this, &TfrmPassword::applyTexts);
    applyTexts();
    connect(btn_ok, &QPushButton::clicked, this, &TfrmPassword::btn_okClick);
    connect(btn_cancel, &QPushButton::clicked, this, &QDialog::close);
    // Escape, the window's close button and Cancel all end here.
    connect(this, &QDialog::finished, this, &TfrmPassword::Finished);
    // Only the repeat field is filtered; see eventFilter for its Enter key.
    edt_RePass->installEventFilter(this);
    setFixedSize(275, 221);
}

void TfrmPassword::applyTexts()
{
    const CPassTexts &texts = m_lang.ActiveLanguage() == TLangMod::kSwedish ? kCPassSwedish : kCPassEnglish;
    setWindowTitle(QString::fromUtf8(texts.caption));
    m_labels[0]->setText(QString::fromUtf8(texts.current));
    m_labels[1]->setText(QString::fromUtf8(texts.fresh));
    m_labels[2]->setText(QString::fromUtf8(texts.repeat));
    btn_ok->setText(QString::fromUtf8(texts.ok));
    btn_cancel->setText(QString::fromUtf8(texts.cancel));
}

TfrmPassword::~TfrmPassword()
{
    // The listener is removed here as well as in Finished, so the queue keeps no callback to this
    // object once it is freed.
    m_listener.Remove();
    forgetTyped();
}

void TfrmPassword::Start(TObjEventQue &queue, TransSender &sender, SessionPassword &session,
                         LoginCredentials &credentials)
{
    m_sender = &sender;
    m_session = &session;
    m_credentials = &credentials;
    // The callback captures this, which is why Finished and the destructor both remove it.
    m_listener.Add(queue, "DLG_CPASS", [this](const TObjEvent &event) { ServerEvent(event); });
    show();
    edt_OldPass->setFocus();
}

bool TfrmPassword::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == edt_RePass && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter in the last field runs the same checks as OK. Returning true consumes the key.
            btn_okClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmPassword::information(std::string_view key)
{
    // Shows the language text for key in a box over this dialog, titled with the dialog's caption.
    m_prompt.information(this, windowTitle(), BoxText(m_lang.GetText(key)));
}

void TfrmPassword::btn_okClick()
{
    // Before Start nothing is wired up, so a click does nothing.
    if (!m_sender || !m_session)
        return;
    const QString current = edt_OldPass->text();
    const QString fresh = edt_Pass->text();
    const QString repeated = edt_RePass->text();
    struct Check {
        bool failed;
        std::string_view key;
        QLineEdit *focus;
    };
    // In this order: the first that fails is the one the user hears of.
    const Check checks[] = {
        {current.isEmpty(), LangKey::info_curr_pass_missing, edt_OldPass},
        {QStringToAnsi(current) != m_session->Password(), LangKey::info_curr_pass_invalid, edt_OldPass},
        {fresh.contains(QLatin1Char(' ')), LangKey::info_pass_cng_fail_spaces, edt_Pass},
        {fresh.size() < kMinPasswordLength, LangKey::info_pass_cng_fail_tooshort, edt_Pass},
        {repeated.isEmpty(), LangKey::info_pass_need_retype, edt_RePass},
        {repeated != fresh, LangKey::info_pass_missmatch, edt_RePass},
    };
    // All six conditions are evaluated first, and only the first true one is reported. For
    // example, a new password "ab cd" fails both the space rule and the length rule, but only the
    // spaces message appears, with focus on the new-password field.
    for (const Check &check : checks) {
        if (check.failed) {
            check.focus->setFocus();
            information(check.key);
            return;
        }
    }
    // Any earlier unanswered password is zeroed before it is replaced.
    wipe(m_pending);
    // The plain new password is kept until the server answers; ServerEvent copies it into the
    // session and the settings on success.
    m_pending = QStringToAnsi(repeated);
    // Only the Base64 form goes into the request, and that copy is zeroed right after the send.
    std::string encoded = StrToBase64(m_pending);
    m_sender->SendTrans(BuildChangePasswordTrans(encoded));
    wipe(encoded);
    // The fields are emptied as soon as the request leaves, so after a failure the user types
    // everything again.
    forgetTyped();
}

void TfrmPassword::ServerEvent(const TObjEvent &event)
{
    // Going offline closes the dialog, and Finished then discards any pending password.
    if (event.Id() == EventId::kOffline) {
        close();
        return;
    }
    // Only the answer to a change this dialog asked for.
    if (event.Id() != EventId::kPasswordChanged || m_pending.empty())
        return;
    // Only SUCCESS equal to 1 counts as success; any other value takes the failure branch.
    if (event.GetInt("SUCCESS") == 1) {
        // The dialog is hidden first, so the success box is shown over the parent window and not
        // over this dialog.
        hide();
        // Both copies are updated, so the next "current password" check and the next login use the
        // new password.
        if (m_credentials)
            m_credentials->SetPassword(m_pending);
        if (m_session)
            m_session->SetPassword(m_pending);
        wipe(m_pending);
        m_prompt.information(parentWidget(), windowTitle(), BoxText(m_lang.GetText(LangKey::info_pass_cng_success)));
        close();
    } else {
        // On failure the dialog stays open with empty fields, ready for another try.
        wipe(m_pending);
        m_prompt.information(this, windowTitle(), BoxText(m_lang.GetText(LangKey::info_pass_cng_fail)));
    }
}

// Reached by every way of closing: Escape, Cancel, the window's close button, or going offline.
void TfrmPassword::Finished()
{
    m_listener.Remove();
    forgetTyped();
    wipe(m_pending);
}

// Empties the three fields shown to the user; m_pending is handled separately.
void TfrmPassword::forgetTyped()
{
    for (QLineEdit *edit : {edt_OldPass, edt_Pass, edt_RePass})
        edit->clear();
}
