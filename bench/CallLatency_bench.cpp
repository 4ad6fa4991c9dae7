// A whole call on fake devices that keep real time: capture, the A-law encoder, the
// media link, the scripted media server echoing on loopback, the decoder and playback.
//
// CallLatency: every tenth 40 ms capture chunk is marked (loud, the others silent) and
// followed to the wire (the server's arrival time) and out of the speaker. Counters, in
// ms on the steady clock: capture-to-wire (start of the chunk's capture to its arrival at
// the server), wire-to-playback (arrival to the end of its playing) and their sum, next to
// the floor of two chunks (one to capture, one to play) measured on the same clock.
//
// CallMemory: resident memory after 100 calls against after the first one.
#include "voice/net/IpStream.h"

#include "platform/audio/FakeAudio.h"
#include "voice/base/G711.h"
#include "voice/pipes/WaveComponents.h"

#include "tests/support/ManualScheduler.h"
#include "tests/support/ScriptedMediaServer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using BenchClock = std::chrono::steady_clock;

constexpr uint32_t kCallRate = 8000;
constexpr int kMarkEvery = 10;        // chunks between two marks: far more than one round trip
constexpr int16_t kMarkLevel = 12000; // the marked chunk alternates +-this
constexpr int kLoudLevel = 4000;      // what counts as a marked sample after the codec
constexpr int kMarkedChunks = 20;     // marks measured in one run

double msBetween(BenchClock::time_point from, BenchClock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// FakeAudio on the real clock, with both directions watched: capture chunks are
// overwritten with silence or, when marking is on, every tenth with the mark; playback
// chunks are searched for the mark as they finish playing.
class MarkingAudio : public WaveBackend {
public:
    struct CaptureChunk {
        BenchClock::time_point done;
        bool marked;
    };
    struct PlayedMark {
        BenchClock::time_point lastLoudSample;
    };

    std::string name() const override { return "marking"; }
    int deviceCount(WaveDirection direction) override { return m_fake->deviceCount(direction); }
    bool deviceOpens(WaveDirection direction, int deviceId) override
    {
        return m_fake->deviceOpens(direction, deviceId);
    }
    int open(WaveDirection direction, int deviceId, const WavePcmSpec &pcmFormat, WaveCallback callback,
             std::unique_ptr<WaveStream> &stream) override
    {
        const WavePcmSpec pcm = pcmFormat;
        auto watched = [this, direction, pcm, callback](WaveNotice notice, WaveBufferHeader *header) {
            if (notice == WaveNotice::Done && header && pcm.bits == 16 && pcm.channels == 1) {
                if (direction == WaveDirection::Capture)
                    markCaptured(*header);
                else
                    searchPlayed(*header, pcm.rate);
            }
            if (callback)
                callback(notice, header);
        };
        return m_fake->open(direction, deviceId, pcmFormat, watched, stream);
    }

    void setMarking(bool on) { m_marking.store(on); }
    std::vector<CaptureChunk> captured()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_captured;
    }
    std::vector<PlayedMark> played()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_played;
    }

private:
    void markCaptured(WaveBufferHeader &header)
    {
        const auto now = BenchClock::now();
        const uint32_t samples = header.bytesRecorded / 2;
        bool marked = false;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (m_marking.load()) {
                marked = m_markCountdown == 0;
                m_markCountdown = marked ? kMarkEvery - 1 : m_markCountdown - 1;
            }
            m_captured.push_back({now, marked});
        }
        for (uint32_t i = 0; i < samples; ++i) {
            const int16_t v = marked ? static_cast<int16_t>(i % 2 ? -kMarkLevel : kMarkLevel) : 0;
            std::memcpy(header.data + 2 * i, &v, 2);
        }
    }

    void searchPlayed(const WaveBufferHeader &header, uint32_t rate)
    {
        const auto now = BenchClock::now();
        const uint32_t samples = header.bufferLength / 2;
        for (uint32_t i = samples; i-- > 0;) {
            int16_t v;
            std::memcpy(&v, header.data + 2 * i, 2);
            if (std::abs(int(v)) >= kLoudLevel) {
                // The stream returns a header once its audio has played: the last loud
                // sample sounded as long before as the samples after it last.
                const auto after = std::chrono::microseconds(uint64_t(samples - 1 - i) * 1000000 / rate);
                std::lock_guard<std::mutex> guard(m_lock);
                m_played.push_back({now - after});
                return;
            }
        }
    }

    std::shared_ptr<FakeAudio> m_fake = std::make_shared<FakeAudio>(FakeAudio::Options{.realClock = true});
    std::atomic<bool> m_marking{false};
    std::mutex m_lock;
    int m_markCountdown = 0;
    std::vector<CaptureChunk> m_captured;
    std::vector<PlayedMark> m_played;
};

void setUpCallCodec(TunavclWaveCodecDevice &codec, bool encoder)
{
    codec.setInputIsPcm(encoder);
    codec.setFormatTag(6); // A-law
    codec.setPcm_samplesPerSec(kCallRate);
    codec.setPcm_bitsPerSample(16);
    codec.setPcm_numChannels(1);
}

// One call's chain and the server it talks to, opened as the program opens a call.
class BenchCall {
public:
    BenchCall(std::shared_ptr<WaveBackend> audio, std::shared_ptr<unaVcIdeSocks> pool)
        : m_server(ScriptedMediaServer::Udp), m_capture(nullptr, audio), m_link(&m_scheduler, std::move(pool)),
          m_playback(nullptr, audio)
    {
        m_server.setAnswerCallerId(true);
        m_server.setFormatReply(6, 255, {2, 0, 0});
        m_server.setEchoAudio(true);
        m_capture.setPcm_samplesPerSec(kCallRate);
        m_capture.setPcm_numChannels(1);
        setUpCallCodec(m_encoder, true);
        m_link.setHost("127.0.0.1");
        m_link.setPort(m_server.portText());
        m_link.setProto(unapt_UDP);
        m_link.CallID = 1234;
        m_link.CallKEY = 5678;
        m_link.SendRPData = true;
        m_link.setOnPacketEvent([this](unavclInOutPipe *, uint32_t, const unavclReceivedPacket &packet) {
            if (packet.header.command == cmd_inOutIPPacket_audio)
                ++m_audioBack;
        });
        setUpCallCodec(m_decoder, false);
        m_playback.setPcm_samplesPerSec(kCallRate);
        m_playback.setPcm_numChannels(1);
    }

    ~BenchCall()
    {
        m_capture.Close();
        m_link.Close(1000);
    }

    // Opens the chain and waits until the server has taken the format; an error text
    // when it does not come that far.
    std::optional<std::string> open()
    {
        if (!m_capture.AddConsumer(&m_encoder) || !m_encoder.AddConsumer(&m_link) || !m_link.AddConsumer(&m_decoder)
            || !m_decoder.AddConsumer(&m_playback))
            return "the chain does not link up";
        if (!m_capture.Open() || !m_link.active() || !m_playback.active())
            return "the chain does not open";
        if (!pumpUntil(std::chrono::seconds(10),
                       [&] { return m_link.callerIdAcknowledged() && m_link.helloTimerActive(); }))
            return "no caller id answer";
        m_scheduler.advance(400); // the first hello goes out at once instead of after its interval
        if (!pumpUntil(std::chrono::seconds(10), [&] { return m_link.formatAcknowledged(); }))
            return "no format answer";
        return std::nullopt;
    }

    // Runs the owner's side (posted calls, timers on the real clock) until pred holds.
    template <typename Pred>
    bool pumpUntil(BenchClock::duration limit, Pred pred)
    {
        const auto deadline = BenchClock::now() + limit;
        auto last = BenchClock::now();
        while (!pred()) {
            const auto now = BenchClock::now();
            if (now > deadline)
                return false;
            m_scheduler.runPosted();
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count();
            if (ms > 0) {
                m_scheduler.advance(ms);
                last += std::chrono::milliseconds(ms);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    size_t audioBack() const { return m_audioBack.load(); }
    ScriptedMediaServer &server() { return m_server; }
    // Times playback ran dry since it opened.
    uint64_t underruns() const { return m_playback.waveOut() ? m_playback.waveOut()->underruns() : 0; }

private:
    ManualScheduler m_scheduler;
    ScriptedMediaServer m_server;
    TunavclWaveInDevice m_capture;
    TunavclWaveCodecDevice m_encoder;
    TunavclIPOutStream m_link;
    TunavclWaveCodecDevice m_decoder;
    TunavclWaveOutDevice m_playback;
    std::atomic<size_t> m_audioBack{0};
};

bool loudALaw(const std::vector<uint8_t> &payload)
{
    return std::any_of(payload.begin(), payload.end(),
                       [](uint8_t code) { return std::abs(int(g711::aLawToLinear(code))) >= kLoudLevel; });
}

void CallLatency(benchmark::State &state)
{
    for (auto _ : state) {
        auto audio = std::make_shared<MarkingAudio>();
        BenchCall call(audio, std::make_shared<unaVcIdeSocks>());
        if (const auto error = call.open()) {
            state.SkipWithError(error->c_str());
            return;
        }
        // Let the devices settle into their pace before the first mark.
        call.pumpUntil(std::chrono::milliseconds(500), [] { return false; });
        const uint64_t underrunsBefore = call.underruns();
        audio->setMarking(true);
        const auto wanted = [&] {
            const auto chunks = audio->captured();
            return std::count_if(chunks.begin(), chunks.end(), [](const auto &c) { return c.marked; });
        };
        call.pumpUntil(std::chrono::seconds(60), [&] { return wanted() >= kMarkedChunks; });
        audio->setMarking(false);
        // The last mark's round trip.
        call.pumpUntil(std::chrono::milliseconds(kMarkEvery * 40), [] { return false; });

        // Each event belongs to the latest mark captured before it: marks lie further
        // apart than a round trip takes.
        const auto chunks = audio->captured();
        struct Mark {
            BenchClock::time_point start, done;
            std::optional<BenchClock::time_point> wire, played;
        };
        std::vector<Mark> marks;
        double intervals = 0;
        int intervalCount = 0;
        for (size_t i = 1; i < chunks.size(); ++i) {
            if (chunks[i].marked)
                marks.push_back({chunks[i - 1].done, chunks[i].done, {}, {}});
            if (!marks.empty()) {
                intervals += msBetween(chunks[i - 1].done, chunks[i].done);
                ++intervalCount;
            }
        }
        const auto owner = [&](BenchClock::time_point t) -> Mark * {
            Mark *found = nullptr;
            for (auto &m : marks)
                if (m.done <= t)
                    found = &m;
            return found;
        };
        for (const auto &packet : call.server().packetsWithCommand(cmd_inOutIPPacket_audio)) {
            Mark *m = loudALaw(packet.payload) ? owner(packet.arrived) : nullptr;
            if (m && (!m->wire || *m->wire < packet.arrived))
                m->wire = packet.arrived;
        }
        for (const auto &played : audio->played()) {
            Mark *m = owner(played.lastLoudSample);
            if (m && (!m->played || *m->played < played.lastLoudSample))
                m->played = played.lastLoudSample;
        }
        double toWire = 0, fromWire = 0, total = 0;
        std::vector<double> totals;
        int complete = 0;
        for (const auto &m : marks) {
            if (!m.wire || !m.played)
                continue;
            toWire += msBetween(m.start, *m.wire);
            fromWire += msBetween(*m.wire, *m.played);
            total += msBetween(m.start, *m.played);
            totals.push_back(msBetween(m.start, *m.played));
            ++complete;
        }
        if (complete == 0 || intervalCount == 0) {
            state.SkipWithError("no marked chunk came back");
            return;
        }
        state.counters["capture_to_wire_ms"] = toWire / complete;
        state.counters["wire_to_playback_ms"] = fromWire / complete;
        state.counters["total_ms"] = total / complete;
        std::sort(totals.begin(), totals.end());
        state.counters["total_median_ms"] = totals[totals.size() / 2];
        state.counters["total_worst_ms"] = totals.back();
        state.counters["floor_ms"] = 2 * intervals / intervalCount;
        state.counters["marks"] = complete;
        state.counters["marks_sent"] = double(marks.size());
        // Playback running dry while the marks went round: each one is a gap heard.
        state.counters["underruns"] = double(call.underruns() - underrunsBefore);
    }
}

// VmRSS of this process in kB, 0 when it cannot be read.
double residentKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtod(line.c_str() + 6, nullptr);
    return 0;
}

// One call that carries a few blocks of audio there and back, then hangs up.
std::optional<std::string> oneBenchCall(const std::shared_ptr<WaveBackend> &audio,
                                        const std::shared_ptr<unaVcIdeSocks> &pool)
{
    BenchCall call(audio, pool);
    if (auto error = call.open())
        return error;
    if (!call.pumpUntil(std::chrono::seconds(10), [&] { return call.audioBack() >= 3; }))
        return "no audio came back";
    return std::nullopt;
}

void CallMemory(benchmark::State &state)
{
    for (auto _ : state) {
        auto audio = std::make_shared<FakeAudio>(FakeAudio::Options{.realClock = true});
        const auto pool = unaSharedMediaSocks();
        std::optional<std::string> error = oneBenchCall(audio, pool);
        const double afterOne = residentKb();
        for (int call = 1; call < 100 && !error; ++call)
            error = oneBenchCall(audio, pool);
        if (error) {
            state.SkipWithError(error->c_str());
            return;
        }
        const double afterHundred = residentKb();
        state.counters["rss_after_1_MB"] = afterOne / 1024;
        state.counters["rss_after_100_MB"] = afterHundred / 1024;
        state.counters["growth_MB"] = (afterHundred - afterOne) / 1024;
    }
}

} // namespace

BENCHMARK(CallLatency)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CallMemory)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
