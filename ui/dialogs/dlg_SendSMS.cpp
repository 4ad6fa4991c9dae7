// The SMS dialog; see dlg_SendSMS.h.
#include "ui/dialogs/dlg_SendSMS.h"

#include "core/brand/LangKeys.h"
#include "core/brand/LangMod.h"
#include "core/protocol/EventIds.h"
#include "core/protocol/ObjEvent.h"
#include "core/protocol/ObjEventQue.h"
#include "core/protocol/ObjTransExec.h"
#include "core/settings/SettingsSlices.h"
#include "core/text/AnsiText.h"
#include "core/text/DialRules.h"
#include "core/text/StrUtils.h"
#include "ui/widgets/KPanelMvGrad.h"
#include "ui/widgets/MainIcons.h"
#include "ui/widgets/Named.h"
#include "ui/widgets/PromptService.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {

// The fixed captions in one language; applyTexts chooses between the English and the Swedish set.
struct SendSmsTexts {
    const char *caption;
    const char *info;
    const char *to;
    const char *send;
    const char *cancel;
};

constexpr SendSmsTexts kSendSmsEnglish{
    "Send SMS", "Enter the number and a message of at most 140 characters, then click Send.", "To", "Send", "Cancel"};
constexpr SendSmsTexts kSendSmsSwedish{
    "Skicka SMS", "Skriv numret och ett meddelande på högst 140 tecken och klicka sedan på Skicka.", "Till", "Skicka",
    "Avbryt"};

} // namespace

TfrmSendSMS::TfrmSendSMS(TLangMod &lang, PromptService &prompt, QWidget *parent)
    : QDialog(parent), m_lang(lang), m_prompt(prompt)
{
    setObjectName(QStringLiteral("frmSendSMS"));
    // Closing frees the dialog; finished and the destructor both run Finished, which removes the
    // listener.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 10);

    auto *infoBox = MakeDialogHeaderPanel(this);
    infoBox->setFixedHeight(57);
    auto *header = new QHBoxLayout(infoBox);
    header->setContentsMargins(10, 6, 10, 6);
    auto *SymbolIcon = named(new QLabel(infoBox), "SymbolIcon");
    SymbolIcon->setPixmap(GlyphPixmap(TGlyph::Sms, 32));
    dlg_text = named(new QLabel(infoBox), "dlg_text");
    dlg_text->setWordWrap(true);
    header->addWidget(SymbolIcon);
    header->addWidget(dlg_text, 1);
    layout->addWidget(infoBox);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(12, 6, 12, 0);
    TntLabel1 = named(new QLabel(this), "TntLabel1");
    QFont bold = TntLabel1->font();
    bold.setBold(true);
    TntLabel1->setFont(bold);
    edt_nr = named(new QLineEdit(this), "edt_nr");
    TntLabel1->setBuddy(edt_nr);
    fld_sms = named(new QPlainTextEdit(this), "fld_sms");
    fld_sms->setTabChangesFocus(true);
    lbl_chars = named(new QLabel(this), "lbl_chars");
    progInfo = named(new QProgressBar(this), "progInfo");
    progInfo->setTextVisible(false);
    // The range 0..1 at value 0 is the idle bar; btn_okClick sets 0..0, which Qt shows as a busy
    // indicator, and stopProgress restores the idle bar.
    progInfo->setRange(0, 1);
    progInfo->setValue(0);
    body->addWidget(TntLabel1);
    body->addWidget(edt_nr);
    body->addWidget(fld_sms, 1);
    body->addWidget(lbl_chars);
    body->addWidget(progInfo);
    layout->addLayout(body, 1);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(12, 0, 12, 0);
    btn_ok = named(new QPushButton(this), "btn_ok");
    btn_cancel = named(new QPushButton(this), "btn_cancel");
    // With auto-default off, neither button becomes the default when it gets focus, so Return in a
    // field does not press it.
    for (QPushButton *button : {btn_ok, btn_cancel})
        button->setAutoDefault(false);
    buttons->addStretch(1);
    buttons->addWidget(btn_ok);
    buttons->addWidget(btn_cancel);
    layout->addLayout(buttons);

    connect(fld_sms, &QPlainTextEdit::textChanged, this, &TfrmSendSMS::fld_smsChange);
    connect(btn_ok, &QPushButton::clicked, this, &TfrmSendSMS::btn_okClick);
    connect(btn_cancel, &QPushButton::clicked, this, &QDialog::close);
    connect(this, &QDialog::finished, this, &TfrmSendSMS::Finished);
    // After a language change the character count is computed again so that its text is in the new
    // language.
    connect(&m_lang, &TLangMod::languageChanged, this, [this] {
        applyTexts();
        fld_smsChange();
    });
    applyTexts();
    setFixedSize(351, 300);
    edt_nr->setFocus();
}

TfrmSendSMS::~TfrmSendSMS() { Finished(); }

void TfrmSendSMS::applyTexts()
{
    const SendSmsTexts &texts = m_lang.ActiveLanguage() == TLangMod::kSwedish ? kSendSmsSwedish : kSendSmsEnglish;
    setWindowTitle(QString::fromUtf8(texts.caption));
    dlg_text->setText(QString::fromUtf8(texts.info));
    TntLabel1->setText(QString::fromUtf8(texts.to));
    btn_ok->setText(QString::fromUtf8(texts.send));
    btn_cancel->setText(QString::fromUtf8(texts.cancel));
}

void TfrmSendSMS::Start(TObjEventQue &queue, TransSender &sender, const DialRuleSettings &rules,
                        std::function<void()> refreshAccount, std::string_view number)
{
    m_sender = &sender;
    m_rules = &rules;
    m_refreshAccount = std::move(refreshAccount);
    // The number is taken byte for byte as Latin-1; the same encoding is used when btn_okClick
    // reads it back.
    edt_nr->setText(QString::fromLatin1(number.data(), static_cast<qsizetype>(number.size())));
    // Every event the queue delivers to "DLG_SENDSMS" goes to ServerEvent, and nothing is sent
    // before Start, because m_ready stays false until then.
    m_listener.Add(queue, "DLG_SENDSMS", [this](const TObjEvent &event) { ServerEvent(event); });
    m_ready = true;
    show();
}

int TfrmSendSMS::SmsLength(const QString &text)
{
    // Each '\n' is counted twice: "ab\ncd" has 5 characters and counts as 6.
    return static_cast<int>(text.size() + text.count(QLatin1Char('\n')));
}

void TfrmSendSMS::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Sets the count label for the text already in the field; with a number given in advance,
    // typing starts in the message.
    fld_smsChange();
    if (!edt_nr->text().isEmpty())
        fld_sms->setFocus();
}

void TfrmSendSMS::fld_smsChange()
{
    // Removing the excess text fires textChanged again; the flag keeps that nested call from
    // trimming or counting.
    if (m_trimming)
        return;
    // Whatever was typed or pasted beyond the limit is cut from the end of the insertion,
    // which ends at the cursor, so the text around it stays as it was.
    int excess = SmsLength(fld_sms->toPlainText()) - kMaxLength;
    if (excess > 0) {
        m_trimming = true;
        QTextCursor cursor = fld_sms->textCursor();
        // For example, with 138 characters counted and 5 pasted at the end, the excess is 3 and
        // three characters left of the cursor are removed, one per step. A removed line break
        // comes back from selectedText as U+2029; it is mapped to '\n' so that it counts 2, which
        // can take the excess below zero. The loop also stops at the start of the text.
        while (excess > 0 && cursor.position() > 0) {
            cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor);
            excess -= SmsLength(cursor.selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n')));
            cursor.removeSelectedText();
        }
        fld_sms->setTextCursor(cursor);
        m_trimming = false;
    }
    lbl_chars->setText(m_lang.GetCharCountText(kMaxLength, SmsLength(fld_sms->toPlainText())));
}

void TfrmSendSMS::btn_okClick()
{
    if (!m_ready || !m_sender)
        return;
    // Spaces and dashes are removed before the dial rules add their prefixes, and validation and
    // the [NR] shown in the prompt both use this final form.
    const std::string number =
        ApplyDialPrefixes(RemoveSpacesAndDashes(edt_nr->text().toLatin1().toStdString()), m_rules->GetDialRules());
    if (!IsValidPhoneNumber(number)) {
        QString text = m_lang.GetText(LangKey::info_number_invalid);
        text.replace(QStringLiteral("[NR]"), QString::fromLatin1(number.c_str()));
        m_prompt.information(this, windowTitle(), BoxText(text));
        return;
    }
    // m_number is kept for ServerEvent, which accepts only replies for this number.
    m_number = number;
    setCursor(Qt::BusyCursor);
    progInfo->setRange(0, 0);
    // m_ready stays false after sending; only a failed delivery confirmation sets it back, so a
    // second click cannot send again.
    m_ready = false;
    // The service takes Latin-1 with CR LF line breaks; other characters become "?".
    QString message = fld_sms->toPlainText();
    message.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    TObjTransExec(*m_sender).SendSms(m_number, QStringToAnsi(message));
}

void TfrmSendSMS::stopProgress()
{
    progInfo->setRange(0, 1);
    progInfo->setValue(0);
    unsetCursor();
}

void TfrmSendSMS::ServerEvent(const TObjEvent &event)
{
    // Going offline closes, and therefore frees, the dialog whatever it is waiting for.
    if (event.Id() == EventId::kOffline) {
        close();
        return;
    }
    // Replies are ignored until this dialog has sent, because m_number is empty before that.
    if (event.Id() != EventId::kVoiceMailReply || m_number.empty())
        return;
    const std::string command = event.GetStrB64("COMMAND", true);
    // Only the first matching SEND_SMS reply is used; once a reference is stored, further SEND_SMS
    // replies are ignored.
    if (command == "SEND_SMS" && event.GetStrB64("NUMBER", true) == m_number && m_reference.empty()) {
        if (event.GetInt("SUCCESS") == 1)
            m_reference = event.GetStrB64("REFERENCE_ID", true);
        else
            m_prompt.show(this, PromptService::Kind::Error, windowTitle(),
                          BoxText(m_lang.GetText(LangKey::info_delivery_reject)), PromptService::Buttons::Ok);
    } else if (command == "SMS_CONFIRMED") {
        stopProgress();
        // Only a confirmation that carries this dialog's own reference goes on to the delivered
        // and failed branches.
        if (m_reference.empty() || event.GetStrB64("REFERENCE_ID", true) != m_reference)
            return;
        if (event.GetInt("SUCCESS") == 1) {
            m_reference.clear();
            // The dialog is hidden before the success message, which has the parent window as its
            // parent; the refresh runs after the message, and close then frees the dialog.
            hide();
            m_prompt.information(parentWidget(), windowTitle(),
                                 BoxText(m_lang.GetText(LangKey::info_delivery_success)));
            if (m_refreshAccount)
                m_refreshAccount();
            close();
        } else {
            m_reference.clear();
            // After a failed delivery, both fields keep their text and the user may send again.
            m_ready = true;
            m_prompt.show(this, PromptService::Kind::Error, windowTitle(),
                          BoxText(m_lang.GetText(LangKey::info_delivery_fail)), PromptService::Buttons::Ok);
        }
    }
}

void TfrmSendSMS::Finished()
{
    // Runs once from finished and once more from the destructor.
    m_listener.Remove();
    unsetCursor();
}
