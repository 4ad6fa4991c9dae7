// Fuzz target: the peer-to-peer signalling relay. An input is a sequence of lines for one
// transfer manager over a real kelvarin instance: TRANS 150 messages as the router hands
// them over (offers, accepts, rejects, terminates, responses, candidates), and steps of
// the user and of the program between them: "A<n>" accepts offer n, "R<n>" rejects it,
// "C<n>" cancels transfer n, "P" runs what the library handed to the main thread, "X"
// stops the library as when the window goes, "N" goes on with a manager that has no
// library. Nothing may crash or hang, and the manager ends cleanly after any sequence.
#include "contacts/transfer/ObjFileTransfers.h"
#include "core/protocol/ObjEvent.h"
#include "core/protocol/TransSender.h"
#include "core/runtime/ThreadEventData.h"

#include <QCoreApplication>

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include <unistd.h>

namespace {

constexpr size_t kMaxLines = 64;

class QuietHost : public FileTransferHost {
public:
    void ShowAcceptFile(int32_t, int32_t, const std::string &, const std::string &) override {}
    void ShowFileTransfersTab() override {}
    void AddTransferRow(const std::string &, const std::string &, int32_t, bool, int64_t) override {}
    void SetTransferProgress(int32_t, int64_t) override {}
    void SetTransferDone(int32_t) override {}
    void SetTransferCrcFailed(int32_t, uint32_t, uint32_t) override {}
    void SetTransferCancelled(int32_t) override {}
    void RemoveTransferRow(int32_t) override {}
    void ShowReceiveFailed(const std::string &, const std::string &) override {}
    void OpenPath(const std::string &) override {}
};

class DroppingSender : public TransSender {
public:
    void SendTrans(const std::string &) override {}
    int32_t NewTransId() override { return 0; }
};

const std::string &receiveFolder()
{
    static const std::string folder = [] {
        char name[] = "/tmp/zelvo-peer-fuzz-XXXXXX";
        const char *made = ::mkdtemp(name);
        if (!made)
            return std::string("/tmp");
        std::atexit([] { ::rmdir(receiveFolder().c_str()); }); // the transfers leave nothing in it
        return std::string(made);
    }();
    return folder;
}

int32_t numberAfter(std::string_view line)
{
    int32_t n = 0;
    std::from_chars(line.data() + 1, line.data() + line.size(), n);
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "peer-signalling-fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    // The accepting side listens on 127.0.0.1 only.
    static const int loopback = ::setenv("KELVARIN_LOOPBACK_ONLY", "1", 1);
    (void)loopback;

    ThreadEventReceiver receiver;
    QuietHost host;
    DroppingSender comm;
    auto transfers = std::make_unique<TObjFileTransfers>(MakeKelvarinLibrary(), &receiver, host, "-1", "", 0);
    transfers->Kelvarin().SetSignallingComm(&comm);

    std::string_view input(reinterpret_cast<const char *>(data), size);
    for (size_t lines = 0; !input.empty() && lines < kMaxLines; ++lines) {
        const size_t end = input.find('\n');
        const std::string_view line = input.substr(0, end);
        input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
        if (line.empty())
            continue;
        switch (line[0]) {
        case '<': {
            TObjEvent event(70);
            event.LoadXml(std::string(line));
            transfers->Kelvarin().KV_HandleCommEvent(event);
            break;
        }
        case 'A': transfers->AcceptFile(numberAfter(line), receiveFolder() + "/received"); break;
        case 'R': transfers->RejectFile(numberAfter(line)); break;
        case 'C': transfers->CancelTransfer(numberAfter(line)); break;
        case 'P': QCoreApplication::sendPostedEvents(&receiver, 0); break;
        case 'X': transfers->Kelvarin().Stop(); break;
        case 'N':
            transfers = std::make_unique<TObjFileTransfers>(nullptr, &receiver, host, "-1", "", 0);
            transfers->Kelvarin().SetSignallingComm(&comm);
            break;
        default: break;
        }
    }
    transfers.reset();
    // What was handed over meanwhile finds its manager gone and does nothing.
    QCoreApplication::sendPostedEvents(&receiver, 0);
    return 0;
}
