// The voice-mail settings dialog; see dlg_ActVoiceMail.h.
#include "ui/dialogs/dlg_ActVoiceMail.h"

#include "core/brand/LangKeys.h"
#include "core/brand/LangMod.h"
#include "core/protocol/EventIds.h"
#include "core/protocol/ObjEvent.h"
#include "core/protocol/ObjEventQue.h"
#include "core/protocol/ObjTransExec.h"
#include "core/protocol/TransBuilders.h"
#include "core/protocol/TransSender.h"
#include "core/text/AnsiText.h"
#include "core/text/StrUtils.h"
#include "ui/widgets/KPanelMvGrad.h"
#include "ui/widgets/Named.h"
#include "ui/widgets/PromptService.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The fixed texts of the dialog in one language; failed is the box shown when the server refuses
// the change.
struct ActVoiceMailTexts {
    const char *caption;
    const char *intro;
    const char *email;
    const char *attach;
    const char *pin;
    const char *disable;
    const char *cancel;
    const char *failed;
};

constexpr ActVoiceMailTexts kActVoiceMailEnglish{
    "Voice Mail Settings",
    "This feature allows you to use voice mail, a system that answers your calls while you're away from the phone "
    "and stores voice messages for you. You receive an e-mail notification every time someone leaves a message for "
    "you.",
    "E-mail address for notification",
    "Attach voice message to e-mail",
    "PIN code",
    "Disable voice mail",
    "Cancel",
    "Request Failed"};
constexpr ActVoiceMailTexts kActVoiceMailSwedish{
    "Inställningar för röstbrevlåda",
    "Med röstbrevlådan besvaras dina samtal när du inte är vid telefonen, och röstmeddelandena sparas åt dig. Du "
    "får ett e-postmeddelande varje gång någon lämnar ett meddelande till dig.",
    "E-postadress för aviseringar",
    "Bifoga röstmeddelandet i e-postmeddelandet",
    "PIN-kod",
    "Stäng av röstbrevlådan",
    "Avbryt",
    "Förfrågan misslyckades"};

} // namespace

// Builds a header panel above the fields and a row with OK and Cancel; OK stays disabled until the
// server answers the settings request that Start sends.
TfrmActVoiceMail::TfrmActVoiceMail(TLangMod &lang, PromptService &prompt, QWidget *parent)
    : QDialog(parent), m_lang(lang), m_prompt(prompt)
{
    setObjectName(QStringLiteral("frmActVoiceMail"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto *layout = new QVBoxLayout(this);
    // The only margin is a 10-pixel one at the bottom, so the header panel reaches the window's
    // edges.
    layout->setContentsMargins(0, 0, 0, 10);

    auto *infoBox = MakeDialogHeaderPanel(this);
    infoBox->setMinimumHeight(89);
    auto *header = new QHBoxLayout(infoBox);
    lbl_intro = new QLabel(infoBox);
    lbl_intro->setWordWrap(true);
    header->addWidget(lbl_intro);
    layout->addWidget(infoBox);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(12, 6, 12, 0);
    edt_email = named(new QLineEdit(this), "edt_email");
    lbl_email = new QLabel(this);
    lbl_email->setBuddy(edt_email);
    chk_attach = named(new QCheckBox(this), "chk_attach");
    edt_pin = named(new QLineEdit(this), "edt_pin");
    // kPinLength caps the typed PIN and btn_okClick refuses a shorter one, so a PIN has exactly
    // that many digits.
    edt_pin->setMaxLength(kPinLength);
    edt_pin->setEchoMode(QLineEdit::Password);
    lbl_pin = new QLabel(this);
    lbl_pin->setBuddy(edt_pin);
    chk_disable = named(new QCheckBox(this), "chk_disable");
    body->addWidget(lbl_email);
    body->addWidget(edt_email);
    body->addWidget(chk_attach);
    body->addSpacing(6);
    body->addWidget(lbl_pin);
    body->addWidget(edt_pin);
    body->addSpacing(6);
    body->addWidget(chk_disable);
    body->addStretch(1);
    layout->addLayout(body, 1);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(12, 0, 12, 0);
    btn_ok = named(new QPushButton(this), "btn_ok");
    btn_ok->setEnabled(false);
    btn_cancel = named(new QPushButton(this), "btn_cancel");
    // Without auto-default, Enter in a field presses neither button.
    for (QPushButton *button : {btn_ok, btn_cancel})
        button->setAutoDefault(false);
    buttons->addStretch(1);
    buttons->addWidget(btn_ok);
    buttons->addWidget(btn_cancel);
    layout->addLayout(buttons);

    connect(btn_ok, &QPushButton::clicked, this, &TfrmActVoiceMail::btn_okClick);
    connect(btn_cancel, &QPushButton::clicked, this, &QDialog::close);
    // Taking the listener out as soon as the dialog finishes stops server events from reaching a
    // closed dialog.
    connect(this, &QDialog::finished, this, &TfrmActVoiceMail::Finished);
    connect(&m_lang, &TLangMod::languageChanged, this, &TfrmActVoiceMail::applyTexts);
    setFixedWidth(325);
    applyTexts();
}

void TfrmActVoiceMail::applyTexts()
{
    // Only Swedish has its own set; the OK caption comes from the pack instead, in updateButtons.
    const ActVoiceMailTexts &texts =
        m_lang.ActiveLanguage() == TLangMod::kSwedish ? kActVoiceMailSwedish : kActVoiceMailEnglish;
    setWindowTitle(QString::fromUtf8(texts.caption));
    lbl_intro->setText(QString::fromUtf8(texts.intro));
    lbl_email->setText(QString::fromUtf8(texts.email));
    chk_attach->setText(QString::fromUtf8(texts.attach));
    lbl_pin->setText(QString::fromUtf8(texts.pin));
    chk_disable->setText(QString::fromUtf8(texts.disable));
    btn_cancel->setText(QString::fromUtf8(texts.cancel));
    updateButtons();
    // The texts decide the height, in either language.
    QLayout *content = layout();
    // The height is the layout's height at the fixed 325-pixel width, but at least 297, so a
    // longer intro in either language makes the window taller.
    setFixedHeight(std::max(297, content->hasHeightForWidth() ? content->heightForWidth(325) : sizeHint().height()));
}

TfrmActVoiceMail::~TfrmActVoiceMail() { Finished(); }

void TfrmActVoiceMail::Start(TObjEventQue &queue, TransSender &sender, std::string_view number,
                             std::function<void(bool)> setVoiceMailActive)
{
    m_sender = &sender;
    m_selectedNumber = number;
    m_setVoiceMailActive = std::move(setVoiceMailActive);
    // m_setUp starts false, so OK reads as activate until the server reports existing settings.
    m_setUp = false;
    // Adding replaces any listener of an earlier Start; the handler captures this, and the
    // listener leaves the queue on finish and in the destructor.
    m_listener.Add(queue, "DLG_ACTVM", [this](const TObjEvent &event) { ServerEvent(event); });
    show();
    updateButtons();
    // The settings request goes out last, after the listener is in the queue, so its answer finds
    // the listener in place.
    sender.SendTrans(BuildVoiceMailSettingsTrans(m_selectedNumber));
}

void TfrmActVoiceMail::updateButtons()
{
    btn_ok->setText(m_lang.GetText(m_setUp ? LangKey::btn_ok : LangKey::btn_act));
    chk_disable->setEnabled(m_setUp);
}

void TfrmActVoiceMail::information(std::string_view key)
{
    m_prompt.information(this, windowTitle(), BoxText(m_lang.GetText(key)));
}

void TfrmActVoiceMail::btn_okClick()
{
    // Without Start, or while an activation awaits its answer, a click does nothing.
    if (!m_sender || m_pending)
        return;
    const QString email = edt_email->text().trimmed();
    const QString pin = edt_pin->text();
    // An empty address passes; only a non-empty one must be a valid e-mail.
    if (!email.isEmpty() && IsInvalidEmail(QStringToAnsi(email))) {
        edt_email->setFocus();
        information(LangKey::info_email_invalid);
        return;
    }
    // Each character must be 0-9 and this is checked before the length, so a short PIN with a
    // letter reports the digits error.
    if (!std::all_of(pin.begin(), pin.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); })) {
        edt_pin->setFocus();
        information(LangKey::info_pin_err_digits);
        return;
    }
    if (pin.size() < kPinLength) {
        edt_pin->setFocus();
        information(LangKey::info_pin_too_short);
        return;
    }
    // m_disable is kept for the answer, which reports the new state by it, since the box may
    // change meanwhile.
    m_disable = chk_disable->isChecked();
    m_pending = true;
    // OK stays disabled until the answer comes, and m_pending also makes ServerEvent ignore
    // settings answers meanwhile.
    btn_ok->setEnabled(false);
    // The activation flag is 0 to disable and 1 to enable voice mail; the attach flag is 1 when
    // its box is checked.
    m_sender->SendTrans(BuildVoiceMailActivateTrans(m_selectedNumber, m_disable ? 0 : 1, pin.toLatin1().toStdString(),
                                                    QStringToAnsi(email), chk_attach->isChecked() ? 1 : 0));
}

void TfrmActVoiceMail::ServerEvent(const TObjEvent &event)
{
    if (event.Id() == EventId::kOffline) {
        close();
    } else if (event.Id() == EventId::kVoiceMailSettings) {
        // Only the answer to the question asked at the start; later ones would overwrite
        // what the user is typing.
        if (btn_ok->isEnabled() || m_pending)
            return;
        // A failed settings answer leaves the fields empty and OK reading as activate, but still
        // enables OK so the user can set voice mail up.
        if (event.GetInt("SUCCESS") == 1) {
            edt_pin->setText(QString::fromLatin1(event.GetStr("PIN").c_str()));
            edt_email->setText(AnsiToQString(event.GetStrB64("EMAIL", true)));
            // end(false) puts the cursor at the end of the address without selecting anything.
            edt_email->end(false);
            chk_attach->setChecked(event.GetInt("ATTACH") == 1);
            m_setUp = true;
            updateButtons();
        }
        btn_ok->setEnabled(true);
    } else if (event.Id() == EventId::kVoiceMailActivated && m_pending) {
        m_pending = false;
        btn_ok->setEnabled(true);
        // A failure shows the failed box and leaves the dialog open, with OK enabled for another
        // try.
        if (event.GetInt("SUCCESS") != 1) {
            m_prompt.show(this, PromptService::Kind::Information, windowTitle(),
                          QString::fromUtf8(m_lang.ActiveLanguage() == TLangMod::kSwedish
                                                ? kActVoiceMailSwedish.failed
                                                : kActVoiceMailEnglish.failed),
                          PromptService::Buttons::Ok);
            return;
        }
        // The main window learns the new state: true unless the user disabled voice mail.
        if (m_setVoiceMailActive)
            m_setVoiceMailActive(!m_disable);
        TObjTransExec(*m_sender).RequestAccountInfo();
        hide();
        // The box is parented to parentWidget() rather than to this dialog, which the close right
        // after deletes.
        m_prompt.information(parentWidget(), windowTitle(), BoxText(m_lang.GetText(LangKey::info_settings_updated)));
        close();
    }
}

// This also runs from the destructor; DialogListener::Remove then finds nothing to remove.
void TfrmActVoiceMail::Finished() { m_listener.Remove(); }
