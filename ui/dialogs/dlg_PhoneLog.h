#pragma once
// TfrmPhoneLog: the call log of the call record, one kind at a time (incoming, outgoing,
// missed), with calling back by double click and clearing. A top-level window of its own
// that frees itself when closed. Calling back goes through PhoneLogHost, which the main
// window implements.

#include "ui/dialogs/DialogListener.h"
#include "voice/call/ObjPhoneCall.h"

#include <QDialog>

#include <cstdint>
#include <string>

class QAction;
class QStatusBar;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class PromptService;
class TLangMod;
class TObjEvent;
class TObjEventQue;

// What the phone log asks of the main window.
class PhoneLogHost {
public:
    // No call is running (the phone is idle or off hook).
    virtual bool IsPhoneIdle() const = 0;
    // Puts target (a telephone number or a user name) into the dial box and calls it
    // from there, so the dialled-number list keeps what was called.
    virtual void DialFromLog(const std::string &target) = 0;

protected:
    virtual ~PhoneLogHost() = default;
};

class TfrmPhoneLog : public QDialog, private PhoneLogSink {
    Q_OBJECT
public:
    // Without a parent the dialog is a window of its own with a task-bar button.
    TfrmPhoneLog(TLangMod &lang, PromptService &prompt, PhoneLogHost &host, QWidget *parent = nullptr);
    ~TfrmPhoneLog() override;

    // Shows the entries of kind (kLogIncoming, kLogOutgoing, kLogMissed), registers the
    // listener "DLG_PHONELOG" on queue (the hub's) and shows the window; the missed calls
    // count as seen. The queue and the call record must outlive the dialog or close it
    // first (the offline event 60 does).
    void Start(TObjEventQue &queue, int32_t kind, TObjPhoneCall &call);
    int32_t Kind() const { return m_kind; }

    // The sort of the list belongs to the running program: column 0, newest first, until
    // a header is clicked.
    static int SortColumn();
    static bool SortAscending();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void log1Click(int32_t kind);
    void LogDblClick(QTreeWidgetItem *item);
    void LogColumnClick(int column);
    void btn_clearClick();
    void ServerEvent(const TObjEvent &event);
    void Refill();
    void applyTexts();
    void applySort();
    void removeListener();

    void BeginUpdate() override;
    void ClearRows() override;
    void AddRow(const PhoneLogRow &row) override;
    void EndUpdate() override;

    TLangMod &m_lang;
    PromptService &m_prompt;
    PhoneLogHost &m_host;
    TObjEventQue *m_queue = nullptr;
    TObjPhoneCall *m_call = nullptr;
    DialogListener m_listener;
    int32_t m_kind = kLogMissed;
    QString m_entriesText;
    QString m_entryText;

    QToolBar *sToolBar1;
    QAction *log1;
    QAction *log2;
    QAction *log3;
    QAction *btn_clear;
    QAction *btn_close;
    QTreeWidget *Log;
    QStatusBar *m_statusBar;
};
