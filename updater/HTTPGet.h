#pragma once
// THTTPGet, the update wizard's download component: fetches one URL into a file on a
// worker thread and reports progress and the end on the main thread. The transfer
// itself is platform::HttpClient's; this class owns the thread, the file and the
// hand-over to the main thread.

#include "platform/HttpClient.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class THTTPGet;
class THTTPGetThread;

// TotalSize: the announced (or expected) size, 0 when unknown; CurrRead: bytes since
// the previous report; Readed: bytes so far.
using TOnProgressEvent = std::function<void(THTTPGet *Sender, int64_t TotalSize, int64_t CurrRead, int64_t Readed)>;
using TOnDoneFileEvent = std::function<void(THTTPGet *Sender, const std::string &FileName, int64_t FileSize)>;
using TOnDoneStringEvent = std::function<void(THTTPGet *Sender, const std::string &Result)>;
using TOnErrorEvent = std::function<void(THTTPGet *Sender)>;

// Without an expected size a single download may not grow past this.
constexpr int64_t kMaxDownloadBytes = int64_t(1) << 30;
// A transfer writes into FileName + this + six letters or digits, renamed to FileName
// only when it is complete.
inline constexpr std::string_view kPartialDownloadInfix = ".part-";

class THTTPGet : public QObject {
public:
    explicit THTTPGet(QObject *parent = nullptr);
    // Aborts a running transfer and waits for its thread; no handler runs after that.
    ~THTTPGet() override;

    // Settings, taken when a transfer starts.
    const std::string &AcceptTypes() const { return m_settings.acceptTypes; }
    void SetAcceptTypes(const std::string &value) { m_settings.acceptTypes = value; }
    const std::string &Agent() const { return m_settings.agent; }
    void SetAgent(const std::string &value) { m_settings.agent = value; }
    // Kept for the wizard's form; a transfer into a file is the same either way.
    bool BinaryData() const { return m_settings.binaryData; }
    void SetBinaryData(bool value) { m_settings.binaryData = value; }
    // false: caches and proxies are asked for a fresh copy.
    bool UseCache() const { return m_settings.useCache; }
    void SetUseCache(bool value) { m_settings.useCache = value; }
    // true: GetFile returns only after the transfer ended and its done or error handler
    // ran. The calling thread blocks meanwhile and no progress is reported.
    bool WaitThread() const { return m_settings.waitThread; }
    void SetWaitThread(bool value) { m_settings.waitThread = value; }
    // "http://" may be left out; http and https only. Once at an https URL, no redirect
    // to plain http is followed (LastError Downgrade).
    const std::string &URL() const { return m_settings.url; }
    void SetURL(const std::string &value) { m_settings.url = value; }
    const std::string &FileName() const { return m_settings.fileName; }
    void SetFileName(const std::string &value) { m_settings.fileName = value; }
    const std::string &UserName() const { return m_settings.userName; }
    void SetUserName(const std::string &value) { m_settings.userName = value; }
    const std::string &Password() const { return m_settings.password; }
    void SetPassword(const std::string &value) { m_settings.password = value; }
    // Not empty: the request is a POST with this form-encoded body.
    const std::string &PostQuery() const { return m_settings.postQuery; }
    void SetPostQuery(const std::string &value) { m_settings.postQuery = value; }
    const std::string &Referer() const { return m_settings.referer; }
    void SetReferer(const std::string &value) { m_settings.referer = value; }
    // Above 0: the download succeeds only with exactly this many bytes.
    int64_t ExpectedSize() const { return m_settings.expectedSize; }
    void SetExpectedSize(int64_t value) { m_settings.expectedSize = value; }
    // Above 0: a download that grows past this many bytes is stopped there and fails.
    int64_t MaxSize() const { return m_settings.maxSize; }
    void SetMaxSize(int64_t value) { m_settings.maxSize = value; }

    void SetOnProgress(TOnProgressEvent handler) { m_onProgress = std::move(handler); }
    void SetOnDoneFile(TOnDoneFileEvent handler) { m_onDoneFile = std::move(handler); }
    void SetOnDoneString(TOnDoneStringEvent handler) { m_onDoneString = std::move(handler); }
    void SetOnError(TOnErrorEvent handler) { m_onError = std::move(handler); }

    // Starts fetching URL into FileName unless a transfer runs already (then nothing
    // happens). Exactly one of OnDoneFile (then OnDoneString) and OnError follows, on this
    // object's thread, once the component is idle again, so a handler may start the next
    // transfer. FileName is replaced only by a complete 2xx answer; on failure it is left
    // as it was.
    void GetFile();
    // Stops the running transfer; it ends with OnError.
    void Abort();

    bool Busy() const { return m_worker != nullptr; }
    // Outcome of the last finished transfer.
    bool Success() const { return m_last.ok(); }
    platform::HttpError LastError() const { return m_last.error; }
    long LastStatus() const { return m_last.status; }
    const std::string &LastErrorText() const { return m_last.message; }

    struct Settings {
        std::string acceptTypes = "*/*";
        std::string agent;
        bool binaryData = false;
        bool useCache = false;
        bool waitThread = false;
        std::string url;
        std::string fileName;
        std::string userName;
        std::string password;
        std::string postQuery;
        std::string referer;
        int64_t expectedSize = 0;
        int64_t maxSize = 0;
    };

private:
    friend class THTTPGetThread;
    void workerProgressed(uint64_t generation);
    void workerEnded(uint64_t generation);
    void finishTransfer();

    Settings m_settings;
    TOnProgressEvent m_onProgress;
    TOnDoneFileEvent m_onDoneFile;
    TOnDoneStringEvent m_onDoneString;
    TOnErrorEvent m_onError;
    std::unique_ptr<THTTPGetThread> m_worker;
    uint64_t m_generation = 0;
    int64_t m_reported = 0; // bytes already handed to OnProgress for the running transfer
    platform::HttpResult m_last;
};
