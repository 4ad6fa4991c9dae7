#pragma once
// The user's paid account for one signed-in period: balance and currency, account state
// and number, the call-forward numbers as the server last reported them, and the running
// cost of a paid call, counted down once a second. It takes the server's replies about
// the account that its session hands it, and the views show what it reports through the
// notifications.
//
// Needs: the language module (for "info_cost_min") and, in tests, a timer fired by hand.
// Both must outlive the account. Main thread only.

#include "core/runtime/Scheduler.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class TLangMod;
class TObjEvent;
class TObjTransExec;

class TObjAccount {
public:
    static constexpr int kTickMs = 1000;
    static constexpr int32_t kDefaultForwardDelay = 30;
    // Amounts are currency units held as doubles; decimal prices such as 0.1 are not
    // exact in binary, so balance and price compare within a millionth of a unit (far
    // above the rounding, far below any real price). Without it a balance of 0.30 at
    // 0.10 a second would run out after two ticks instead of three.
    static constexpr double kMoneyTolerance = 1e-6;

    // Call-forward rule numbers of the server's settings reply.
    enum ForwardType : int32_t {
        kForwardUnconditional = 1,
        kForwardIfBusy = 2,
        kForwardIfUnavailable = 3,
        kForwardParallel = 4,
    };

    // The cost countdown's ticks come from scheduler, which must outlive the account.
    TObjAccount(const TLangMod &lang, Scheduler &scheduler);
    TObjAccount(const TObjAccount &) = delete;
    TObjAccount &operator=(const TObjAccount &) = delete;

    double GetBalance() const { return m_balance; }
    // Stores the balance and reports GetBalanceText through OnBalanceText.
    void SetBalance(double value);
    // Currency prefix + the balance with two decimals and the process decimal separator
    // ("USD 12.50").
    QString GetBalanceText() const;
    // "ZLK ", "SEK ", "GBP ", "USD ", "EUR " by ISO 4217 numeric code (1 is the
    // service's own credit unit); "SEK " for any other code.
    static QString CurrencyPrefix(int32_t code);

    int32_t GetCurrency() const { return m_currency; }
    // Stores the code and reports the new balance text.
    void SetCurrency(int32_t code);
    // 0 activation pending, 5 no phone number yet, 100 active; -1 until the server said.
    // The state of an active account with a telephone number.
    static constexpr int32_t kStateActive = 100;
    int32_t GetState() const { return m_state; }
    // Stores the state and reports it through OnState.
    void SetState(int32_t state);
    const std::string &GetNumber() const { return m_number; }
    // Keeps only the first comma-separated item.
    void SetNumber(std::string_view text);
    // Set when an account info reply has succeeded.
    bool GetInfoReceived() const { return m_infoReceived; }
    void SetInfoReceived(bool received) { m_infoReceived = received; }

    // -1 until a price for the current call is known.
    double GetCostPerSecond() const { return m_costPerSecond; }
    // A negative price is stored as 0. Shows "info_cost_min" with the price per minute
    // through OnCostText.
    void SetCostPerSecond(double value);
    // Reports the price per minute through OnCostText again (a language change), while one
    // is known.
    void ShowCostText();
    double GetStartCost() const { return m_startCost; }
    void SetStartCost(double value) { m_startCost = value; }

    const std::string &GetForwardUnconditional() const { return m_forwardUnconditional; }
    const std::string &GetForwardIfBusy() const { return m_forwardIfBusy; }
    const std::string &GetForwardIfUnavailable() const { return m_forwardIfUnavailable; }
    int32_t GetForwardDelay() const { return m_forwardDelay; }
    const std::string &GetForwardParallel() const { return m_forwardParallel; }
    // Takes one ENTRY of the call-forward settings reply (its TYPE and NUMBER). The
    // "If unavailable" NUMBER may carry the delay after a "*": "number*45"; without one,
    // or when what follows is not a whole number, the delay is 30 seconds. Other types
    // are ignored.
    void SetForwardEntry(int32_t type, std::string_view number);

    // The server's account reply (event 71): when it succeeded, the balance (written with a
    // point; one that is no number leaves the balance as it was), currency and state. An
    // active account (state 100) takes NUMBER and asks for its call forwarding and, with
    // voice mail on, for the unread count. Reports OnReplied(true) in any case.
    void AccountInfoReply(const TObjEvent &event, TObjTransExec &trans, bool voiceMailActive);
    // The call-forward settings (event 81, also as the client posts them after storing
    // them): every top-level ENTRY with its TYPE and NUMBER. Only when it succeeded; then
    // reports OnReplied(false).
    void CallForwardReply(const TObjEvent &event);

    // Called when the media of a call to a telephone number is up: with a known price,
    // charges one second at once, then the start cost (reported with the next tick), and
    // goes on once a second. Without a price (-1) nothing happens.
    void StartCostCountdown();
    // Called when the call ends.
    void StopCostCountdown();
    bool IsCountdownRunning() const { return m_timer->isActive(); }
    bool IsStopped() const { return m_stopped; }

    // Notifications the main window sets. OnOutOfCredit comes after the countdown has
    // stopped; the main window ends the call from it.
    std::function<void(const QString &text)> OnBalanceText;
    std::function<void(int32_t state)> OnState;
    std::function<void(TObjAccount &sender)> OnOutOfCredit;
    // The caption of the price label (plain text).
    std::function<void(const QString &text)> OnCostText;
    // A reply changed what the account shows: its data (true) or its call forwarding.
    std::function<void(bool accountInfo)> OnReplied;

private:
    void Tick();

    const TLangMod &m_lang;
    std::unique_ptr<Scheduler::Timer> m_timer;
    double m_balance = 0;
    int32_t m_currency = -1;
    int32_t m_state = -1;
    std::string m_number;
    bool m_infoReceived = false;
    double m_costPerSecond = -1;
    double m_startCost = 0;
    std::string m_forwardUnconditional;
    std::string m_forwardIfBusy;
    std::string m_forwardIfUnavailable;
    int32_t m_forwardDelay = kDefaultForwardDelay;
    std::string m_forwardParallel;
    bool m_stopped = false;
};
