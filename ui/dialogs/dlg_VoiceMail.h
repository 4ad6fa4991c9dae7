#pragma once
// TfrmVoiceMail: the voice-mail inbox of the account's telephone number. It lists the
// messages the server holds and those saved on this computer, fetches a message's audio
// from the voice-mail host on demand (TVoiceMailDownload), plays it through the WAV
// reader, the resampler and the wave output, saves messages into the user's Documents
// folder with their index "idx.dat", deletes them on the server or here, and marks them
// read. Non-modal, its own top-level window; it frees itself when closed.

#include "core/voicemail/VoiceMailDownload.h"
#include "core/voicemail/VoiceMailList.h"
#include "ui/dialogs/DialogListener.h"

#include <QString>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

class QAction;
class QLabel;
class QProgressBar;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;
class PromptService;
class QtScheduler;
class TLangMod;
class TObjEvent;
class TObjEventInternal;
class TObjEventQue;
class TObjTransExec;
class TVoiceMailRequests;
class TunavclWaveOutDevice;
class TunavclWaveResampler;
class TunavclWaveRiff;
class WaveBackend;

// What the window takes of the session: the queue its listener sits in, the voice-mail
// requests, the poster that tells the client the new counts, and the own user id, which
// names the saved-messages folder. All of it must outlive the window or close it first.
struct VoiceMailSession {
    TObjEventQue &queue;
    TObjTransExec &requests;
    TObjEventInternal &internal;
    int32_t ownUid = -1;
};

// The one setting the window reads: on a public computer no message is saved.
class VoiceMailSettings {
public:
    virtual bool GetPublicComputer() const = 0;

protected:
    virtual ~VoiceMailSettings() = default;
};

// The inbox's status line: how many of how many messages are new, with the words for
// one message, or one new one, where the count is 1.
QString VoiceMailCountText(const TLangMod &lang, int unread, int total);

class TfrmVoiceMail : public QWidget {
    Q_OBJECT
public:
    struct Options {
        // The saved-messages folder; empty: Documents/Zelvo/Voice Mail/<user id>.
        std::string folder;
        // How long the list may take before the saved messages are shown alone.
        int listTimeoutMs = 5000;
        TVoiceMailDownload::Options download;
        // The wave output's backend; null: the process's own.
        std::shared_ptr<WaveBackend> audio;
    };

    TfrmVoiceMail(TLangMod &lang, PromptService &prompt, QWidget *parent, Options options);
    TfrmVoiceMail(TLangMod &lang, PromptService &prompt, QWidget *parent = nullptr)
        : TfrmVoiceMail(lang, prompt, parent, Options())
    {}
    ~TfrmVoiceMail() override;

    // Registers the listener "DLG_VOICEMAILINBOX" in the session's queue, shows the
    // window, loads the saved messages and asks for the list of number. settings must
    // outlive the window or close it first.
    void Start(const VoiceMailSession &session, const VoiceMailSettings &settings, const std::string &number);

    const TVoiceMailList &List() const { return *m_list; }
    const std::string &SavedFolder() const { return m_folder; }
    const std::string &TempFolder() const { return m_tempFolder; }
    bool Busy() const { return m_busy; }
    bool Playing() const { return m_playing; }
    int PendingAction() const { return m_pending; }

    // The commands of the tool bar, for the selected message.
    void btn_playClick();
    void btn_stopClick();
    void btn_saveClick();
    void btn_exportClick();
    void btn_deleteClick();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum Pending { kNone = 0, kPlay = 1, kSave = 2 };

    void ServerEvent(const TObjEvent &event);
    void requestTimeOutTimer();
    void updateTimerTimer();
    void wavInStreamIsDone();
    void downloadDone(TVoiceMailDownload::Result result);
    void fetch(const voiceMailRecord &record);
    void playFile(const std::string &file);
    void stopPlayback();
    void saveCurrent();
    void deleteMessage(const std::string &id);
    // True, with a message to the user, while a fetch or playback runs.
    bool refusedWhileBusy();
    void markRead(voiceMailRecord &record);
    void postCounts();
    void refill();
    void redraw();
    void fitColumns();
    void details();
    // The details pane's lines of the message.
    void showDetails(const voiceMailRecord &record);
    void statusText();
    void applyTexts();
    // A state line that stays until the next: kept by key, so a language change can say it again.
    void setStatus(std::string_view key);
    const voiceMailRecord *selected() const;
    std::string tempFileOf(const std::string &messageId) const;
    void vmViewColumnClick(int column);
    void sortView();

    TLangMod &m_lang;
    PromptService &m_prompt;
    Options m_options;
    TObjTransExec *m_transExec = nullptr;
    TObjEventInternal *m_internal = nullptr;
    const VoiceMailSettings *m_settings = nullptr;
    DialogListener m_listener;
    std::unique_ptr<TVoiceMailList> m_list;
    std::unique_ptr<TVoiceMailRequests> m_requests;
    // The timers of the download and the player chain; made first, gone last.
    std::unique_ptr<QtScheduler> m_scheduler;
    TVoiceMailDownload m_download;
    std::string m_number;
    uint32_t m_numberHash = 0;
    std::string m_vmHost;
    int m_vmPort = 0;
    std::string m_folder;
    std::string m_tempFolder;
    std::string m_currentFile;
    std::string m_currentId;
    // The message the details pane shows; empty while it shows none.
    std::string m_detailsId;
    int m_pending = kNone;
    bool m_timedOut = false;
    bool m_closing = false;
    bool m_listLoaded = false;
    bool m_busy = false;
    bool m_playing = false;
    std::string_view m_statusKey;
    int m_sortColumn = -1;
    bool m_descending = false;

    // The player chain; its end-of-stream close runs on the scheduler.
    std::unique_ptr<TunavclWaveRiff> wavIn;
    std::unique_ptr<TunavclWaveResampler> waveResampler;
    std::unique_ptr<TunavclWaveOutDevice> waveOut;
    std::atomic<bool> m_endPosted{false};
    QTimer updateTimer;
    QTimer requestTimeOut;

    QAction *btn_play;
    QAction *btn_stop;
    QAction *btn_save;
    QAction *btn_export;
    QAction *btn_delete;
    QAction *btn_close;
    QTreeWidget *vmView;
    QStackedWidget *vmNotebook;
    QLabel *lbl_empty_view;
    QLabel *lbl_vm_title;
    QLabel *lbl_date;
    QLabel *lbl_from;
    QLabel *lbl_duration;
    QLabel *imgSaved;
    QLabel *StatusPanel;
    QProgressBar *ProgGauge;
};
