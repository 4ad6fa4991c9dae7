// Opening a chat window's history: the last lines of a file of 100,000 lines against the
// same of a file of 100 lines ("HistoryLoad100k/Ours" against "HistoryLoad100k/Lines100"),
// so the ratio shows whether the load grows with the file or only with what is shown.
#include "contacts/chat/ObjConvLines.h"
#include "platform/FileIo.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include <unistd.h>

namespace {

// A history file of that many lines in a folder of its own, removed afterwards.
class HistoryFile {
public:
    explicit HistoryFile(int lines)
    {
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zelvo-bench-history-XXXXXX";
        if (::mkdtemp(pattern.data()))
            m_folder = pattern;
        std::string data;
        for (int i = 0; i < lines; ++i)
            data += TObjConvLines::FormatHistoryLine(46369.0 + i / 1440.0, i % 2 ? "bob" : "ann",
                                                     "<b>line</b> &amp; <i>number</i> " + std::to_string(i))
                    + "\r\n";
        platform::writeFileAtomically(path(), data);
    }
    ~HistoryFile()
    {
        ::unlink(path().c_str());
        ::rmdir(m_folder.c_str());
    }
    HistoryFile(const HistoryFile &) = delete;
    HistoryFile &operator=(const HistoryFile &) = delete;
    std::string path() const { return m_folder + "/42.hist"; }

private:
    std::string m_folder;
};

void loadHistory(benchmark::State &state, int lines)
{
    const HistoryFile file(lines);
    for (auto _ : state) {
        TObjConvLines conversation;
        conversation.LoadHistory(file.path());
        benchmark::DoNotOptimize(conversation.LineCount());
    }
}

void HistoryLoad100k_Ours(benchmark::State &state) { loadHistory(state, 100000); }
void HistoryLoad100k_Lines100(benchmark::State &state) { loadHistory(state, 100); }

} // namespace

BENCHMARK(HistoryLoad100k_Ours)->Name("HistoryLoad100k/Ours");
BENCHMARK(HistoryLoad100k_Lines100)->Name("HistoryLoad100k/Lines100");
