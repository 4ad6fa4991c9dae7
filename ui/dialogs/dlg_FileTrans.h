#pragma once
// TfrmFileTrans: the window of one file offered for direct transfer. It answers the
// offer (accept with the listening port, or decline), shows the progress of the
// receive and offers the saved file's folder when done. Receiving only: this client
// does not offer files for direct transfer.

#include "core/runtime/Scheduler.h"

#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;
class PromptService;
class TLangMod;
class TObjEvent;
class TObjFileTransfer;
class TransSender;

// Where the last received file was saved, kept for the next offer.
class FileReceiveFolder {
public:
    virtual ~FileReceiveFolder() = default;
    virtual std::string ReceiveFolder() const = 0;
    virtual void SetReceiveFolder(const std::string &folder) = 0;
};

class TfrmFileTrans : public QWidget {
    Q_OBJECT
public:
    struct Offer {
        int32_t uid = 0;      // "UID": the sender
        std::string session;  // "SESSION"
        std::string userName; // "UNAME"
        std::string fileName; // "NAME": its last part, made safe, in UTF-8 (OfferedFileName)
        std::string crc;      // "CRC", kept
        int64_t size = 0;     // "SIZE"
        std::string localIp;  // "LOCAL_IP": the sender's addresses, the only ones
        std::string globalIp; // "GLOBAL_IP"  a connection is taken from
    };
    static constexpr int kRateIntervalMs = 700;

    TfrmFileTrans(TLangMod &lang, PromptService &prompt, Scheduler &scheduler, QWidget *parent = nullptr);
    ~TfrmFileTrans() override;

    // Fills and shows the window for one offer; ownUid names the default receive folder,
    // externalIp goes into the acceptance. Nothing listens yet.
    void Setup(TransSender &comm, FileReceiveFolder &folder, const Offer &offer, int32_t ownUid,
               const std::string &externalIp);
    // Where the search for a free port starts (tests set their own).
    void SetPortSearchBase(int base);
    // The listener "DLG_FILETRANS": event 5002 of this session marks the offer declined.
    void HandleEvent(const TObjEvent &event);

    void btn_saveClick();
    void btn_cancelClick();
    bool Running() const { return m_running; }
    const std::string &Session() const { return m_offer.session; }
    // The user has neither accepted nor declined the offer yet.
    bool WaitingForAnswer() const { return !m_answered; }
    // The program quits: an offer not yet answered is declined, a transfer stops (its
    // partial file goes) and the window closes without asking.
    void EndForQuit();
    // The session the offer came in has ended: an offer not yet answered goes, window and
    // all, without a word to its sender, and so does the window of a receive that has
    // ended (done, aborted), so that no later session opens this user's files. A receive
    // under way goes on and its window goes once it has ended.
    void EndWithSession();
    TObjFileTransfer &Transfer() { return *m_transfer; }

    QLabel *FileIcon; // the offered file type's picture
    QLabel *lbl_info;
    QLabel *lbl_filename;
    QLabel *lbl_prog_info;
    QProgressBar *ProgGauge;
    QLabel *lbl_size;
    QLabel *lbl_prog;
    QLabel *lbl_trans_rate;
    QPushButton *btn_save;
    QPushButton *btn_cancel;

signals:
    // The offer no longer waits for the user: accepted, declined, or its window closed.
    void offerAnswered();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // Where the offer stands, which the caption and the lines say.
    enum class Phase { Offered, Declined, Accepted, Transferring, Done, Aborted };

    void applyTexts();
    void onConnected();
    void onProgress(int64_t bytes);
    void onFileDone();
    void onAborted();
    void onRateTick();
    void stopTransfer();
    void stopAndClose();
    void markAnswered();
    // Sends the decline of an offer that is still waiting for the user.
    void declineIfWaiting();

    TLangMod &m_lang;
    PromptService &m_prompt;
    Scheduler &m_scheduler;
    TransSender *m_comm = nullptr;
    FileReceiveFolder *m_folder = nullptr;
    Offer m_offer;
    int32_t m_ownUid = 0;
    std::string m_externalIp;
    std::unique_ptr<TObjFileTransfer> m_transfer;
    std::unique_ptr<Scheduler::Timer> m_rateTimer;
    bool m_running = false;
    bool m_closing = false;
    bool m_answered = false;
    // The session the receive was accepted in has ended.
    bool m_sessionEnded = false;
    Phase m_phase = Phase::Offered;
    bool m_connected = false;
    int64_t m_percent = -1;    // of the last progress; -1 before any
    int64_t m_shownBytes = -1; // the count the byte line shows; -1: none yet
    int64_t m_rate = 0;        // bytes per second
    int m_saveTag = 0;
    int m_cancelTag = 0;
    int64_t m_startTick = 0;
    int64_t m_lastLabelTick = 0;
};
