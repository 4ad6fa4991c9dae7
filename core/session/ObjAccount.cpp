// The paid account and the cost countdown of a call; see ObjAccount.h.
#include "core/session/ObjAccount.h"

#include "core/brand/LangKeys.h"
#include "core/brand/LangMod.h"
#include "core/protocol/ObjEvent.h"
#include "core/protocol/ObjTransExec.h"
#include "core/text/NumberText.h"
#include "core/text/StrUtils.h"

#include <QLocale>

#include <cmath>

namespace {

// Always two decimals, so 3 is passed on as 3.00 for ShownNumber to format.
QString formatAmount(double value) { return ShownNumber(FormatFloatFixed(value, 2)); }

// What is left of a deduction that should have reached zero is binary noise, not money.
double settle(double amount) { return std::fabs(amount) < TObjAccount::kMoneyTolerance ? 0.0 : amount; }

} // namespace

TObjAccount::TObjAccount(const TLangMod &lang, Scheduler &scheduler)
    : m_lang(lang), m_timer(scheduler.repeatingTimer([this] { Tick(); }))
{
    // The account stays in state -1 until a reply sets the server's state.
    SetState(-1);
}

void TObjAccount::SetBalance(double value)
{
    m_balance = value;
    if (OnBalanceText)
        OnBalanceText(GetBalanceText());
}

QString TObjAccount::GetBalanceText() const { return CurrencyPrefix(m_currency) + formatAmount(m_balance); }

QString TObjAccount::CurrencyPrefix(int32_t code)
{
    switch (code) {
    case 1: return QStringLiteral("ZLK ");
    case 826: return QStringLiteral("GBP ");
    case 840: return QStringLiteral("USD ");
    case 978: return QStringLiteral("EUR ");
    default: return QStringLiteral("SEK "); // 752 and everything unknown
    }
}

void TObjAccount::SetCurrency(int32_t code)
{
    m_currency = code;
    if (OnBalanceText)
        OnBalanceText(GetBalanceText());
}

void TObjAccount::SetState(int32_t state)
{
    m_state = state;
    if (OnState)
        OnState(state);
}

// Keeps the text before the first comma, or all of it when there is none: "46701,x" gives "46701".
void TObjAccount::SetNumber(std::string_view text) { m_number = std::string(text.substr(0, text.find(','))); }

void TObjAccount::SetCostPerSecond(double value)
{
    // A negative cost is stored as 0, so it still allows a countdown that charges nothing.
    m_costPerSecond = value < 0 ? 0 : value;
    ShowCostText();
}

void TObjAccount::ShowCostText()
{
    if (m_costPerSecond < 0 || !OnCostText)
        return;
    // The price is shown per minute: 0.05 per second under code 978 becomes "EUR 3.00" in place of
    // [TEXT].
    const QString price = CurrencyPrefix(m_currency) + formatAmount(m_costPerSecond * 60);
    OnCostText(ReplacePlaceholder(m_lang.GetText(LangKey::info_cost_min), QStringLiteral("[TEXT]"), price));
}

void TObjAccount::SetForwardEntry(int32_t type, std::string_view number)
{
    switch (type) {
    case kForwardUnconditional: m_forwardUnconditional = std::string(number); break;
    case kForwardIfBusy: m_forwardIfBusy = std::string(number); break;
    case kForwardParallel: m_forwardParallel = std::string(number); break;
    case kForwardIfUnavailable: {
        // "087*20" stores "087" with a delay of 20. With no "*" the whole text is the number and
        // the default delay applies, as it does when the part after "*" is not an integer.
        const size_t star = number.find('*');
        m_forwardIfUnavailable = std::string(number.substr(0, star));
        int32_t delay = kDefaultForwardDelay;
        // The default is set again after a failed parse, so the stored delay never depends on what
        // the parse left behind.
        if (star == std::string_view::npos || !TryStrToInt(TrimText(number.substr(star + 1)), delay))
            delay = kDefaultForwardDelay;
        m_forwardDelay = delay;
        break;
    }
    // Unknown types are ignored.
    default: break;
    }
}

void TObjAccount::StartCostCountdown()
{
    // Nothing starts while the cost is -1.
    if (m_costPerSecond == -1)
        return;
    m_stopped = false;
    m_timer->start(kTickMs);
    // The first second is charged at once rather than after kTickMs. With balance 1.00, cost 0.10
    // and start cost 0.20, this report shows 0.90 and the next tick shows 0.60; if this tick finds
    // too little credit, the start cost is still deducted.
    Tick();
    // Charged now, shown with the next tick's report.
    m_balance = settle(m_balance - m_startCost);
}

void TObjAccount::StopCostCountdown()
{
    m_timer->stop();
    // Tick checks this flag, so a tick already due does nothing after the stop.
    m_stopped = true;
}

void TObjAccount::Tick()
{
    if (m_stopped)
        return;
    // The tolerance lets a balance that equals the cost up to binary noise still pay for one more
    // second, settling to 0.
    if (m_balance >= m_costPerSecond - kMoneyTolerance) {
        m_balance = settle(m_balance - m_costPerSecond);
        if (OnBalanceText)
            OnBalanceText(GetBalanceText());
        return;
    }
    // Running out stops the timer but leaves m_stopped false.
    m_timer->stop();
    if (OnOutOfCredit)
        OnOutOfCredit(*this);
}

// ---- Server replies ----------------------------------------------------------------------

void TObjAccount::AccountInfoReply(const TObjEvent &event, TObjTransExec &trans, bool voiceMailActive)
{
    if (event.GetInt("SUCCESS") == 1) {
        // The server writes its amounts with a point, whatever the desktop's language.
        bool ok = false;
        // On a parse failure the previous balance is kept.
        const double balance = QLocale::c().toDouble(QString::fromLatin1(event.GetStr("BALANCE")).trimmed(), &ok);
        if (ok)
            SetBalance(balance);
        SetInfoReceived(true);
        SetCurrency(event.GetInt("CURRENCY"));
        SetState(event.GetInt("STATE"));
    }
    // Checked outside the success branch, so a failed reply still requests forwards and voice mail
    // when the earlier state was active.
    if (GetState() == kStateActive) {
        SetNumber(event.GetStrB64("NUMBER", true));
        trans.RequestCallForward(GetNumber());
        if (voiceMailActive)
            trans.RequestVoiceMailCount(GetNumber());
    }
    // Called for every account reply, successful or not; true marks this reply, while false marks
    // the forward reply.
    if (OnReplied)
        OnReplied(true);
}

void TObjAccount::CallForwardReply(const TObjEvent &event)
{
    // A failed reply changes nothing and does not call OnReplied.
    if (event.GetInt("SUCCESS") != 1)
        return;
    for (const auto &tag : event.Tags()) {
        if (tag->Name() != "ENTRY")
            continue;
        int32_t type = -1;
        // Entries without a TYPE child, or with a non-integer TYPE, are skipped.
        if (const TObjEventTag *typeTag = tag->FindChild("TYPE"); !typeTag || !TryStrToInt(typeTag->Value(), type))
            continue;
        SetForwardEntry(type, tag->GetChildStrB64("NUMBER", true));
    }
    if (OnReplied)
        OnReplied(false);
}
