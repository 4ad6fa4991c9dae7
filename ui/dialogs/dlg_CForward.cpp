// The call forwarding dialog; see dlg_CForward.h.
#include "ui/dialogs/dlg_CForward.h"

#include "core/brand/LangKeys.h"
#include "core/brand/LangMod.h"
#include "core/protocol/EventIds.h"
#include "core/protocol/ObjEvent.h"
#include "core/protocol/ObjEventInternal.h"
#include "core/protocol/ObjEventQue.h"
#include "core/protocol/ObjTransExec.h"
#include "core/session/ObjAccount.h"
#include "core/session/ObjServerBlob.h"
#include "core/settings/SettingsSlices.h"
#include "core/text/DialRules.h"
#include "core/text/StrUtils.h"
#include "core/text/StreamIniFile.h"
#include "ui/widgets/KPanelMvGrad.h"
#include "ui/widgets/Named.h"
#include "ui/widgets/PromptService.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The ini section in the server blob's call-forward text that holds the recently used numbers.
// Each number is a key with an empty value.
constexpr std::string_view kCacheSection = "NUMBERCACHE";

// Object names of the group box and number combo of one forwarding kind.
struct CForwGroup {
    const char *group;
    const char *combo;
};

// The constructor indexes this table by kind (0 up to kKindCount), so its order must follow the
// Kind values, just like titles and meanings in CForwTexts.
constexpr CForwGroup kCForwGroups[] = {{"gb_Unconditional", "edt_nrIM"},
                                       {"gb_Busy", "edt_nrBS"},
                                       {"gb_Unavailable", "edt_nrNA"},
                                       {"gb_Parallel", "edt_nrMD"}};

struct CForwTexts {
    const char *caption;
    const char *info; // "[NAME]": the program's name
    const char *billingTitle;
    const char *billing;
    const char *clearRecent;
    const char *titles[4];
    const char *meanings[4];
    const char *delayHint;
    const char *ok;
    const char *cancel;
    const char *failed;
};

constexpr CForwTexts kCForwEnglish{
    "Call Forwarding",
    "Let [NAME] forward your incoming calls to another number.",
    "Billing information",
    "Forwarded calls are treated like ordinary calls from your phone number to the number that your calls are "
    "forwarded to. Your account will be charged accordingly.",
    "Clear recent...",
    {"Unconditional", "If busy", "If unavailable", "Parallel"},
    {"Forward incoming calls directly, regardless of your status.",
     "Forward incoming calls if you are already on the phone.",
     "Forward incoming calls if you don't answer within the specified time.",
     "Incoming calls will be directed both to your zelvo client/SIP phone and this number, and the caller will be "
     "connected with the first person that answers."},
    "Time period (in seconds) before the call will be forwarded to the number above.",
    "OK",
    "Cancel",
    "Request Failed"};
constexpr CForwTexts kCForwSwedish{
    "Vidarekoppling",
    "Låt [NAME] koppla dina inkommande samtal vidare till ett annat nummer.",
    "Debitering",
    "Vidarekopplade samtal räknas som vanliga samtal från ditt telefonnummer till numret som samtalen kopplas "
    "vidare till. Ditt konto debiteras därefter.",
    "Rensa senaste...",
    {"Alltid", "Vid upptaget", "Om du inte svarar", "Parallellt"},
    {"Koppla inkommande samtal vidare direkt, oavsett din status.",
     "Koppla inkommande samtal vidare om du redan pratar i telefon.",
     "Koppla inkommande samtal vidare om du inte svarar inom den angivna tiden.",
     "Inkommande samtal går både till din zelvo-klient/SIP-telefon och till det här numret, och den som ringer "
     "kopplas till den som svarar först."},
    "Tid (i sekunder) innan samtalet kopplas vidare till numret ovan.",
    "OK",
    "Avbryt",
    "Förfrågan misslyckades"};

// Swedish texts when Swedish is active, otherwise English.
const CForwTexts &cforwTexts(const TLangMod &lang)
{
    return lang.ActiveLanguage() == TLangMod::kSwedish ? kCForwSwedish : kCForwEnglish;
}

// Numbers cross between the Qt editors and the std::string account, cache and request calls as
// Latin-1, in both directions.
std::string cforwLatin1(const QString &text) { return text.toLatin1().toStdString(); }

QString cforwText(const std::string &text) { return QString::fromLatin1(text.data(), qsizetype(text.size())); }

} // namespace

// Joins one phrase per non-empty rule with ", ", in the order always, busy, no answer, parallel.
// For example, busy "123", noAnswer "456" and delay 20 give the busy phrase with [NR_BS]=123, then
// the no-answer phrase with [NR_NA]=456 and [DELAY_NA]=20. All rules empty give an empty string.
QString CallForwardRulesText(const TLangMod &lang, const CallForwardRules &rules)
{
    QStringList set;
    const auto add = [&](std::string_view key, const char *token, const QString &number) {
        if (!number.isEmpty())
            set << ReplacePlaceholder(lang.GetText(key), QString::fromLatin1(token), number);
    };
    add(LangKey::lbl_fwd_always, "[NR_IM]", rules.always);
    add(LangKey::lbl_fwd_busy, "[NR_BS]", rules.busy);
    // The no-answer phrase has two placeholders (number and delay), so it is built here rather
    // than through add.
    if (!rules.noAnswer.isEmpty())
        set << ReplacePlaceholder(
            ReplacePlaceholder(lang.GetText(LangKey::lbl_fwd_no_answer), QStringLiteral("[NR_NA]"), rules.noAnswer),
            QStringLiteral("[DELAY_NA]"), QString::number(rules.delay));
    add(LangKey::lbl_fwd_parallel, "[NR_MD]", rules.parallel);
    return set.join(QStringLiteral(", "));
}

TfrmCallForward::TfrmCallForward(TLangMod &lang, PromptService &prompt, const QString &appName, QWidget *parent)
    : QDialog(parent), m_lang(lang), m_prompt(prompt), m_appName(appName)
{
    setObjectName(QStringLiteral("frmCallForward"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 10);

    auto *infoBox = MakeDialogHeaderPanel(this);
    // The header panel has a fixed height of 129 pixels.
    infoBox->setFixedHeight(129);
    auto *header = new QVBoxLayout(infoBox);
    info_lbl_1 = named(new QLabel(infoBox), "info_lbl_1");
    info_lbl_1->setWordWrap(true);
    // The brand names the program; its name is shown as it is written.
    info_lbl_1->setTextFormat(Qt::PlainText);
    lbl_billingTitle = new QLabel(infoBox);
    QFont bold = lbl_billingTitle->font();
    bold.setBold(true);
    lbl_billingTitle->setFont(bold);
    lbl_billing = new QLabel(infoBox);
    lbl_billing->setWordWrap(true);
    header->addWidget(info_lbl_1);
    header->addWidget(lbl_billingTitle);
    header->addWidget(lbl_billing);
    layout->addWidget(infoBox);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(12, 6, 12, 0);
    auto *current = new QHBoxLayout;
    lblCurrNr = named(new QLabel(this), "lblCurrNr");
    lblCurrNr->setTextFormat(Qt::PlainText);
    btn_clear = named(new QPushButton(this), "btn_clear");
    btn_clear->setFlat(true);
    btn_clear->setEnabled(false);
    current->addWidget(lblCurrNr, 1);
    current->addWidget(btn_clear);
    body->addLayout(current);
    // One group per forwarding kind, each with its explanation and an editable number combo. Only
    // the no-answer group also gets the delay slider and its label.
    for (int kind = 0; kind < kKindCount; ++kind) {
        const CForwGroup &names = kCForwGroups[kind];
        m_groups[kind] = named(new QGroupBox(this), names.group);
        auto *group = new QVBoxLayout(m_groups[kind]);
        group->setSpacing(4);
        auto *meaning = m_meanings[kind] = new QLabel(m_groups[kind]);
        meaning->setWordWrap(true);
        m_numbers[kind] = named(new QComboBox(m_groups[kind]), names.combo);
        m_numbers[kind]->setEditable(true);
        // NoInsert keeps typed numbers out of the drop-down list. The list comes only from the
        // cache, through fillCombos.
        m_numbers[kind]->setInsertPolicy(QComboBox::NoInsert);
        group->addWidget(meaning);
        group->addWidget(m_numbers[kind]);
        if (kind == kNA) {
            trk_delayNA = named(new QSlider(Qt::Horizontal, m_groups[kind]), "trk_delayNA");
            // The delay runs from 5 to 60 seconds in steps of 5. Values outside that range are
            // clamped by the slider.
            trk_delayNA->setRange(5, 60);
            trk_delayNA->setPageStep(5);
            trk_delayNA->setSingleStep(5);
            trk_delayNA->setTickInterval(5);
            trk_delayNA->setTickPosition(QSlider::TicksBelow);
            lbl_delayNA = named(new QLabel(m_groups[kind]), "lbl_delayNA");
            group->addWidget(trk_delayNA);
            group->addWidget(lbl_delayNA);
        }
        body->addWidget(m_groups[kind]);
    }
    layout->addLayout(body, 1);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(12, 0, 12, 0);
    btn_ok = named(new QPushButton(this), "btn_ok");
    btn_close = named(new QPushButton(this), "btn_close");
    // None of these buttons is auto-default, so no button becomes the default just by taking focus
    // while editing the combos.
    for (QPushButton *button : {btn_ok, btn_close, btn_clear})
        button->setAutoDefault(false);
    buttons->addStretch(1);
    buttons->addWidget(btn_ok);
    buttons->addWidget(btn_close);
    layout->addLayout(buttons);

    connect(btn_ok, &QPushButton::clicked, this, &TfrmCallForward::btn_okClick);
    connect(btn_close, &QPushButton::clicked, this, &QDialog::close);
    connect(btn_clear, &QPushButton::clicked, this, &TfrmCallForward::btn_clearClick);
    connect(trk_delayNA, &QSlider::valueChanged, this, &TfrmCallForward::trk_delayNAChange);
    connect(m_numbers[kIM], &QComboBox::editTextChanged, this, &TfrmCallForward::edt_nrIMChange);
    // Finished removes the listener once the dialog is done. The destructor calls it as well.
    connect(this, &QDialog::finished, this, &TfrmCallForward::Finished);
    connect(&m_lang, &TLangMod::languageChanged, this, [this] {
        applyTexts();
        showCurrentNumber();
        trk_delayNAChange();
    });
    applyTexts();
    // The texts decide the height: a fixed one would squeeze the groups under larger fonts.
    setFixedWidth(475);
    // The height is at least 563. When the layout can report a height for width 475 that value is
    // used, otherwise the size hint's height is used. Short texts therefore keep 563.
    setFixedHeight(std::max(563, layout->hasHeightForWidth() ? layout->heightForWidth(475) : sizeHint().height()));
}

// The listener is removed even when the dialog is destroyed without having emitted finished.
TfrmCallForward::~TfrmCallForward() { Finished(); }

void TfrmCallForward::applyTexts()
{
    const CForwTexts &texts = cforwTexts(m_lang);
    const auto text = [](const char *utf8) { return QString::fromUtf8(utf8); };
    setWindowTitle(text(texts.caption));
    // The program name given to the constructor replaces [NAME].
    info_lbl_1->setText(ReplacePlaceholder(text(texts.info), QStringLiteral("[NAME]"), m_appName));
    lbl_billingTitle->setText(text(texts.billingTitle));
    lbl_billing->setText(text(texts.billing));
    btn_clear->setText(text(texts.clearRecent));
    // The tooltip repeats the button's label.
    btn_clear->setToolTip(btn_clear->text());
    for (int kind = 0; kind < kKindCount; ++kind) {
        m_groups[kind]->setTitle(text(texts.titles[kind]));
        m_meanings[kind]->setText(text(texts.meanings[kind]));
    }
    trk_delayNA->setToolTip(text(texts.delayHint));
    btn_ok->setText(text(texts.ok));
    btn_close->setText(text(texts.cancel));
}

// Keeps the queue, sender, rules and blob for later requests and clears any prepared numbers. It
// loads the account's forward numbers, delay and own number, then loads the cache and fills the
// combos. The edit texts are set before fillCombos, which keeps each combo's current text, so the
// account's numbers survive the refill.
void TfrmCallForward::Start(TObjEventQue &queue, TransSender &sender, const DialRuleSettings &rules,
                            TObjServerBlob &blob, const TObjAccount &account)
{
    m_queue = &queue;
    m_sender = &sender;
    m_rules = &rules;
    m_blob = &blob;
    m_prepared = {};
    setBusy(false);
    m_listener.Add(queue, "DLG_CFORWARD", [this](const TObjEvent &event) { ServerEvent(event); });

    m_numbers[kIM]->setEditText(cforwText(account.GetForwardUnconditional()));
    m_numbers[kBS]->setEditText(cforwText(account.GetForwardIfBusy()));
    m_numbers[kNA]->setEditText(cforwText(account.GetForwardIfUnavailable()));
    m_numbers[kMD]->setEditText(cforwText(account.GetForwardParallel()));
    // The slider clamps the value. An account delay of 0, for example, shows as 5, and 5 is what
    // OK sends.
    trk_delayNA->setValue(account.GetForwardDelay());
    m_selectedNumber = account.GetNumber();
    showCurrentNumber();
    // Both updates are called directly, because setting a value or text that is already in place
    // emits no change signal.
    trk_delayNAChange();
    edt_nrIMChange();

    // Each Start builds a fresh cache from the text held in the server blob.
    m_cache = std::make_unique<TStreamIniFile>();
    m_cache->SetText(blob.ReadCForw());
    fillCombos();
    show();
}

std::vector<std::string> TfrmCallForward::CachedNumbers() const
{
    // The cached numbers as the section's keys; empty before Start has built the cache.
    return m_cache ? m_cache->ReadSection(kCacheSection) : std::vector<std::string>();
}

void TfrmCallForward::fillCombos()
{
    QStringList items;
    for (const std::string &number : CachedNumbers())
        items << cforwText(number);
    // All four combos get the same list of cached numbers.
    for (QComboBox *combo : m_numbers) {
        // Refilling the list must not touch what the user typed.
        const QString typed = combo->currentText();
        combo->clear();
        combo->addItems(items);
        combo->setEditText(typed);
    }
    // Clear recent is enabled only while the cache holds at least one number.
    btn_clear->setEnabled(!items.isEmpty());
}

void TfrmCallForward::showCurrentNumber()
{
    // The lbl_forward text with the account's own number in [NR].
    lblCurrNr->setText(
        ReplacePlaceholder(m_lang.GetText(LangKey::lbl_forward), QStringLiteral("[NR]"), cforwText(m_selectedNumber)));
}

void TfrmCallForward::trk_delayNAChange()
{
    lbl_delayNA->setText(ReplacePlaceholder(m_lang.GetText(LangKey::lbl_delay), QStringLiteral("[DELAY]"),
                                            QString::number(trk_delayNA->value())));
}

void TfrmCallForward::edt_nrIMChange()
{
    // Disabled groups keep their numbers, and OK still sends them.
    const bool others = m_numbers[kIM]->currentText().isEmpty();
    for (int kind : {kBS, kNA, kMD})
        m_groups[kind]->setEnabled(others);
}

void TfrmCallForward::setBusy(bool busy)
{
    // While a request is pending, OK and Cancel are disabled. ServerEvent clears the busy state
    // when the store reply arrives.
    m_busy = busy;
    if (busy)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
    btn_ok->setEnabled(!busy);
    btn_close->setEnabled(!busy);
}

// Each typed number has spaces and dashes removed and then gets the dial prefixes applied. An
// empty kind stays empty and is sent empty. The first invalid result stops everything: nothing is
// sent, the prepared set is cleared and that combo gets the focus. m_prepared keeps what was sent,
// so the reply handler posts exactly those numbers.
void TfrmCallForward::btn_okClick()
{
    // Nothing is sent before Start or after going offline, because the sender is null then. A
    // second click while a request is pending does nothing.
    if (m_busy || !m_sender)
        return;
    std::array<std::string, kKindCount> prepared;
    for (int kind = 0; kind < kKindCount; ++kind) {
        const std::string typed = cforwLatin1(m_numbers[kind]->currentText());
        if (typed.empty())
            continue;
        prepared[kind] = ApplyDialPrefixes(RemoveSpacesAndDashes(typed), m_rules->GetDialRules());
        // The message shows the number after prefixes have been applied, not as it was typed.
        if (!IsValidPhoneNumber(prepared[kind])) {
            m_prepared = {};
            m_numbers[kind]->setFocus();
            m_prompt.information(this, windowTitle(),
                                 BoxText(m_lang.GetText(LangKey::info_number_invalid)
                                             .replace(QStringLiteral("[NR]"), cforwText(prepared[kind]))));
            return;
        }
    }
    m_prepared = prepared;
    // The delay is sent with every request, even when the no-answer number is empty.
    m_preparedDelay = trk_delayNA->value();
    setBusy(true);
    bool added = false;
    for (const std::string &number : m_prepared) {
        if (!number.empty()) {
            addToCache(number);
            added = true;
        }
    }
    // One store for all the numbers of this request: each store sends the whole blob.
    if (added) {
        storeCache();
        fillCombos();
    }
    // The request goes out for the account's own number. The blob is stored before the request is
    // sent, so the cache is kept even if the server later refuses the request.
    TObjTransExec(*m_sender).SetCallForward(m_selectedNumber, m_prepared[kIM], m_prepared[kBS], m_prepared[kNA],
                                            m_prepared[kMD], m_preparedDelay);
}

// A number already in the cache changes nothing. A new number is written as a key, but when the
// section already holds kCacheSize keys, the first key ReadSection returns is deleted first, so
// the count stays at kCacheSize.
void TfrmCallForward::addToCache(const std::string &number)
{
    if (!m_cache->ValueExists(kCacheSection, number)) {
        std::vector<std::string> keys = m_cache->ReadSection(kCacheSection);
        if (static_cast<int>(keys.size()) >= kCacheSize)
            m_cache->DeleteKey(kCacheSection, keys.front());
        m_cache->WriteString(kCacheSection, number, "");
    }
}

void TfrmCallForward::storeCache()
{
    // After going offline the blob pointer is null, so nothing is written.
    if (m_blob)
        m_blob->WriteCForw(m_cache->GetText(), true);
}

// Empties every drop-down list but keeps each combo's typed text. It then erases the cached
// section and stores the now empty cache in the blob.
void TfrmCallForward::btn_clearClick()
{
    for (QComboBox *combo : m_numbers) {
        const QString typed = combo->currentText();
        combo->clear();
        combo->setEditText(typed);
    }
    m_cache->EraseSection(kCacheSection);
    storeCache();
    btn_clear->setEnabled(false);
}

void TfrmCallForward::ServerEvent(const TObjEvent &event)
{
    // Going offline drops the session's blob and sender before closing, so no later click can use
    // them.
    if (event.Id() == EventId::kOffline) {
        // The server blob goes with the session.
        m_blob = nullptr;
        m_sender = nullptr;
        close();
        return;
    }
    // Only a store reply while a request is pending counts; any other event, or a late reply, is
    // ignored.
    if (event.Id() != EventId::kCallForwardStored || !m_busy)
        return;
    setBusy(false);
    // A reply without SUCCESS is the plain acknowledgement; only an explicit other value
    // is a refusal.
    if (event.FindTag("SUCCESS") && event.GetInt("SUCCESS") != 1) {
        m_prompt.show(this, PromptService::Kind::Information, windowTitle(),
                      QString::fromUtf8(cforwTexts(m_lang).failed), PromptService::Buttons::Ok);
        return;
    }
    // Tells the rest of the client the stored settings. Note the argument order here: the delay
    // comes before the parallel number, unlike SetCallForward.
    TObjEventInternal(*m_queue).PostCallForwardSettings(m_prepared[kIM], m_prepared[kBS], m_prepared[kNA],
                                                        m_preparedDelay, m_prepared[kMD]);
    QString text;
    // When every prepared number is empty, all forwarding is off and the inactive message is
    // shown.
    if (std::all_of(m_prepared.begin(), m_prepared.end(), [](const std::string &n) { return n.empty(); })) {
        text = m_lang.GetText(LangKey::msg_fwdInactive);
    } else {
        // What the user typed, for each kind that was stored with a number.
        const auto shown = [this](Kind kind) {
            return m_prepared[kind].empty() ? QString() : m_numbers[kind]->currentText();
        };
        text = ReplacePlaceholder(
            m_lang.GetText(LangKey::msg_fwdActive), QStringLiteral("[TEXT]"),
            CallForwardRulesText(m_lang, {shown(kIM), shown(kBS), shown(kNA), shown(kMD), trk_delayNA->value()}));
    }
    // The dialog is hidden before the message so that the message belongs to the parent, then it
    // closes and frees itself.
    hide();
    m_prompt.information(parentWidget(), windowTitle(), BoxText(text));
    close();
}

// Runs from finished and again from the destructor. It removes the listener and clears the busy
// flag and cursor, but leaves the buttons' enabled state unchanged.
void TfrmCallForward::Finished()
{
    m_listener.Remove();
    m_busy = false;
    unsetCursor();
}
