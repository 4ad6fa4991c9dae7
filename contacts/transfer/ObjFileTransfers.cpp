// The transfer manager, the transfer record's data loops and its thread items. The data
// handlers run on the library thread: file reads and writes, the CRC and the wrapper
// calls happen there; rows and dialogs are reached only through the items.

#include "contacts/transfer/ObjFileTransfers.h"

#include "core/protocol/ObjEvent.h"
#include "core/protocol/ObjEventTag.h"
#include "core/protocol/ObjXMLTrans.h"
#include "core/protocol/RequestTypes.h"
#include "core/runtime/Logger.h"
#include "core/text/Checksum.h"
#include "core/text/FileNames.h"
#include "platform/FileIo.h"
#include "platform/OfferedName.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Sends and receives files through sessions of the KvLibrary wrapper. TObjFileTransfers builds the
// TKelvarin, registers a session kind that creates a TFileTransferInfo for each admitted incoming
// offer, and passes on the window's send, accept, reject and cancel requests. Each
// TFileTransferInfo streams its file in blocks through the library's TCP wrapper and keeps a
// CRC-32, which the sender appends as a four-byte trailer. When the session is destroyed, the
// partial file is renamed into place only when every byte and the trailer arrived and the
// checksums match. Results reach the window as posted items holding a weak TransferLink, which do
// nothing once the manager has cleared it.
constexpr const char *kTransfersLogCategory = "ObjFileTransfers";
constexpr uint32_t kWrapperBufferSize = 20480;

void logTransfer(const char *text, const char *detail = nullptr)
{
    if (!TLogger::Instance().Enabled())
        return;
    if (detail)
        TLogger::Instance().LogWithDetail(kTransfersLogCategory, text, detail);
    else
        TLogger::Instance().Log(kTransfersLogCategory, text);
}

std::string transferFolderOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    // "a/b.txt" gives "a", "/b.txt" gives "/", and a bare "b.txt" gives ".".
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string transferBaseName(const std::string &path)
{
    // Both separators count, so a name sent with backslashes still loses its folder part.
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool readFully(int fd, unsigned char *buffer, size_t count)
{
    size_t got = 0;
    // Retries on EINTR and on short reads. End of file before count bytes, or any other error,
    // returns false, so a file that shrank after it was offered fails the send.
    while (got < count) {
        const ssize_t n = ::read(fd, buffer + got, count - got);
        if (n > 0)
            got += static_cast<size_t>(n);
        else if (n == 0 || errno != EINTR)
            return false;
    }
    return true;
}

} // namespace

TFileTransferInfo::TFileTransferInfo(TKelvarin &owner, std::shared_ptr<TransferLink> link, int32_t id)
    : TSessionInfo(owner, id, true), m_link(std::move(link))
{}

TFileTransferInfo::TFileTransferInfo(TKelvarin &owner, std::shared_ptr<TransferLink> link, int32_t id,
                                     const kv_description &description)
    : TSessionInfo(owner, id, description, false), m_link(std::move(link))
{
    // The offered size and name come from the incoming description. The name is fetched twice:
    // first for its length, then into a buffer of that length.
    FileSize = kv_description_get_int3(&description);
    uint32_t length = 0;
    kv_description_get_str1(&description, nullptr, &length);
    std::string name(length, '\0');
    kv_description_get_str1(&description, name.data(), &length);
    FileName = name;
}

TFileTransferInfo::~TFileTransferInfo()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_tempPath.empty())
        ::unlink(m_tempPath.c_str());
}

int32_t TFileTransferInfo::GetIType() const { return ClientMessageType::kPeerTransfer; }

// Control characters, DEL and the XML markup characters each become '_', so "a<b>" becomes "a_b_";
// the length never changes.
std::string TFileTransferInfo::WireFileName(const std::string &name)
{
    std::string wire = name;
    for (char &c : wire) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == '<' || c == '>' || c == '&')
            c = '_';
    }
    return wire;
}

void TFileTransferInfo::WriteFields(TObjXMLTrans &trans) const
{
    // The size travels as a 32-bit integer.
    trans.AddIntTag("SIZE", static_cast<int32_t>(FileSize));
    trans.AddTag("FILENAME", WireFileName(FileName));
}

kv_description *TFileTransferInfo::MakeDescription() const
{
    kv_description *d = TSessionInfo::MakeDescription();
    kv_description_set_int3(d, static_cast<int32_t>(FileSize));
    const std::string wire = WireFileName(FileName);
    kv_description_set_str1(d, wire.data(), static_cast<uint32_t>(wire.size()));
    return d;
}

// Copies the event's SIZE and FILENAME into the same description fields that the incoming-offer
// constructor reads back.
void TFileTransferInfo::ReadFields(kv_description *description, const TObjEvent &event)
{
    kv_description_set_int3(description, event.GetInt("SIZE"));
    const std::string name = event.GetStr("FILENAME");
    kv_description_set_str1(description, name.data(), static_cast<uint32_t>(name.size()));
}

bool TFileTransferInfo::openForSending(const std::string &path, std::string &error)
{
    // Without O_NONBLOCK a FIFO would hold the caller until someone writes to it; only a
    // regular file is offered, and reading one is not affected by the flag.
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat info {};
    // A directory, FIFO or device that opened anyway fails with the text for EINVAL.
    if (m_fd < 0 || ::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = std::strerror(m_fd < 0 ? errno : EINVAL);
        return false;
    }
    if (info.st_size > kMaxFileSize) {
        error = "The file is too large to send.";
        return false;
    }
    // Others may still read it; a shared lock keeps cooperating writers out while it goes.
    ::flock(m_fd, LOCK_SH | LOCK_NB);
    // FileSize is set only after the type and size checks pass.
    FileSize = info.st_size;
    return true;
}

void TFileTransferInfo::sessionInitiatedHandler()
{
    if (IsInitiator)
        return;
    // The name the peer gave itself, as a name from any other message is kept: its start.
    RemoteUser = Initiator.substr(0, std::min(Initiator.size(), kMaxNameBytes));
    m_owner.Post(std::make_unique<TKV_SessionInitiatedEventData>(m_link, Id, PeerUid, RemoteUser, FileName));
}

void TFileTransferInfo::OnAccept(const std::string &path)
{
    // The exchange makes accept, reject and discard exclude one another: only the first call of
    // any of them has an effect.
    if (m_answered.exchange(true))
        return;
    std::string failure;
    {
        // Shares m_fileMutex with sessionDestroyedHandler, so a session that ends during the
        // accept sees either no partial file or one it will close and remove.
        std::lock_guard lock(m_fileMutex);
        if (m_ended)
            return; // the peer gave up while the user chose
        FilePath = path;
        // What an earlier receive into this folder left when its process was killed goes
        // first; this one's partial file stays locked until it is renamed or removed.
        platform::removeLeftoverPartialFiles(transferFolderOf(path));
        std::string temp;
        m_fd = platform::makePartialFile(path, temp);
        if (m_fd >= 0)
            m_tempPath = temp;
        else
            failure = std::strerror(errno);
    }
    // The failure is shown and the session rejected after the lock is released.
    if (!failure.empty()) {
        if (const auto link = m_link; link->host)
            link->host->ShowReceiveFailed(path, failure);
        m_owner.Library().rejectSession(Session);
        logTransfer("TFileTransferInfo.OnAccept", "Session rejected");
        return;
    }
    if (m_link->host) {
        m_link->host->ShowFileTransfersTab();
        m_link->host->AddTransferRow(RemoteUser, path, Id, true, FileSize);
    }
    // The description sent back carries this side's size and wire-safe name.
    m_owner.Library().acceptSession(Session, MakeDescription());
    logTransfer("TFileTransferInfo.OnAccept", "Session accepted");
}

void TFileTransferInfo::Reject()
{
    if (!m_answered.exchange(true))
        m_owner.Library().rejectSession(Session);
}

void TFileTransferInfo::Discard()
{
    if (m_answered.exchange(true))
        return;
    // Before the library is asked: what it makes for the session from now on is dropped.
    Silent = true;
    m_owner.Library().rejectSession(Session);
}

void TFileTransferInfo::sessionAcceptHandler()
{
    logTransfer("TFileTransferInfo.sessionAcceptHandler");
    Socket = m_owner.Library().createSocket(Session, "FT_DataSocket");
    // Both sides create the data socket and wrapper once the session is accepted; only the
    // wrapper's last argument differs between roles.
    TcpWrapper = m_owner.Library().createTcpWrapper(Socket, kWrapperBufferSize, IsInitiator ? -1 : 0);
}

void TFileTransferInfo::tcpOpenHandler()
{
    // A non-empty buffer is what the data handlers check before moving bytes. The sender starts
    // writing at once instead of waiting for its first writeable report.
    m_buffer.resize(kBlockSize);
    m_owner.Post(std::make_unique<TKV_TcpOpenEventData>(m_link));
    if (IsInitiator)
        tcpWriteableHandler();
}

void TFileTransferInfo::postProgress()
{
    m_owner.Post(std::make_unique<TKV_TcpProgressEventData>(m_link, Id, BytesDone));
}

void TFileTransferInfo::fail()
{
    m_failed = true;
    m_owner.Library().sessionTerminate(Session);
}

void TFileTransferInfo::tcpWriteableHandler()
{
    if (!IsInitiator || m_closed || m_failed || m_buffer.empty())
        return;
    logTransfer("TFileTransferInfo.tcpWriteableHandler");
    KvLibrary &library = m_owner.Library();
    while (BytesDone < FileSize) {
        // With a 1000-byte block and a 2500-byte file, BytesDone 1300 gives pos 300 and n 700, and
        // the last block gives n 500.
        const int64_t pos = BytesDone % kBlockSize;
        const int32_t n = static_cast<int32_t>(std::min<int64_t>(kBlockSize - pos, FileSize - BytesDone));
        // A block is read once and stays until the wrapper has taken all of it.
        if (pos == 0 && !m_blockLoaded) {
            if (!readFully(m_fd, m_buffer.data(), static_cast<size_t>(n))) {
                fail();
                return;
            }
            ++BlockReads;
            m_blockLoaded = true;
        }
        const int32_t sent = library.tcpSend(TcpWrapper, m_buffer.data() + pos, n);
        if (sent > 0) {
            // The CRC covers only the bytes the wrapper took, in the order they leave, so it
            // matches what the receiver computes.
            Crc32Update(m_buffer.data() + pos, static_cast<size_t>(sent), Crc);
            BytesDone += sent;
            // Once a block has gone out completely, the next pass reads the next one.
            if (BytesDone % kBlockSize == 0)
                m_blockLoaded = false;
        }
        // Progress is posted on every pass, including the one where the wrapper takes nothing.
        postProgress();
        if (sent <= 0)
            return; // the next writeable report resumes
    }
    // The sender's own CRC counts as the remote one, so its destroyed item reports done whenever
    // it completed.
    RemoteCrc = Crc;
    // The trailer is four more bytes of the stream, least significant first.
    for (int i = 0; i < 4; ++i)
        m_trailer[i] = static_cast<unsigned char>(Crc >> (8 * i));
    // m_trailerDone persists between calls, so a trailer that went out in part resumes at its next
    // byte.
    while (m_trailerDone < 4) {
        const int32_t sent = library.tcpSend(TcpWrapper, m_trailer + m_trailerDone, 4 - m_trailerDone);
        if (sent <= 0)
            return;
        m_trailerDone += sent;
    }
    // m_closed stops later writeable reports, and tcpDoneHandler uses it to tell a finished send
    // from an interrupted one.
    m_closed = true;
    library.tcpClose(TcpWrapper);
}

void TFileTransferInfo::tcpReadableHandler()
{
    if (IsInitiator || m_closed || m_failed || m_buffer.empty())
        return;
    logTransfer("TFileTransferInfo.tcpReadableHandler");
    KvLibrary &library = m_owner.Library();
    while (BytesDone < FileSize) {
        // Asks for no more than the file's remaining bytes, so trailer bytes never land in the
        // file.
        const int32_t n = static_cast<int32_t>(std::min<int64_t>(kBlockSize, FileSize - BytesDone));
        const int32_t got = library.tcpRecv(TcpWrapper, m_buffer.data(), n);
        if (got > 0) {
            // A write failure terminates the session, and the partial file is removed when it is
            // destroyed.
            if (!platform::writeAll(m_fd, m_buffer.data(), static_cast<size_t>(got))) {
                fail();
                return;
            }
            Crc32Update(m_buffer.data(), static_cast<size_t>(got), Crc);
            BytesDone += got;
        }
        postProgress();
        if (got <= 0)
            return;
    }
    while (m_trailerDone < 4) {
        const int32_t got = library.tcpRecv(TcpWrapper, m_trailer + m_trailerDone, 4 - m_trailerDone);
        if (got <= 0)
            return;
        m_trailerDone += got;
    }
    // Rebuilds the sender's least-significant-first order: the bytes 78 56 34 12 give 0x12345678.
    RemoteCrc = static_cast<uint32_t>(m_trailer[0]) | static_cast<uint32_t>(m_trailer[1]) << 8
                | static_cast<uint32_t>(m_trailer[2]) << 16 | static_cast<uint32_t>(m_trailer[3]) << 24;
    // The sender closes after the trailer: a byte beyond it means the stream is not
    // what was offered.
    unsigned char extra;
    // A one-byte probe after the trailer; any byte that arrives marks the transfer failed.
    if (library.tcpRecv(TcpWrapper, &extra, 1) > 0)
        m_failed = true;
    m_closed = true;
    library.tcpClose(TcpWrapper);
}

void TFileTransferInfo::tcpCloseHandler(int32_t code)
{
    // The receiver took the announced bytes and the trailer; anything the sender sent
    // beyond them means the stream was not what was offered. A sender whose link broke
    // cannot know what arrived.
    if (code != kv_close_normal)
        m_linkBroken = true;
    // Only the receiver fails here; the sender's broken link is judged in tcpDoneHandler.
    if (!IsInitiator && m_linkBroken)
        m_failed = true;
}

void TFileTransferInfo::tcpDoneHandler()
{
    // The receiver asks for the session's end through a posted item, which does nothing once the
    // manager is gone.
    if (!IsInitiator)
        m_owner.Post(std::make_unique<TKV_TcpDoneEventData>(m_link, Session));
    else if (!m_closed || m_linkBroken)
        fail(); // a receiver that vanished says nothing more
}

// Complete means no failure, every announced byte and all four trailer bytes.
bool TFileTransferInfo::complete() const { return !m_failed && BytesDone == FileSize && m_trailerDone == 4; }

void TFileTransferInfo::sessionDestroyedHandler()
{
    std::lock_guard lock(m_fileMutex);
    m_ended = true;
    bool done = complete();
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_tempPath.empty()) {
        // The file is kept only when complete, when the CRCs match, and when both chmod and rename
        // succeed.
        const bool kept = done && Crc == RemoteCrc && ::chmod(m_tempPath.c_str(), 0644) == 0
                          && ::rename(m_tempPath.c_str(), FilePath.c_str()) == 0;
        if (!kept) {
            ::unlink(m_tempPath.c_str());
            done = done && Crc != RemoteCrc; // a file that could not be put in place is not done
        }
        m_tempPath.clear();
    }
    // The item chooses between cancelled, done and CRC-failed from these three values.
    m_owner.Post(std::make_unique<TKV_SessionDestroyedEventData>(m_link, Id, done, Crc, RemoteCrc));
}

TKV_SessionInitiatedEventData::TKV_SessionInitiatedEventData(std::weak_ptr<TransferLink> link, int32_t id,
                                                             int32_t peerUid, std::string remoteUser,
                                                             std::string fileName)
    : m_link(std::move(link)), m_id(id), m_peerUid(peerUid), m_remoteUser(std::move(remoteUser)),
      m_fileName(std::move(fileName))
{}

void TKV_SessionInitiatedEventData::Handle()
{
    const auto link = m_link.lock();
    // Items may run after the manager cleared the link; they then do nothing.
    if (!link || !link->host || !link->kelvarin)
        return;
    // An offer that ended on its way here (with the session it came in, say) asks nothing.
    const auto offer = std::dynamic_pointer_cast<TFileTransferInfo>(link->kelvarin->FindSessionInfo(m_id));
    // An id that is gone, is not a file transfer, or was already answered shows no question.
    if (!offer || !offer->IsWaitingForAnswer())
        return;
    // The name the peer sent passes through OfferedFileName before it is shown.
    link->host->ShowAcceptFile(m_id, m_peerUid, m_remoteUser, OfferedFileName(m_fileName));
}

TKV_SessionDestroyedEventData::TKV_SessionDestroyedEventData(std::weak_ptr<TransferLink> link, int32_t id,
                                                             bool complete, uint32_t crc, uint32_t remoteCrc)
    : m_link(std::move(link)), m_id(id), m_complete(complete), m_crc(crc), m_remoteCrc(remoteCrc)
{}

void TKV_SessionDestroyedEventData::Handle()
{
    const auto link = m_link.lock();
    if (!link || !link->host)
        return;
    // Incomplete means cancelled. A complete transfer with equal CRCs is done; otherwise both
    // values are shown.
    if (!m_complete)
        link->host->SetTransferCancelled(m_id);
    else if (m_crc == m_remoteCrc)
        link->host->SetTransferDone(m_id);
    else
        link->host->SetTransferCrcFailed(m_id, m_crc, m_remoteCrc);
}

void TKV_TcpOpenEventData::Handle()
{
    if (const auto link = m_link.lock(); link && link->host)
        link->host->ShowFileTransfersTab();
}

void TKV_TcpProgressEventData::Handle()
{
    if (const auto link = m_link.lock(); link && link->host)
        link->host->SetTransferProgress(m_id, m_bytes);
}

void TKV_TcpDoneEventData::Handle()
{
    if (const auto link = m_link.lock(); link && link->kelvarin)
        link->kelvarin->Library().sessionTerminate(m_session);
}

TObjFileTransfers::TObjFileTransfers(std::unique_ptr<KvLibrary> library, QObject *receiver, FileTransferHost &host,
                                     const std::string &uid, const std::string &stunAddress, uint16_t stunPort)
    : m_link(std::make_shared<TransferLink>()), m_kelvarin(std::make_unique<TKelvarin>(std::move(library), receiver))
{
    m_link->host = &host;
    m_link->kelvarin = m_kelvarin.get();
    TKelvarin::SessionKind kind;
    // Returning nullptr refuses the offer. The same mutex as direct offers guards the count of
    // waiting ones.
    kind.make = [this](int32_t id, const kv_description &description) -> std::shared_ptr<TSessionInfo> {
        // A negative size is no offer of a file.
        if (kv_description_get_int3(&description) < 0)
            return nullptr;
        std::lock_guard lock(m_directMutex);
        // The description's second integer field is passed as the offering user's uid.
        if (!admitsOffer(kv_description_get_int2(&description))) {
            logTransfer("TObjFileTransfers", "Offer rejected: too many waiting for an answer");
            return nullptr;
        }
        return std::make_shared<TFileTransferInfo>(*m_kelvarin, m_link, id, description);
    };
    kind.readFields = &TFileTransferInfo::ReadFields;
    m_kelvarin->SetSessionKind(ClientMessageType::kPeerTransfer, std::move(kind));
    // The library is initialised with the uid before it is started with the STUN server.
    m_kelvarin->Library().init(uid);
    m_kelvarin->Library().start(stunAddress, stunPort);
}

TObjFileTransfers::~TObjFileTransfers()
{
    // The handlers reach this manager's session kind until the library has stopped.
    m_kelvarin->Stop();
    // Items still queued after this find both pointers null and return.
    m_link->host = nullptr;
    m_link->kelvarin = nullptr;
    m_kelvarin.reset();
}

// Direct offers count against the same limits as waiting session offers; each admitted one must be
// released through DirectOfferAnswered.
bool TObjFileTransfers::AdmitDirectOffer(int32_t uid)
{
    std::lock_guard lock(m_directMutex);
    if (!admitsOffer(uid))
        return false;
    m_directWaiting.push_back(uid);
    return true;
}

void TObjFileTransfers::DirectOfferAnswered(int32_t uid)
{
    std::lock_guard lock(m_directMutex);
    // Removes a single entry, so two offers from one user need two calls.
    if (const auto it = std::find(m_directWaiting.begin(), m_directWaiting.end(), uid); it != m_directWaiting.end())
        m_directWaiting.erase(it);
}

bool TObjFileTransfers::admitsOffer(int32_t uid) const
{
    size_t fromUser = static_cast<size_t>(std::count(m_directWaiting.begin(), m_directWaiting.end(), uid));
    size_t all = m_directWaiting.size();
    m_kelvarin->ForEachSession([&](const TSessionInfo &session) {
        const auto *transfer = dynamic_cast<const TFileTransferInfo *>(&session);
        if (!transfer || !transfer->IsWaitingForAnswer())
            return;
        ++all;
        if (transfer->PeerUid == uid)
            ++fromUser;
    });
    // Both counts must stay under their limits. A user who already has kMaxWaitingOffersPerUser
    // offers waiting is refused even when the total is lower.
    return fromUser < kMaxWaitingOffersPerUser && all < kMaxWaitingOffers;
}

bool TObjFileTransfers::SendFile(const std::string &alias, int32_t addresseeId, const std::string &path,
                                 const std::string &addresseeName, std::string *error)
{
    // The name is checked before the file is opened, so a non-UTF-8 name never reaches the
    // library.
    if (!platform::isUtf8(transferBaseName(path))) {
        if (error)
            *error = "The file name is not valid UTF-8; rename the file to send it.";
        return false;
    }
    auto info = std::make_shared<TFileTransferInfo>(*m_kelvarin, m_link, m_kelvarin->NextTransferId());
    std::string failure;
    // On failure the record is dropped, and its destructor closes any descriptor it opened.
    if (!info->openForSending(path, failure)) {
        if (error)
            *error = failure;
        return false;
    }
    KvLibrary &library = m_kelvarin->Library();
    info->Session = library.createSession("FileTransfer", alias);
    info->SessionId = library.sessionId(info->Session);
    info->Initiator = library.sessionInitiator(info->Session);
    info->FileName = transferBaseName(path);
    info->PeerUid = addresseeId;
    info->RemoteUser = addresseeName;
    info->FilePath = path;
    // The row and the session record exist before sessionInitiate, so the handlers that follow can
    // find both.
    m_link->host->AddTransferRow(addresseeName, path, info->Id, false, info->FileSize);
    m_kelvarin->AddSessionInfo(info);
    library.sessionInitiate(info->Session, addresseeName, info->MakeDescription());
    return true;
}

void TObjFileTransfers::CancelTransfer(int32_t transId)
{
    if (const auto info = m_kelvarin->FindSessionInfo(transId))
        m_kelvarin->Library().sessionTerminate(info->Session);
}

void TObjFileTransfers::OpenTransferFile(int32_t, const std::string &fileName)
{
    struct stat info {};
    // Any execute bit, or a ".desktop" suffix in any case such as "a.DESKTOP", opens the
    // containing folder instead of the file.
    const bool runnable = ::stat(fileName.c_str(), &info) == 0 && (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH));
    const bool desktopEntry =
        fileName.size() >= 8 && ::strcasecmp(fileName.c_str() + fileName.size() - 8, ".desktop") == 0;
    m_link->host->OpenPath(runnable || desktopEntry ? transferFolderOf(fileName) : fileName);
}

void TObjFileTransfers::RemoveTransfer(int32_t transId) { m_link->host->RemoveTransferRow(transId); }

void TObjFileTransfers::AcceptFile(int32_t transId, const std::string &path)
{
    // Unknown ids, and ids of sessions that are not file transfers, are ignored.
    if (auto info = std::dynamic_pointer_cast<TFileTransferInfo>(m_kelvarin->FindSessionInfo(transId)))
        info->OnAccept(path);
}

void TObjFileTransfers::RejectFile(int32_t transId)
{
    if (auto info = std::dynamic_pointer_cast<TFileTransferInfo>(m_kelvarin->FindSessionInfo(transId)))
        info->Reject();
}

std::vector<std::shared_ptr<TFileTransferInfo>> TObjFileTransfers::waitingOffers() const
{
    // Ids are collected during the walk and looked up again afterwards, so Reject and Discard run
    // only after it ends. A session that disappears in between is skipped.
    std::vector<int32_t> ids;
    m_kelvarin->ForEachSession([&](const TSessionInfo &session) {
        const auto *transfer = dynamic_cast<const TFileTransferInfo *>(&session);
        if (transfer && transfer->IsWaitingForAnswer())
            ids.push_back(transfer->Id);
    });
    std::vector<std::shared_ptr<TFileTransferInfo>> offers;
    for (const int32_t id : ids)
        if (auto info = std::dynamic_pointer_cast<TFileTransferInfo>(m_kelvarin->FindSessionInfo(id)))
            offers.push_back(std::move(info));
    return offers;
}

size_t TObjFileTransfers::RejectWaitingOffers()
{
    const auto offers = waitingOffers();
    for (const auto &offer : offers)
        offer->Reject();
    // The count is the number of offers that were waiting when they were listed.
    return offers.size();
}

size_t TObjFileTransfers::DiscardWaitingOffers()
{
    const auto offers = waitingOffers();
    for (const auto &offer : offers)
        offer->Discard();
    return offers.size();
}
