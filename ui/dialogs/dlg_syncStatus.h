#pragma once
// TfrmSyncStatus: asks the server to synchronise the phonebook (TRANS 516), has it
// downloaded again once the server agrees, and reports the outcome. Everything it shows
// comes from server events or its time-out, so its boxes never block. It frees itself
// when closed.
#include "core/runtime/Scheduler.h"
#include "ui/dialogs/DialogListener.h"

#include <QDialog>
#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class PromptService;
class TLangMod;
class TObjEvent;
class TObjEventQue;
class TObjTransExec;

class TfrmSyncStatus : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogKind = 20;
    static constexpr int kTimeoutMs = 5000;

    // The time-out runs from here.
    TfrmSyncStatus(TLangMod &lang, PromptService &prompt, TObjEventQue &queue, TObjTransExec &trans,
                   Scheduler &scheduler, QWidget *parent = nullptr);
    ~TfrmSyncStatus() override;

    // Registers the listener "DLG_SYNCSTATUS", shows the dialog and sends TRANS 516.
    void Start();
    // Runs when the dialog closes, for the main window's registry.
    std::function<void()> OnClosed;

    QString StatusText() const;
    QPushButton *AbortButton() const { return btn_abort; }

protected:
    void closeEvent(QCloseEvent *event) override;
    // Escape and close both end here, so the clean-up runs once either way.
    void done(int result) override;

private:
    void applyCaptions();
    void finish();
    void onEvent(const TObjEvent &event);
    void onTimeout();
    void btn_abortClick();
    void stopProgress();

    TLangMod &m_lang;
    PromptService &m_prompt;
    TObjEventQue &m_queue;
    TObjTransExec &m_trans;
    std::unique_ptr<Scheduler::Timer> m_timer;
    DialogListener m_listener;
    bool m_timedOut = false;
    bool m_closed = false;

    QLabel *lbl_status;
    QProgressBar *progBar;
    QPushButton *btn_abort;
};
