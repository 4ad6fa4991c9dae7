// The sound hardware the main window keeps: the sound-event player, the mixer and the
// watch on its notices, the PC speaker and the media-player remote, each made when first
// asked. What the window does with them is TMainDevices' (MainDevices.cpp).
#include "ui/main/MainSounds.h"

#include "platform/Paths.h"
#include "platform/audio/AlsaMixer.h"
#include "platform/audio/FakeMixer.h"

#include <QSocketNotifier>

namespace {
std::shared_ptr<MixerBackend> makeMainMixer(const WaveBackend &wave)
{
    // The sound cards' mixers go with ALSA; the fake and null audio have none.
    if (wave.name() == "alsa")
        return std::make_shared<AlsaMixer>();
    return std::make_shared<FakeMixer>();
}
} // namespace

// ---- TMainSounds ------------------------------------------------------------------

TMainSounds::TMainSounds(Scheduler &scheduler, Parts parts, std::function<void()> desktopBeep, QObject *parent)
    : QObject(parent), m_scheduler(scheduler), m_wave(parts.wave ? parts.wave : defaultWaveBackend()),
      m_mixerBackend(std::move(parts.mixer)),
      m_handsetDir(parts.handsetDir.empty() ? platform::programDir() : parts.handsetDir),
      m_mediaPlayerBus(std::move(parts.mediaPlayerBus))
{
    m_soundDir = parts.soundDir.empty() ? platform::programDir() + "sounds" : parts.soundDir;
    m_soundTempDir = platform::dataDir() + "tmp";
    std::unique_ptr<SpeakerBackend> speaker = std::move(parts.speaker);
    if (!speaker && parts.openSpeaker)
        speaker = openPcSpeaker();
    m_speaker = std::make_unique<TPcSpeaker>(std::move(speaker), m_scheduler, std::move(desktopBeep));
}

TMainSounds::~TMainSounds()
{
    // The handlers post to the scheduler; they go before the player and the mixer.
    Doro.reset();
    Ylu.reset();
    UsbPhone.reset();
    for (QSocketNotifier *notifier : m_notifiers)
        delete notifier;
    m_notifiers.clear();
    m_winAmp.reset();
    if (!m_mediaPlayerConnection.isEmpty())
        QDBusConnection::disconnectFromBus(m_mediaPlayerConnection);
}

TAudio &TMainSounds::WavePlay()
{
    if (!m_wavePlay) {
        m_wavePlay = std::make_unique<TAudio>(*m_wave, m_scheduler, m_soundDir);
        m_wavePlay->Player().TempDir = m_soundTempDir;
        m_wavePlay->OnOpenFailed = [this](TAudio &) {
            if (OnPlaybackDeviceFailed)
                OnPlaybackDeviceFailed();
        };
    }
    return *m_wavePlay;
}

void TMainSounds::StopPlaying()
{
    if (m_wavePlay)
        m_wavePlay->Player().Stop();
}

void TMainSounds::SetSoundTempDir(std::string folder)
{
    m_soundTempDir = std::move(folder);
    if (m_wavePlay)
        m_wavePlay->Player().TempDir = m_soundTempDir;
}

MixerBackend &TMainSounds::MixerSystem()
{
    // Which mixers there are depends on the wave backend, chosen by now at the latest.
    if (!m_mixerBackend)
        m_mixerBackend = makeMainMixer(*m_wave);
    return *m_mixerBackend;
}

TObjMixerDevice &TMainSounds::Mixer()
{
    if (!m_mixer) {
        m_mixer = std::make_unique<TObjMixerDevice>(MixerSystem());
        m_mixer->OnVolumeChanged = [this](int device, int line, int volume) {
            if (OnVolumeChanged)
                OnVolumeChanged(device, line, volume);
        };
    }
    return *m_mixer;
}

TWinAmpRemote &TMainSounds::WinAmp()
{
    if (m_winAmp)
        return *m_winAmp;
    if (m_mediaPlayerBus.empty()) {
        m_winAmp = std::make_unique<TWinAmpRemote>();
    } else {
        // A connection of this window's own: a name shared with an earlier window would
        // give back that window's connection, to whatever bus it had.
        m_mediaPlayerConnection = QStringLiteral("zelvo-media-players-%1").arg(reinterpret_cast<quintptr>(this));
        m_winAmp = std::make_unique<TWinAmpRemote>(
            QDBusConnection::connectToBus(QString::fromStdString(m_mediaPlayerBus), m_mediaPlayerConnection));
    }
    return *m_winAmp;
}

void TMainSounds::ChangeCallState(int state)
{
    if (SetCallState)
        SetCallState(state);
    else
        m_ownCallState = state;
}

void TMainSounds::WatchMixerNotices()
{
    // Disabled at once and freed later: this may run while one of them is reporting.
    for (QSocketNotifier *notifier : m_notifiers) {
        notifier->setEnabled(false);
        notifier->deleteLater();
    }
    m_notifiers.clear();
    m_watchedFds.clear();
    for (const pollfd &fd : Mixer().PollDescriptors()) {
        const auto type =
            (fd.events & POLLOUT) && !(fd.events & POLLIN) ? QSocketNotifier::Write : QSocketNotifier::Read;
        auto *notifier = new QSocketNotifier(fd.fd, type, this);
        connect(notifier, &QSocketNotifier::activated, this, [this] { MixerNoticeArrived(); });
        m_notifiers.push_back(notifier);
        m_watchedFds.push_back(fd.fd);
    }
}

void TMainSounds::MixerNoticeArrived()
{
    m_mixer->HandleMixerNotices();
    // Another mixer may be the open one now (a mute or volume of the other side): its
    // descriptors replace the old ones, which are closed.
    std::vector<int> now;
    for (const pollfd &fd : m_mixer->PollDescriptors())
        now.push_back(fd.fd);
    if (now != m_watchedFds)
        WatchMixerNotices();
}
