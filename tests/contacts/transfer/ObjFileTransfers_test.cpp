// The transfer record's data loops over the fake library: blocks, partial sends, the
// trailer, the temporary file and the rows' end states.

#include "contacts/transfer/ObjFileTransfers.h"
#include "core/protocol/ObjEventTag.h"
#include "tests/contacts/transfer/TransferFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

namespace {

class PeerTransfer : public TransferFixture {
protected:
    // Sends path as transfer 1 over session 1 (wrapper 201) up to the end of the data.
    void sendThrough(const std::string &path)
    {
        ASSERT_TRUE(transfers->SendFile("alice", 5, path, "bob"));
        fake->handlers.sessionAccept(1);
        ASSERT_TRUE(called("wrapper 101 20480 -1"));
        fake->handlers.tcpOpen(201);
    }
    void endSession(kv_handle session)
    {
        fake->handlers.sessionTerminate(session);
        fake->handlers.sessionDestroyed(session);
        pump();
    }
    // An offer of size bytes named name, accepted into path; returns the session.
    kv_handle acceptOffer(int32_t size, const std::string &path, const std::string &name = "in.bin")
    {
        const kv_handle session = fake->addOffer(7, size, name);
        fake->handlers.sessionInitiated(session);
        pump();
        transfers->AcceptFile(1, path);
        fake->handlers.sessionAccept(session);
        fake->handlers.tcpOpen(200 + session);
        return session;
    }
    // What is left in the folder besides the files named.
    size_t filesIn(const std::string &folder)
    {
        size_t n = 0;
        for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator(folder))
            ++n;
        return n;
    }
};

TEST_F(PeerTransfer, AbcGoesOutWithItsTrailerAndEndsDone)
{
    sendThrough(writeFile("abc.txt", "abc"));
    EXPECT_EQ(fake->sent, std::string("abc\xD0\x98\x65\xCA", 7));
    EXPECT_TRUE(called("close 201"));
    pump();
    EXPECT_EQ(host.progress[1], 3);
    endSession(1);
    EXPECT_EQ(host.log.back(), "done 1");
}

TEST_F(PeerTransfer, EmptyFileEndsDoneOnBothSides)
{
    sendThrough(writeFile("empty.txt", ""));
    EXPECT_EQ(fake->sent, std::string(4, '\0'));
    endSession(1);
    EXPECT_EQ(host.log.back(), "done 1");

    host.log.clear();
    auto other = std::make_unique<FakeKvLibrary>();
    FakeKvLibrary *receiving = other.get();
    TObjFileTransfers receiver2(std::move(other), &receiver, host, "-1", "", 0);
    const kv_handle session = receiving->addOffer(7, 0, "e.txt");
    receiving->handlers.sessionInitiated(session);
    pump();
    EXPECT_EQ(host.log.back(), "accept? 1 7 peer e.txt");
    const std::string target = m_home.path() + "e.txt";
    receiver2.AcceptFile(1, target);
    receiving->handlers.sessionAccept(session);
    receiving->incoming = std::string(4, '\0');
    receiving->handlers.tcpOpen(200 + session);
    receiving->handlers.tcpReadable(200 + session);
    receiving->handlers.tcpDone(200 + session);
    pump();
    EXPECT_EQ(receiving->calls.back(), "terminate " + std::to_string(session));
    receiving->handlers.sessionTerminate(session);
    receiving->handlers.sessionDestroyed(session);
    pump();
    EXPECT_EQ(host.log.back(), "done 1");
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

// The name a peer gives itself is shown by its start, as every peer's name is; the session
// keeps the whole of it, which is how the peer knows it.
TEST_F(PeerTransfer, APeersNameOfMegabytesIsShownByItsStart)
{
    const std::string huge(size_t(2) << 20, 'n');
    const kv_handle session = fake->addOffer(7, 3, "in.bin", huge);
    fake->handlers.sessionInitiated(session);
    pump();
    EXPECT_EQ(host.log.back(), "accept? 1 7 " + huge.substr(0, kMaxNameBytes) + " in.bin");
    transfers->AcceptFile(1, m_home.path() + "in.bin");
    fake->handlers.sessionAccept(session);
    const std::string accepted = "accept " + std::to_string(session) + " ";
    EXPECT_TRUE(std::any_of(fake->calls.begin(), fake->calls.end(),
                            [&](const std::string &call) { return call.rfind(accepted, 0) == 0; }));
}

TEST_F(PeerTransfer, BlocksAreReadOnceEvenWhenASendTakesNothing)
{
    struct Case {
        int64_t size;
        std::deque<int32_t> script; // what each send takes (-1: nothing)
        int resumes;                // writeable reports after the open
        int reads;
    };
    const Case cases[] = {
        {1048576, {}, 0, 1},
        {1048577, {}, 0, 2},
        {1048577, {1048576, -1}, 1, 2},        // nothing taken at the block boundary
        {1048577, {1000, -1, 5000, -1}, 2, 2}, // parts of a block, then the rest
        {10, {10, 2, -1, 1, -1, 1}, 2, 1},     // the trailer in pieces
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(n);
        std::string data(static_cast<size_t>(c.size), '\0');
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<char>(i * 7 + 3);
        const std::string path = writeFile("f" + std::to_string(n++), data);

        auto library = std::make_unique<FakeKvLibrary>();
        FakeKvLibrary *f = library.get();
        TObjFileTransfers sender(std::move(library), &receiver, host, "-1", "", 0);
        f->sendScript = c.script;
        ASSERT_TRUE(sender.SendFile("alice", 5, path, "bob"));
        f->handlers.sessionAccept(1);
        f->handlers.tcpOpen(201);
        for (int i = 0; i < c.resumes; ++i)
            f->handlers.tcpWriteable(201);
        const auto info = std::dynamic_pointer_cast<TFileTransferInfo>(sender.Kelvarin().FindSessionInfo(1));
        ASSERT_TRUE(info);
        EXPECT_EQ(info->BlockReads, c.reads);
        ASSERT_EQ(f->sent.size(), data.size() + 4);
        EXPECT_TRUE(f->sent.compare(0, data.size(), data) == 0);
        uint32_t trailer = 0;
        for (int i = 3; i >= 0; --i)
            trailer = trailer << 8 | static_cast<unsigned char>(f->sent[data.size() + static_cast<size_t>(i)]);
        EXPECT_EQ(trailer, info->Crc);
        EXPECT_EQ(f->calls.back(), "close 201");
        pump();
    }
}

TEST_F(PeerTransfer, TheTrailerDecidesWhetherTheFileIsKept)
{
    struct Case {
        std::string trailer;
        std::string row;
        bool kept;
        int32_t closeCode = kv_close_normal;
    };
    const Case cases[] = {
        {std::string("\xD0\x98\x65\xCA", 4), "done 1", true},
        {std::string("\xD0\x98\x65\xCB", 4), "crc-failed 1", false},
        {std::string("\xD0\x98\x65\xCA!", 5), "cancelled 1", false},                // more than was offered, at once
        {std::string("\xD0\x98\x65\xCA", 4), "cancelled 1", false, kv_close_error}, // more, after the close
        {std::string("\xD0\x98", 2), "cancelled 1", false},                         // ended early
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        const std::string folder = m_home.path() + "in" + std::to_string(&c - cases) + "/";
        std::filesystem::create_directory(folder);
        auto library = std::make_unique<FakeKvLibrary>();
        FakeKvLibrary *f = library.get();
        host.log.clear();
        TObjFileTransfers receiving(std::move(library), &receiver, host, "-1", "", 0);
        const kv_handle session = f->addOffer(7, 3, "abc.txt");
        f->handlers.sessionInitiated(session);
        pump();
        receiving.AcceptFile(1, folder + "abc.txt");
        EXPECT_EQ(filesIn(folder), 1u) << "the temporary file is made on accept";
        f->handlers.sessionAccept(session);
        f->handlers.tcpOpen(200 + session);
        // The data and the trailer arrive split: 2 bytes, then the rest a byte at a time.
        f->incoming = "abc" + c.trailer;
        f->recvScript = {2, 0, 1, 1, 1, 0};
        f->handlers.tcpReadable(200 + session);
        f->handlers.tcpReadable(200 + session);
        f->handlers.tcpReadable(200 + session);
        f->handlers.tcpClose(200 + session, c.closeCode);
        f->handlers.tcpDone(200 + session);
        pump();
        f->handlers.sessionTerminate(session);
        f->handlers.sessionDestroyed(session);
        pump();
        EXPECT_EQ(host.log.back(), c.row);
        EXPECT_EQ(readFile(folder + "abc.txt"), c.kept ? "abc" : "");
        EXPECT_EQ(filesIn(folder), c.kept ? 1u : 0u) << "no temporary file is left";
    }
}

TEST_F(PeerTransfer, RejectedOrRefusedOffersEndWithoutFiles)
{
    // The receiver rejects: the sender's row ends cancelled.
    ASSERT_TRUE(transfers->SendFile("alice", 5, writeFile("abc.txt", "abc"), "bob"));
    EXPECT_EQ(host.log.back(), "row 1 bob " + m_home.path() + "abc.txt out 3");
    endSession(1);
    EXPECT_EQ(host.log.back(), "cancelled 1");

    // An offer with a negative size is rejected before anyone is asked.
    const kv_handle negative = fake->addOffer(7, -1, "neg.txt");
    fake->handlers.sessionInitiated(negative);
    pump();
    EXPECT_EQ(fake->calls.back(), "reject " + std::to_string(negative));
    EXPECT_EQ(host.log.back(), "cancelled 1");

    // A file the receiver cannot create: the box, then the offer is rejected.
    const kv_handle session = fake->addOffer(7, 3, "abc.txt");
    fake->handlers.sessionInitiated(session);
    pump();
    transfers->AcceptFile(3, m_home.path() + "missing/abc.txt"); // id 2 went to the refused offer
    EXPECT_EQ(host.log.back(), "receive failed " + m_home.path() + "missing/abc.txt");
    EXPECT_EQ(fake->calls.back(), "reject " + std::to_string(session));

    // Files of 2^31 bytes or more are not offered.
    const std::string big = m_home.path() + "big.bin";
    std::ofstream(big).close();
    ASSERT_EQ(::truncate(big.c_str(), int64_t(1) << 31), 0);
    std::string error;
    fake->calls.clear();
    EXPECT_FALSE(transfers->SendFile("alice", 5, big, "bob", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(fake->calls.empty());
    EXPECT_FALSE(transfers->SendFile("alice", 5, m_home.path() + "none", "bob"));
    // Only regular files: opening a FIFO to read would wait for a writer.
    const std::string fifo = m_home.path() + "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(transfers->SendFile("alice", 5, fifo, "bob"));
    EXPECT_TRUE(fake->calls.empty());
}

TEST_F(PeerTransfer, OffersWaitingForAnAnswerAreCappedPerUserAndOverall)
{
    auto offer = [&](int32_t uid) {
        const kv_handle session = fake->addOffer(uid, 3, "abc.txt");
        fake->handlers.sessionInitiated(session);
        pump();
        return session;
    };
    auto rejected = [&](kv_handle session) { return called("reject " + std::to_string(session)); };

    std::vector<kv_handle> fromSeven;
    for (int i = 0; i < 4; ++i)
        fromSeven.push_back(offer(7));
    EXPECT_FALSE(rejected(fromSeven[2]));
    EXPECT_TRUE(rejected(fromSeven[3])) << "a fourth offer from one user";
    for (int32_t uid = 8; uid < 15; ++uid)
        EXPECT_FALSE(rejected(offer(uid)));
    EXPECT_TRUE(rejected(offer(15))) << "an eleventh offer overall";

    // Answered offers no longer wait: the user declined one and took another.
    transfers->RejectFile(1);
    transfers->AcceptFile(2, m_home.path() + "two.txt");
    EXPECT_FALSE(rejected(offer(7)));
    EXPECT_FALSE(rejected(offer(16)));
    EXPECT_TRUE(rejected(offer(17)));
}

TEST_F(PeerTransfer, AnAnswerToAnOfferThatEndedMeanwhileDoesNothing)
{
    const kv_handle session = fake->addOffer(7, 3, "abc.txt");
    fake->handlers.sessionInitiated(session);
    pump();
    const auto info = record(1);
    ASSERT_TRUE(info);
    // The sender gave up while the dialog was open.
    fake->handlers.sessionTerminate(session);
    fake->handlers.sessionDestroyed(session);
    fake->calls.clear();
    const std::string folder = m_home.path() + "in/";
    std::filesystem::create_directory(folder);
    info->OnAccept(folder + "abc.txt");
    info->Reject();
    EXPECT_TRUE(fake->calls.empty());
    EXPECT_EQ(filesIn(folder), 0u);
}

TEST_F(PeerTransfer, CancelAndOpen)
{
    ASSERT_TRUE(transfers->SendFile("alice", 5, writeFile("abc.txt", "abc"), "bob"));
    transfers->CancelTransfer(1);
    EXPECT_EQ(fake->calls.back(), "terminate 1");
    endSession(1);
    fake->calls.clear();
    transfers->CancelTransfer(1); // already ended
    EXPECT_TRUE(fake->calls.empty());

    const std::string program = writeFile("run.sh", "#!/bin/sh\n");
    ::chmod(program.c_str(), 0755);
    const std::string folder = m_home.path().substr(0, m_home.path().size() - 1);
    const std::pair<std::string, std::string> opens[] = {
        {writeFile("doc.txt", "x"), m_home.path() + "doc.txt"},
        {program, folder},
        {writeFile("app.desktop", "[Desktop Entry]\n"), folder},
        {writeFile("App.DESKTOP", "[Desktop Entry]\n"), folder},
    };
    for (const auto &[file, opened] : opens) {
        transfers->OpenTransferFile(1, file);
        EXPECT_EQ(host.log.back(), "open " + opened);
    }
}

} // namespace
