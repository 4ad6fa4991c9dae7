#pragma once
// TfrmCallForward: edits the call forwarding of the account's number (unconditional,
// busy, unavailable with its delay, parallel) and sends it in one request. The ten most
// recently used target numbers live in the server-stored settings blob, so they follow
// the user to any computer.

#include "ui/dialogs/DialogListener.h"

#include <QDialog>
#include <QString>

#include <array>
#include <memory>
#include <string>
#include <vector>

class DialRuleSettings;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSlider;
class PromptService;
class TLangMod;
class TObjAccount;
class TObjEvent;
class TObjEventQue;
class TObjServerBlob;
class TStreamIniFile;
class TransSender;

// The numbers of the four kinds of forwarding (empty: not set) and the delay of the
// unanswered kind, as they are to be shown.
struct CallForwardRules {
    QString always, busy, noAnswer, parallel;
    int delay = 0;
};
// The rules that are set, each in its language text ("lbl_fwd_always", ...), joined by
// ", ": what "msg_fwdActive" and the overview's "lbl_acc_forward" list.
QString CallForwardRulesText(const TLangMod &lang, const CallForwardRules &rules);

class TfrmCallForward : public QDialog {
    Q_OBJECT
public:
    static constexpr int kCacheSize = 10;

    // appName: the program's name as the main window shows it (the brand's).
    TfrmCallForward(TLangMod &lang, PromptService &prompt, const QString &appName, QWidget *parent = nullptr);
    ~TfrmCallForward() override;

    // Registers the listener "DLG_CFORWARD" with queue, fills the fields from account and
    // the recent numbers from blob, and shows the dialog (non-modal); it frees itself when
    // closed. Everything handed in must outlive it or close it first.
    void Start(TObjEventQue &queue, TransSender &sender, const DialRuleSettings &rules, TObjServerBlob &blob,
               const TObjAccount &account);

    // The cache's numbers, oldest first.
    std::vector<std::string> CachedNumbers() const;

private:
    enum Kind { kIM, kBS, kNA, kMD, kKindCount };

    void btn_okClick();
    void btn_clearClick();
    void applyTexts();
    void trk_delayNAChange();
    void showCurrentNumber();
    void edt_nrIMChange();
    void ServerEvent(const TObjEvent &event);
    void setBusy(bool busy);
    void addToCache(const std::string &number);
    void storeCache();
    void fillCombos();
    void Finished();

    TLangMod &m_lang;
    PromptService &m_prompt;
    QString m_appName;
    TObjEventQue *m_queue = nullptr;
    TransSender *m_sender = nullptr;
    const DialRuleSettings *m_rules = nullptr;
    TObjServerBlob *m_blob = nullptr;
    DialogListener m_listener;
    std::unique_ptr<TStreamIniFile> m_cache;
    std::string m_selectedNumber;
    std::array<std::string, kKindCount> m_prepared; // as sent, in "+" form
    int m_preparedDelay = 0;
    bool m_busy = false;

    std::array<QComboBox *, kKindCount> m_numbers{};
    std::array<QGroupBox *, kKindCount> m_groups{};
    std::array<QLabel *, kKindCount> m_meanings{};
    QLabel *info_lbl_1;
    QLabel *lbl_billingTitle;
    QLabel *lbl_billing;
    QLabel *lblCurrNr;
    QLabel *lbl_delayNA;
    QSlider *trk_delayNA;
    QPushButton *btn_clear;
    QPushButton *btn_ok;
    QPushButton *btn_close;
};
