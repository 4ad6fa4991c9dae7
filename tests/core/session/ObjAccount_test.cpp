// Account data and the running call-cost countdown.
#include "core/session/ObjAccount.h"

#include "core/brand/LangMod.h"
#include "core/text/StrUtils.h"
#include "platform/Paths.h"
#include "tests/support/ManualScheduler.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// An account on the real language pack with a hand-driven scheduler; every notification
// goes into one journal: balance texts as they are, "state:n", "OUT", "cost:text".
class ObjAccount : public ::testing::Test {
protected:
    // The expected texts use English with a decimal point. The language pack must load from the
    // program folder, and ASSERT stops the test if it does not. Each test starts with a fresh
    // account.
    void SetUp() override
    {
        // The texts below are the English ones, with its decimal point.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        ASSERT_TRUE(lang.SetLanguageFile(platform::programDir() + "lang_pack.sib"));
        makeAccount();
    }

    // The old account is destroyed before the new one is made, and all four notifications are
    // wired into the journal. CostCountdown calls this again for each case, so no case sees
    // another's state.
    void makeAccount()
    {
        account.reset();
        account = std::make_unique<TObjAccount>(lang, scheduler);
        account->OnBalanceText = [this](const QString &text) { note(text.toStdString()); };
        account->OnState = [this](int32_t state) { note("state:" + std::to_string(state)); };
        // By the time the main window hears of the missing credit, the countdown has already
        // stopped. The handler calls StopCostCountdown again, so a second stop must be harmless.
        account->OnOutOfCredit = [this](TObjAccount &sender) {
            EXPECT_EQ(&sender, account.get());
            EXPECT_FALSE(sender.IsCountdownRunning()); // stopped before the main window hears
            note("OUT");
            sender.StopCostCountdown(); // as ending the call does
        };
        account->OnCostText = [this](const QString &text) { note("cost:" + text.toStdString()); };
    }

    // Journal entries are joined with '|', for example "state:100|EUR 0.00".
    void note(const std::string &entry) { journal += (journal.empty() ? "" : "|") + entry; }
    // Returns the journal and empties it, so each check sees only what happened since the last
    // take.
    std::string take() { return std::exchange(journal, std::string()); }

    // One tick of the countdown; the clock moves by the countdown's step.
    int tick() { return scheduler.advance(1000); }

    // Restores the default locale saved when the fixture was built, so the English setting does
    // not leak into other tests.
    void TearDown() override { QLocale::setDefault(m_localeBefore); }

    const QLocale m_localeBefore;
    TLangMod lang;
    ManualScheduler scheduler;
    std::unique_ptr<TObjAccount> account;
    std::string journal;
};

// Building an account notifies nothing. Setting the currency re-announces the balance in the new
// currency, which is why "EUR 0.00" comes before "EUR 3.00".
TEST_F(ObjAccount, StartsEmptyAndSilent)
{
    EXPECT_EQ(account->GetBalance(), 0);
    EXPECT_EQ(account->GetCurrency(), -1);
    EXPECT_EQ(account->GetState(), -1);
    EXPECT_EQ(account->GetCostPerSecond(), -1);
    EXPECT_EQ(account->GetForwardDelay(), 30);
    EXPECT_FALSE(account->GetInfoReceived());
    EXPECT_FALSE(account->IsCountdownRunning());
    EXPECT_EQ(take(), ""); // the initial state is set before anyone listens

    account->SetState(100);
    account->SetCurrency(978);
    account->SetBalance(3);
    EXPECT_EQ(take(), "state:100|EUR 0.00|EUR 3.00");
}

// Starting the countdown charges the first second at once: 1.00 at 0.25 per second shows 0.75, the
// ticks show 0.50, 0.25 and 0.00, and the fourth tick reports OUT, since nothing covers another
// second. The rounding case needs 0.30 minus 0.10 twice, about 0.09999999999999998 in floating
// point, still to cover a second. A negative price charges nothing and the countdown keeps
// running; with no price set, the start does nothing.
TEST_F(ObjAccount, CostCountdown)
{
    struct Case {
        const char *name;
        double balance;
        double costPerSecond; // -1: never set
        double startCost;
        int ticks;              // fired after the start
        const char *afterStart; // journal of StartCostCountdown
        const char *afterTicks; // journal of the fired ticks
        double finalBalance;
        bool running;
    };
    const Case cases[] = {
        {"four quarters, then out of credit", 1.00, 0.25, 0, 4, "SEK 0.75", "SEK 0.50|SEK 0.25|SEK 0.00|OUT", 0, false},
        {"start cost charged after the first tick, shown with the next", 1.0, 0.1, 0.5, 1, "SEK 0.90", "SEK 0.30", 0.3,
         true},
        {"a negative price charges nothing", 1.0, -0.5, 0, 2, "SEK 1.00", "SEK 1.00|SEK 1.00", 1.0, true},
        {"rounding never ends the call a tick early", 0.30, 0.10, 0, 3, "SEK 0.20", "SEK 0.10|SEK 0.00|OUT", 0, false},
        {"less than one second's price: out at once", 0.05, 0.10, 0, 0, "OUT", "", 0.05, false},
        {"start cost may take the balance below zero", 0.3, 0.1, 0.5, 1, "SEK 0.20", "OUT", -0.3, false},
        {"no price known: nothing happens", 1.0, -1, 0, 0, "", "", 1.0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        makeAccount();
        account->SetBalance(c.balance);
        if (c.costPerSecond != -1)
            account->SetCostPerSecond(c.costPerSecond);
        account->SetStartCost(c.startCost);
        // Discards the notifications from the setters above, so afterStart holds only what
        // StartCostCountdown itself reports.
        take();

        account->StartCostCountdown();
        EXPECT_EQ(take(), c.afterStart);
        for (int i = 0; i < c.ticks; ++i)
            EXPECT_EQ(tick(), 1) << "tick " << i;
        EXPECT_EQ(take(), c.afterTicks);
        EXPECT_NEAR(account->GetBalance(), c.finalBalance, 1e-9);
        EXPECT_EQ(account->IsCountdownRunning(), c.running);
        // A running countdown leaves exactly its 1000 ms repeating timer active.
        if (c.running) {
            EXPECT_EQ(scheduler.runningIntervals(), std::vector<int>{1000});
        }
    }
}

// After a stop no tick fires. The next start charges a second at once again: 4 goes to 3 at the
// start and to 2 on the first tick.
TEST_F(ObjAccount, StopHaltsTheCountdownUntilTheNextStart)
{
    account->SetBalance(5);
    account->SetCostPerSecond(1);
    account->StartCostCountdown();
    account->StopCostCountdown();
    EXPECT_TRUE(account->IsStopped());
    EXPECT_EQ(tick(), 0);
    take();

    account->StartCostCountdown();
    EXPECT_FALSE(account->IsStopped());
    ASSERT_EQ(tick(), 1);
    EXPECT_EQ(take(), "SEK 3.00|SEK 2.00");
}

// Currency codes map to names, and unknown ones (-1, 4711) fall back to SEK. Amounts round to two
// places, half up (0.125 gives 0.13, 7.999 gives 8.00), and a tiny negative shows as 0.00 rather
// than -0.00.
TEST_F(ObjAccount, BalanceAndPriceTexts)
{
    struct Case {
        int32_t currency;
        double balance;
        const char *text;
    };
    const Case cases[] = {
        {840, 12.5, "USD 12.50"}, {1, 3, "ZLK 3.00"},       {752, 0.126, "SEK 0.13"}, {826, 7.999, "GBP 8.00"},
        {978, -0.2, "EUR -0.20"}, {-1, -1e-17, "SEK 0.00"}, {4711, 1, "SEK 1.00"},    {752, 0.125, "SEK 0.13"},
    };
    for (const Case &c : cases) {
        account->SetCurrency(c.currency);
        account->SetBalance(c.balance);
        EXPECT_EQ(account->GetBalanceText().toStdString(), c.text) << c.currency << " " << c.balance;
    }

    account->SetCurrency(978);
    take();
    // The cost text is per minute: 0.025 per second times 60 gives 1.50. A negative price is
    // stored as 0 and shown as 0.00.
    account->SetCostPerSecond(0.025);
    account->SetCostPerSecond(-0.5);
    EXPECT_EQ(account->GetCostPerSecond(), 0);
    EXPECT_EQ(take(), "cost:EUR 1.50 per minute|cost:EUR 0.00 per minute");

    // Amounts take the decimal point of the language's locale, not the separator the
    // server's numbers set.
    const char separator = DecimalSeparator();
    // Under the Swedish locale both the balance and the price (0.05 × 60 = 3.00) use a comma. Back
    // under English, a comma set as the number separator still leaves the balance with a point.
    QLocale::setDefault(QLocale(QLocale::Swedish, QLocale::Sweden));
    account->SetBalance(12.5);
    account->SetCostPerSecond(0.05);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    SetDecimalSeparator(',');
    account->SetBalance(12.5);
    // The separator is process-wide, so it is put back before the journal check.
    SetDecimalSeparator(separator);
    EXPECT_EQ(take(), "EUR 12,50|cost:EUR 3,00 per minute|EUR 12.50");
}

// SetNumber keeps only the first number of a comma list.
TEST_F(ObjAccount, NumberAndCallForwardEntries)
{
    account->SetNumber("46701234567,46707654321");
    EXPECT_EQ(account->GetNumber(), "46701234567");
    account->SetNumber("46701234567");
    EXPECT_EQ(account->GetNumber(), "46701234567");

    struct Case {
        int32_t type;
        const char *number;
        const char *unavailable;
        int32_t delay;
    };
    const Case cases[] = {
        {3, "0701234*45", "0701234", 45}, {3, "0701234", "0701234", 30},     {3, "0701234*abc", "0701234", 30},
        {3, "0701234*", "0701234", 30},   {3, "0701234*4*5", "0701234", 30}, {3, "*15", "", 15},
    };
    // "number*delay" sets the number before the first '*'. Only digits after a single '*' set the
    // delay; anything else (no star, letters, an empty delay or a second star) gives 30, never the
    // 99 set just before. "*15" gives an empty number with delay 15.
    for (const Case &c : cases) {
        account->SetForwardEntry(TObjAccount::kForwardIfUnavailable, "x*99");
        account->SetForwardEntry(c.type, c.number);
        EXPECT_EQ(account->GetForwardIfUnavailable(), c.unavailable) << c.number;
        EXPECT_EQ(account->GetForwardDelay(), c.delay) << c.number;
    }

    // Types 1, 2 and 4 fill the unconditional, busy and parallel forwards. Type 9 changes nothing,
    // so the last "*15" entry still stands.
    account->SetForwardEntry(1, "111");
    account->SetForwardEntry(2, "222");
    account->SetForwardEntry(4, "444");
    account->SetForwardEntry(9, "999");
    EXPECT_EQ(account->GetForwardUnconditional(), "111");
    EXPECT_EQ(account->GetForwardIfBusy(), "222");
    EXPECT_EQ(account->GetForwardParallel(), "444");
    EXPECT_EQ(account->GetForwardIfUnavailable(), "");
    EXPECT_EQ(account->GetForwardDelay(), 15);
}

} // namespace
