// The phonebook synchronisation dialog; see dlg_syncStatus.h.
#include "ui/dialogs/dlg_syncStatus.h"

#include "core/brand/LangKeys.h"
#include "core/brand/LangMod.h"
#include "core/protocol/EventIds.h"
#include "core/protocol/ObjEvent.h"
#include "core/protocol/ObjEventQue.h"
#include "core/protocol/ObjTransExec.h"
#include "ui/widgets/PromptService.h"
#include "ui/widgets/TitleWidth.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

// The single-shot timer starts here, so time before Start counts toward the kTimeoutMs limit.
TfrmSyncStatus::TfrmSyncStatus(TLangMod &lang, PromptService &prompt, TObjEventQue &queue, TObjTransExec &trans,
                               Scheduler &scheduler, QWidget *parent)
    : QDialog(parent), m_lang(lang), m_prompt(prompt), m_queue(queue), m_trans(trans)
{
    setObjectName(QStringLiteral("frmSyncStatus"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto *layout = new QVBoxLayout(this);
    lbl_status = new QLabel(this);
    lbl_status->setObjectName(QStringLiteral("lbl_status"));
    // Plain text, so nothing from the language texts is read as markup.
    lbl_status->setTextFormat(Qt::PlainText);
    progBar = new QProgressBar(this);
    progBar->setObjectName(QStringLiteral("progBar"));
    progBar->setTextVisible(false);
    btn_abort = new QPushButton(this);
    btn_abort->setObjectName(QStringLiteral("btn_abort"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btn_abort);
    layout->addWidget(lbl_status);
    layout->addWidget(progBar);
    layout->addLayout(buttons);
    connect(btn_abort, &QPushButton::clicked, this, [this] { btn_abortClick(); });

    m_timer = scheduler.singleShotTimer([this] { onTimeout(); });
    m_timer->start(kTimeoutMs);
    // While it runs the window says so in the language of the moment; every other line
    // comes just before it closes.
    connect(&m_lang, &TLangMod::languageChanged, this, [this] {
        applyCaptions();
        // Only while the dialog still waits; after a time-out or close the final line must stay as
        // it is.
        if (!m_timedOut && !m_closed && isVisible())
            lbl_status->setText(m_lang.GetText(LangKey::TfrmSyncStatus_info_1));
    });
    applyCaptions();
}

TfrmSyncStatus::~TfrmSyncStatus() = default;

void TfrmSyncStatus::applyCaptions()
{
    const bool swedish = m_lang.ActiveLanguage() == TLangMod::kSwedish;
    setWindowTitle(swedish ? QStringLiteral("Synkroniserar telefonboken") : QStringLiteral("Synchronizing phonebook"));
    // Wide enough for the frame to show the title whole.
    setMinimumWidth(TitleBarWidth(windowTitle()));
    btn_abort->setText(swedish ? QStringLiteral("Avbryt") : QStringLiteral("Abort"));
}

void TfrmSyncStatus::Start()
{
    // The listener is registered before TRANS 516 is sent, so no reply can arrive unheard.
    m_listener.Add(m_queue, "DLG_SYNCSTATUS", [this](const TObjEvent &event) { onEvent(event); });
    show();
    // A 0–0 range is Qt's busy indicator; stopProgress ends it with the range 0–1.
    progBar->setRange(0, 0); // endless
    lbl_status->setText(m_lang.GetText(LangKey::TfrmSyncStatus_info_1));
    m_trans.SyncPhonebook();
}

QString TfrmSyncStatus::StatusText() const { return lbl_status->text(); }

void TfrmSyncStatus::stopProgress() { progBar->setRange(0, 1); }

void TfrmSyncStatus::onEvent(const TObjEvent &event)
{
    // Events arriving after a time-out or close are ignored, so the outcome is reported only once.
    if (m_timedOut || m_closed)
        return;
    switch (event.Id()) {
    case EventId::kPhonebookSyncStatus: {
        const int32_t status = event.GetInt("STATUS");
        // On 200 or 201 the time-out is stopped, so from here the dialog waits for the loaded
        // phonebook without a limit.
        if (status == 200 || status == 201) {
            // Done only once the reloaded phonebook has arrived (event 113).
            m_timer->stop();
            m_trans.RequestPhonebook();
        } else if (status == 401) {
            stopProgress();
            lbl_status->setText(m_lang.GetText(LangKey::TfrmSyncStatus_info_2));
            m_prompt.show(parentWidget(), PromptService::Kind::Question, windowTitle(),
                          BoxText(m_lang.GetText(LangKey::info_auth_req)), PromptService::Buttons::YesNo);
            close();
        }
        break;
    }
    // Any phonebook-loaded event while the dialog waits ends it as a success.
    case EventId::kPhonebookLoaded:
        stopProgress();
        lbl_status->setText(m_lang.GetText(LangKey::info_5));
        m_prompt.information(parentWidget(), windowTitle(), m_lang.GetText(LangKey::info_success));
        close();
        break;
    // Going offline closes the dialog without a message.
    case EventId::kOffline:
        stopProgress();
        m_timer->stop();
        close();
        break;
    // Other statuses change nothing; the time-out keeps running.
    default: break;
    }
}

void TfrmSyncStatus::onTimeout()
{
    if (m_closed)
        return;
    // This is set before the box appears, so events that come while it is open are dropped by
    // onEvent.
    m_timedOut = true;
    m_timer->stop();
    stopProgress();
    lbl_status->setText(m_lang.GetText(LangKey::TfrmSyncStatus_info_3));
    m_prompt.information(parentWidget(), windowTitle(), m_lang.GetText(LangKey::info_op_fail));
    close();
}

void TfrmSyncStatus::btn_abortClick()
{
    // Stopped so the time-out cannot fire while the question is open; a "No" starts it again.
    m_timer->stop();
    // Server events go on while the question is open; the answer only counts for a
    // dialog that is still waiting.
    QPointer<TfrmSyncStatus> self(this);
    m_prompt.question(this, windowTitle(), m_lang.GetText(LangKey::info_abort), [self](PromptService::Answer answer) {
        // The dialog may have been freed, closed or timed out while the question was open.
        if (!self || self->m_closed || self->m_timedOut)
            return;
        if (answer == PromptService::Answer::Yes)
            self->close();
        else
            self->m_timer->start();
    });
}

void TfrmSyncStatus::finish()
{
    // The flag makes finish run once, although both done and closeEvent call it.
    if (!m_closed) {
        m_closed = true;
        m_timer->stop();
        m_listener.Remove();
        // OnClosed may be empty when nothing is registered.
        if (OnClosed)
            OnClosed();
    }
}

void TfrmSyncStatus::done(int result)
{
    finish();
    QDialog::done(result);
}

void TfrmSyncStatus::closeEvent(QCloseEvent *event)
{
    finish();
    QDialog::closeEvent(event);
}
