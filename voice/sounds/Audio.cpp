// The sound-event player: format and buffers, the play queue file and the device run.
#include "voice/sounds/Audio.h"

#include "voice/base/WaveFormat.h"
#include "voice/sounds/SoundWave.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Sound events are short; a larger file is not one of them and is not loaded whole.
constexpr size_t kAudioMaxSoundFile = 32u << 20;

// Loads only regular files up to the limit. tooLarge lets the caller tell a size refusal apart
// from an open failure. It returns true even when reading stops early, with out trimmed to the
// bytes actually read.
bool AudioReadWholeFile(const std::string &path, std::vector<uint8_t> &out, bool &tooLarge)
{
    tooLarge = false;
    // O_CLOEXEC keeps the descriptor out of any program started with exec.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    // fstat on the open descriptor checks the very file that will be read; directories, FIFOs and
    // devices are refused.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    // The limit is 32 << 20, that is 33,554,432 bytes; larger files are closed unread.
    if (static_cast<uint64_t>(st.st_size) > kAudioMaxSoundFile) {
        ::close(fd);
        tooLarge = true;
        return false;
    }
    out.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < out.size()) {
        const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
        // A read interrupted by a signal is retried without counting it.
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the file ended sooner than its stat size and a negative result is an error;
        // either stops the loop.
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    // Shrinks the buffer to what was really read, so a file that shrank in between yields fewer
    // bytes, not trailing zeros.
    out.resize(got);
    ::close(fd);
    return true;
}

// Accepts only a bare name: empty, ".", "..", any '/' or '\\', control bytes and DEL are refused.
// This keeps a resource name from leaving m_resourceDir when LoadSound joins it, so for example
// "../x" fails on the '/'.
bool AudioIsPlainName(const std::string &name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    for (const unsigned char c : name)
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F)
            return false;
    return true;
}

// The queue file's folder: made 0700 when missing; an existing one must be our own
// directory, not a link, and is closed to others.
bool AudioPrepareTempDir(const std::string &dir)
{
    if (dir.empty())
        return false;
    // EEXIST is tolerated because an existing entry is checked below instead.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    // lstat does not follow a symlink, so a link named like the folder fails the S_ISDIR test. The
    // folder must also belong to the effective user.
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    // Permissions other than owner-only are narrowed; for example a 0755 folder is changed to
    // 0700.
    if ((st.st_mode & 0777) != 0700 && ::chmod(dir.c_str(), 0700) != 0)
        return false;
    return true;
}
} // namespace

// ---- TAudioSettings ---------------------------------------------------------------

TAudioSettings &TAudioSettings::Target() { return m_owner.SeparateCtrls ? *this : m_owner.Player(); }

// All three setters act on Target(): this object when the owner's SeparateCtrls is set, otherwise
// the owner's player. An unchanged value does nothing; a new one reallocates the buffers.
void TAudioSettings::SetBitsPerSample(TBPS value)
{
    auto &target = Target();
    if (target.m_bits == value)
        return;
    target.m_bits = value;
    target.AllocateBuffers();
}

void TAudioSettings::SetChannels(TChannels value)
{
    auto &target = Target();
    if (target.m_channels == value)
        return;
    target.m_channels = value;
    target.AllocateBuffers();
}

void TAudioSettings::SetSampleRate(uint16_t value)
{
    auto &target = Target();
    if (target.m_rate == value)
        return;
    target.m_rate = value;
    target.AllocateBuffers();
}

uint16_t TAudioSettings::BlockAlign() const
{
    // 16-bit stereo gives 4, 16-bit mono and 8-bit stereo give 2, and 8-bit mono gives 1.
    // BufferBytes multiplies this by 8192, so a 16-bit stereo buffer is 32768 bytes.
    const uint16_t channels = m_channels == TChannels::Stereo ? 2 : 1;
    return m_bits == TBPS::_16 ? static_cast<uint16_t>(channels * 2) : channels;
}

WavePcmSpec TAudioSettings::PcmFormat() const
{
    WavePcmSpec pcmFormat;
    pcmFormat.rate = m_rate;
    pcmFormat.bits = m_bits == TBPS::_16 ? 16 : 8;
    pcmFormat.channels = m_channels == TChannels::Stereo ? 2 : 1;
    // The device is told the chunk size that matches one rotating buffer.
    pcmFormat.chunkBytes = BufferBytes();
    return pcmFormat;
}

void TAudioSettings::AllocateBuffers()
{
    // Buffers the device holds stay until it is closed; the player re-allocates then.
    auto *player = dynamic_cast<TPlayer *>(this);
    if (player && player->IsOpen())
        return;
    FreeBuffers();
    for (int i = 0; i < kBufferCount; ++i) {
        // Each buffer is zero-filled at the size of the current format.
        m_buffers[i].assign(BufferBytes(), 0);
        m_headers[i].data = m_buffers[i].data();
        m_headers[i].bufferLength = BufferBytes();
        // Cleared flags make FillBuffer treat every header as free.
        m_headers[i].flags.store(0);
    }
    m_allocated = true;
}

void TAudioSettings::FreeBuffers()
{
    for (int i = 0; i < kBufferCount; ++i) {
        m_buffers[i].clear();
        // shrink_to_fit releases the memory instead of only emptying the vectors.
        m_buffers[i].shrink_to_fit();
        m_headers[i].data = nullptr;
        m_headers[i].bufferLength = 0;
    }
    m_allocated = false;
}

// ---- TPlayer ----------------------------------------------------------------------

TPlayer::TPlayer(TAudio &owner) : TAudioSettings(owner)
{
    // When the wait limit runs out, a device still open is closed even if it has not returned all
    // of its buffers.
    m_waitLimit = owner.m_scheduler.singleShotTimer([this] {
        if (m_stream)
            CloseDevice();
    });
}

TPlayer::~TPlayer()
{
    // m_alive is dropped first, so any completion already posted or still arriving sees it expired
    // and skips the player. The timer goes next, so it cannot fire during teardown.
    m_alive.reset();
    m_waitLimit.reset();
    if (m_stream) {
        // Reset before close asks the device to hand back the buffers still queued.
        m_stream->reset();
        m_stream->close();
        m_stream.reset();
    }
    // Closes the queue file descriptor; PLAY.TMP itself stays on disk.
    DropQueueFile();
}

std::string TPlayer::QueueFilePath() const { return TempDir + "/PLAY.TMP"; }

void TPlayer::Play()
{
    Sound sound;
    if (!LoadSound(sound))
        return;
    // While a stop is under way or earlier sounds are waiting, a new sound goes behind them, so
    // sounds play in the order asked.
    if (m_phase == Phase::Stopping || !m_pending.empty()) {
        m_pending.push_back(std::move(sound));
        return;
    }
    // An open device cannot change format mid-run. Draining waits for the queue to finish, and the
    // timer bounds that wait.
    if (m_stream && !MatchesFormat(sound)) {
        // The device keeps its format until the queue has played; the sound waits.
        m_pending.push_back(std::move(sound));
        m_phase = Phase::Draining;
        StartWaitLimit();
        return;
    }
    QueueSound(sound);
}

void TPlayer::Stop()
{
    // Stop on a closed player only records an error.
    if (!m_stream) {
        m_owner.m_lastError = "Player already closed";
        return;
    }
    // Waiting sounds and the unread rest of the queue file are discarded; with the file closed,
    // FillBuffer no longer refills.
    m_pending.clear();
    DropQueueFile();
    m_owner.m_lastError.clear();
    // A repeated Stop neither resets the device again nor restarts the timer.
    if (m_phase != Phase::Stopping) {
        m_phase = Phase::Stopping;
        if (m_stream->reset() != kWaveOk)
            m_owner.m_lastError = "Error in waveOutReset";
        StartWaitLimit();
    }
    // With nothing in the device it closes at once; otherwise OnBufferDone closes it when the last
    // buffer comes back, or the timer does.
    if (m_queued <= 0)
        CloseDevice();
}

bool TPlayer::LoadSound(Sound &sound)
{
    std::string path;
    // A resource is "<name>.wav" in the resource folder; a file name is used as the path
    // unchanged.
    if (Wave_From == TwWave::icResource) {
        if (!AudioIsPlainName(Wave_Name))
            return false;
        path = m_owner.m_resourceDir + "/" + Wave_Name + ".wav";
    } else {
        path = Wave_Name;
    }
    std::vector<uint8_t> file;
    bool tooLarge = false;
    if (!AudioReadWholeFile(path, file, tooLarge)) {
        // A missing program sound plays nothing, as a sound the program does not have.
        if (Wave_From == TwWave::icFile || tooLarge)
            m_owner.m_lastError = tooLarge ? "Sound file too large: " + path : "Could not open the sound file: " + path;
        return false;
    }
    PlayableSound playable;
    std::string why;
    // why carries the decoder's reason into LastError.
    if (!DecodeSoundWave(file.data(), file.size(), playable, why)) {
        m_owner.m_lastError = "Cannot play " + path + ": " + why;
        return false;
    }
    // Any channel count other than 2 becomes Mono, and any bit depth other than 16 becomes 8-bit.
    sound.channels = playable.channels == 2 ? TChannels::Stereo : TChannels::Mono;
    sound.rate = playable.rate;
    sound.bits = playable.bits == 16 ? TBPS::_16 : TBPS::_8;
    sound.data = std::move(playable.data);
    // A sound with no samples reports false, so nothing is queued.
    return !sound.data.empty();
}

bool TPlayer::MatchesFormat(const Sound &sound) const
{
    return sound.bits == m_bits && sound.channels == m_channels && sound.rate == m_rate;
}

void TPlayer::ApplyFormat(const Sound &sound)
{
    // The format is saved only on the first change, so CloseDevice or a failed OpenDevice restores
    // the format set before any sound changed it.
    if (!m_formatSaved) {
        m_savedBits = m_bits;
        m_savedChannels = m_channels;
        m_savedRate = m_rate;
        m_formatSaved = true;
    }
    m_bits = sound.bits;
    m_channels = sound.channels;
    m_rate = sound.rate;
    AllocateBuffers();
}

void TPlayer::QueueSound(Sound &sound)
{
    // The format is switched only while the device is closed; when it is open, Play and
    // StartPending have already made sure the formats match.
    if (!m_stream && !MatchesFormat(sound))
        ApplyFormat(sound);
    // A closed queue file marks a fresh run: the device opens first, then a truncated file, and
    // both file offsets restart at zero.
    if (m_queueFd < 0) {
        if (!OpenDevice())
            return;
        if (!OpenQueueFile()) {
            m_owner.m_lastError = "Could not create the play queue: " + QueueFilePath();
            // A device that opened while its queue file did not is closed again, unless buffers
            // are still in it.
            if (m_queued <= 0)
                CloseDevice();
            return;
        }
        m_readPos = 0;
        m_writePos = 0;
    }
    // The sound is appended at m_writePos, with short writes continued. A write error stops the
    // loop and drops the rest of that sound.
    size_t written = 0;
    while (written < sound.data.size()) {
        const ssize_t n = ::pwrite(m_queueFd, sound.data.data() + written, sound.data.size() - written,
                                   static_cast<off_t>(m_writePos));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += static_cast<size_t>(n);
        m_writePos += static_cast<uint64_t>(n);
    }
    m_phase = Phase::Playing;
    // Buffers are primed only for a fresh run, where m_readPos is 0; sounds appended later are
    // picked up by the refills in OnBufferDone. A read that reaches the end of the file closes it,
    // which also ends this loop.
    if (m_readPos == 0)
        while (m_queued < kBufferCount && m_queueFd >= 0)
            FillBuffer();
    // If nothing was queued and the file is already closed, for example for an empty read, the
    // device is closed again.
    if (m_queued <= 0 && m_queueFd < 0)
        CloseDevice();
}

void TPlayer::StartPending()
{
    while (!m_pending.empty()) {
        // Sounds start in order, stopping at the first one whose format differs from the open
        // device.
        if (m_stream && !MatchesFormat(m_pending.front())) {
            m_phase = Phase::Draining;
            StartWaitLimit();
            return;
        }
        Sound sound = std::move(m_pending.front());
        m_pending.pop_front();
        QueueSound(sound);
    }
}

bool TPlayer::OpenDevice()
{
    if (m_stream)
        return true;
    m_nextFill = 0;
    m_queued = 0;
    // The buffers are rebuilt if they are missing or sized for another format.
    if (!m_allocated || m_buffers[0].size() != BufferBytes())
        AllocateBuffers();
    std::weak_ptr<bool> alive = m_alive;
    Scheduler &scheduler = m_owner.m_scheduler;
    // Completions of a device run that has since been closed must not count in the next.
    const uint64_t run = ++m_run;
    // This runs on the audio thread and only posts to the scheduler; the player is touched only
    // inside the posted task.
    auto callback = [alive, &scheduler, this, run](WaveNotice notice, WaveBufferHeader *) {
        // A player being destroyed resets its stream, whose completions then arrive here
        // while the owner's scheduler may already be gone.
        if (notice == WaveNotice::Closed || alive.expired())
            return;
        scheduler.post([alive, notice, this, run] {
            // Checked again on the main thread: the player must still exist, the stream must still
            // be open and the run must be the same.
            if (alive.expired() || !m_stream || run != m_run)
                return;
            if (notice == WaveNotice::Opened)
                m_playing = true;
            else
                OnBufferDone();
        });
    };
    std::unique_ptr<WaveStream> stream;
    const int rc = m_owner.m_backend.open(WaveDirection::Playback, m_owner.m_deviceId, PcmFormat(), callback, stream);
    if (rc != kWaveOk || !stream) {
        m_owner.m_lastError = "Could not open the output device for playing: " + GetErrorText(rc);
        // A failed open undoes ApplyFormat's change and rebuilds the buffers for the restored
        // format.
        if (m_formatSaved) {
            m_bits = m_savedBits;
            m_channels = m_savedChannels;
            m_rate = m_savedRate;
            m_formatSaved = false;
            AllocateBuffers();
        }
        if (m_owner.OnOpenFailed)
            m_owner.OnOpenFailed(m_owner);
        return false;
    }
    m_stream = std::move(stream);
    // Every header starts free for the new stream.
    for (auto &header : m_headers)
        header.flags.store(0);
    return true;
}

bool TPlayer::OpenQueueFile()
{
    if (!AudioPrepareTempDir(TempDir))
        return false;
    // O_TRUNC clears any leftovers, O_NOFOLLOW refuses a symlink at PLAY.TMP, and the file is
    // created owner-only.
    m_queueFd = ::open(QueueFilePath().c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    return m_queueFd >= 0;
}

void TPlayer::DropQueueFile()
{
    if (m_queueFd >= 0)
        ::close(m_queueFd);
    // The descriptor is always -1 afterwards, so repeated calls do nothing more.
    m_queueFd = -1;
}

void TPlayer::FillBuffer()
{
    if (m_queueFd < 0 || !m_stream)
        return;
    WaveBufferHeader *header = nullptr;
    // Searches round-robin from m_nextFill for a header the device is not holding; for example,
    // with m_nextFill 3 and header 3 busy, header 0 is tried next.
    for (int i = 0; i < kBufferCount && !header; ++i) {
        auto &candidate = m_headers[(m_nextFill + i) % kBufferCount];
        if (!(candidate.flags.load() & kWaveHeaderInQueue)) {
            header = &candidate;
            m_nextFill = (m_nextFill + i) % kBufferCount;
        }
    }
    if (!header)
        return;
    const uint32_t size = static_cast<uint32_t>(m_buffers[m_nextFill].size());
    ssize_t n;
    do {
        n = ::pread(m_queueFd, header->data, size, static_cast<off_t>(m_readPos));
    } while (n < 0 && errno == EINTR);
    // End of file or a read error closes the queue file. A sound queued after that opens a new
    // file, because m_queueFd is then negative.
    if (n <= 0) {
        DropQueueFile();
        return;
    }
    m_readPos += static_cast<uint64_t>(n);
    // The last chunk of the file may be shorter than the buffer.
    header->bufferLength = static_cast<uint32_t>(n);
    header->bytesRecorded = 0;
    header->flags.store(kWaveHeaderPrepared);
    const int rc = m_stream->add(header);
    // On success the rotation moves past this header; on failure the error is recorded and the
    // header stays free.
    if (rc == kWaveOk) {
        m_nextFill = (m_nextFill + 1) % kBufferCount;
        ++m_queued;
    } else {
        m_owner.m_lastError = GetErrorText(rc);
    }
}

void TPlayer::OnBufferDone()
{
    --m_queued;
    // The weak handle is taken before the callback because OnBufferPlayed may destroy the player.
    std::weak_ptr<bool> alive = m_alive;
    if (m_owner.OnBufferPlayed)
        m_owner.OnBufferPlayed(m_owner);
    if (alive.expired() || !m_stream)
        return;
    // During a stop nothing is refilled, so the device drains.
    if (m_phase != Phase::Stopping)
        FillBuffer();
    // The device closes once the last buffer is back and the file is done.
    if (m_queued <= 0 && m_queueFd < 0)
        CloseDevice();
}

void TPlayer::StartWaitLimit()
{
    // A running timer is not restarted, so the limit counts from the first wait.
    if (!m_waitLimit->isActive())
        m_waitLimit->start(TAudio::kWaitLimitMs);
}

void TPlayer::CloseDevice()
{
    m_waitLimit->stop();
    // Moving the stream out first makes IsOpen false and makes posted completions see no stream
    // while reset and close run.
    if (auto stream = std::move(m_stream)) {
        stream->reset();
        stream->close();
    }
    DropQueueFile();
    m_queued = 0;
    m_playing = false;
    m_phase = Phase::Idle;
    if (m_formatSaved) {
        m_bits = m_savedBits;
        m_channels = m_savedChannels;
        m_rate = m_savedRate;
        m_formatSaved = false;
    }
    // The buffers are rebuilt if the restored format needs a different size.
    if (!m_allocated || m_buffers[0].size() != BufferBytes())
        AllocateBuffers();
    std::weak_ptr<bool> alive = m_alive;
    // OnPlayed may destroy the player, so alive is checked before touching it again.
    if (m_owner.OnPlayed)
        m_owner.OnPlayed(m_owner);
    if (alive.expired())
        return;
    // Waiting sounds start on a fresh device, possibly in a different format.
    StartPending();
}

// ---- TAudio -----------------------------------------------------------------------

TAudio::TAudio(WaveBackend &backend, Scheduler &scheduler, std::string resourceDir)
    : m_backend(backend), m_scheduler(scheduler), m_resourceDir(std::move(resourceDir))
{
    m_player = std::make_unique<TPlayer>(*this);
    // Buffers are made at construction only when at least one playback device exists; otherwise
    // OpenDevice makes them later.
    if (m_backend.deviceCount(WaveDirection::Playback) > 0)
        m_player->AllocateBuffers();
}

TAudio::~TAudio() { m_player.reset(); }

void TAudio::SetAudioDeviceID(int id)
{
    // For example, 12 becomes -1.
    if (id >= 10)
        id = -1;
    if (id == m_deviceId)
        return;
    m_deviceId = id;
    // While the device is open, AllocateBuffers does nothing, so the new id applies at the next
    // open.
    m_player->AllocateBuffers();
}
