#pragma once
// Peer-to-peer file transfer: the manager that starts the library and offers files, the
// transfer record (session kind ITYPE 10) that moves one file in blocks of up to 1 MiB
// followed by a 4-byte CRC trailer, and the items that carry its reports to the window.
// Signalling and the session list are Kelvarin.h's.

#include "contacts/transfer/FileTransferHost.h"
#include "contacts/transfer/Kelvarin.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TObjEvent;

// Ties the items to a living manager: they run only while it exists.
struct TransferLink {
    FileTransferHost *host = nullptr;
    TKelvarin *kelvarin = nullptr;
};

class TFileTransferInfo : public TSessionInfo {
public:
    static constexpr int32_t kBlockSize = 1048576;
    static constexpr int64_t kMaxFileSize = 2147483647; // sizes travel as 32-bit integers

    // Sending side.
    TFileTransferInfo(TKelvarin &owner, std::shared_ptr<TransferLink> link, int32_t id);
    // Receiving side, from an offer's description.
    TFileTransferInfo(TKelvarin &owner, std::shared_ptr<TransferLink> link, int32_t id,
                      const kv_description &description);
    ~TFileTransferInfo() override;

    int32_t GetIType() const override;
    void WriteFields(TObjXMLTrans &trans) const override;
    void sessionCreatedHandler() override {}
    void sessionDestroyedHandler() override;
    void sessionInitiatedHandler() override;
    void sessionAcceptHandler() override;
    void tcpReadableHandler() override;
    void tcpWriteableHandler() override;
    void tcpOpenHandler() override;
    void tcpCloseHandler(int32_t code) override;
    void tcpDoneHandler() override;
    kv_description *MakeDescription() const override;

    // Main thread: the user chose path for an offer. The data goes to a temporary file
    // beside it, which replaces path only once the trailer matched. An offer answers
    // once: a later accept or reject does nothing, and so does one for an offer whose
    // session has ended meanwhile.
    void OnAccept(const std::string &path);
    void Reject();
    // Ends an offer not yet answered without a word to the peer: the session it came in
    // has ended, and nothing of it may reach the next one.
    void Discard();
    // A received offer the user has not yet answered.
    bool IsWaitingForAnswer() const { return !IsInitiator && !m_answered; }
    // Reads "SIZE" and "FILENAME" of an incoming TRANS into a description.
    static void ReadFields(kv_description *description, const TObjEvent &event);
    // An outgoing FILENAME: control characters and "<", ">", "&" become "_" (the TRANS
    // values are not escaped).
    static std::string WireFileName(const std::string &name);

    std::string FileName;
    std::string RemoteUser;
    uint32_t Crc = 0;
    uint32_t RemoteCrc = 0;
    int64_t FileSize = 0;
    int64_t BytesDone = 0;
    std::string FilePath;
    int BlockReads = 0; // file reads of the sending side, one per block

    friend class TObjFileTransfers;

private:
    bool openForSending(const std::string &path, std::string &error);
    bool complete() const;
    void postProgress();
    void fail(); // ends the session from the library thread

    std::shared_ptr<TransferLink> m_link;
    std::atomic<bool> m_answered{false};
    // The file is made by OnAccept on the main thread and finished by the end of the
    // session on the library thread, which may come at the same time.
    std::mutex m_fileMutex;
    bool m_ended = false;
    int m_fd = -1;
    std::string m_tempPath;
    std::vector<unsigned char> m_buffer;
    bool m_blockLoaded = false;
    unsigned char m_trailer[4] = {};
    int m_trailerDone = 0;
    bool m_closed = false;
    bool m_linkBroken = false;
    bool m_failed = false;
};

class TKV_SessionInitiatedEventData : public TThreadEventData {
public:
    TKV_SessionInitiatedEventData(std::weak_ptr<TransferLink> link, int32_t id, int32_t peerUid, std::string remoteUser,
                                  std::string fileName);
    void Handle() override;

private:
    std::weak_ptr<TransferLink> m_link;
    int32_t m_id;
    int32_t m_peerUid;
    std::string m_remoteUser;
    std::string m_fileName;
};

class TKV_SessionDestroyedEventData : public TThreadEventData {
public:
    TKV_SessionDestroyedEventData(std::weak_ptr<TransferLink> link, int32_t id, bool complete, uint32_t crc,
                                  uint32_t remoteCrc);
    void Handle() override;

private:
    std::weak_ptr<TransferLink> m_link;
    int32_t m_id;
    bool m_complete;
    uint32_t m_crc;
    uint32_t m_remoteCrc;
};

class TKV_TcpOpenEventData : public TThreadEventData {
public:
    explicit TKV_TcpOpenEventData(std::weak_ptr<TransferLink> link) : m_link(std::move(link)) {}
    void Handle() override;

private:
    std::weak_ptr<TransferLink> m_link;
};

// One class for TKV_TcpReadableEventData and TKV_TcpWriteableEventData: both set the
// row's bytes.
class TKV_TcpProgressEventData : public TThreadEventData {
public:
    TKV_TcpProgressEventData(std::weak_ptr<TransferLink> link, int32_t id, int64_t bytes)
        : m_link(std::move(link)), m_id(id), m_bytes(bytes)
    {}
    void Handle() override;

private:
    std::weak_ptr<TransferLink> m_link;
    int32_t m_id;
    int64_t m_bytes;
};
using TKV_TcpReadableEventData = TKV_TcpProgressEventData;
using TKV_TcpWriteableEventData = TKV_TcpProgressEventData;

class TKV_TcpDoneEventData : public TThreadEventData {
public:
    TKV_TcpDoneEventData(std::weak_ptr<TransferLink> link, kv_handle session)
        : m_link(std::move(link)), m_session(session)
    {}
    void Handle() override;

private:
    std::weak_ptr<TransferLink> m_link;
    kv_handle m_session;
};

class TObjFileTransfers {
public:
    // Offers waiting for the user's answer, at most, from one user and from everyone,
    // direct and peer-to-peer offers together; further ones are rejected at once.
    static constexpr size_t kMaxWaitingOffersPerUser = 3;
    static constexpr size_t kMaxWaitingOffers = 10;

    // Starts library with uid ("-1" before login), the STUN address and port; items go to
    // receiver, rows and dialogs to host.
    TObjFileTransfers(std::unique_ptr<KvLibrary> library, QObject *receiver, FileTransferHost &host,
                      const std::string &uid, const std::string &stunAddress, uint16_t stunPort);
    ~TObjFileTransfers();

    TKelvarin &Kelvarin() { return *m_kelvarin; }

    // Offers a file; false with error when it cannot be read or is too large (nothing
    // is listed or sent then).
    bool SendFile(const std::string &alias, int32_t addresseeId, const std::string &path,
                  const std::string &addresseeName, std::string *error = nullptr);
    void CancelTransfer(int32_t transId);
    // A received desktop entry or program is not started: its folder opens instead.
    void OpenTransferFile(int32_t transId, const std::string &fileName);
    void RemoveTransfer(int32_t transId);
    // The accept dialog's answers; nothing happens when the offer is gone.
    void AcceptFile(int32_t transId, const std::string &path);
    void RejectFile(int32_t transId);
    // Every received offer still waiting for the user: rejected (the program quits), or
    // ended without a word to its sender (the session it came in has ended). Transfers
    // under way go on. Both return how many offers they ended.
    size_t RejectWaitingOffers();
    size_t DiscardWaitingOffers();
    // A direct offer (answered in a window of its own) from uid: true when it may wait for
    // the user's answer, and it then counts against the limits above until
    // DirectOfferAnswered; false when it is to be declined at once. Main thread.
    bool AdmitDirectOffer(int32_t uid);
    void DirectOfferAnswered(int32_t uid);

private:
    // Whether another offer from uid may wait for an answer; m_directMutex held. Asked on
    // the library thread for peer-to-peer offers, on the main thread for direct ones.
    bool admitsOffer(int32_t uid) const;
    std::vector<std::shared_ptr<TFileTransferInfo>> waitingOffers() const;

    std::shared_ptr<TransferLink> m_link;
    std::unique_ptr<TKelvarin> m_kelvarin;
    std::mutex m_directMutex;
    std::vector<int32_t> m_directWaiting; // the senders of the direct offers waiting
};
