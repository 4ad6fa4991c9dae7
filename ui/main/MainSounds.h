#pragma once
// What the main window keeps for sounds and audio hardware: the sound-event player, the
// mixer with the watch on its change notices, the PC speaker, the chosen call devices and
// the three USB handset handlers. What the window does with them (device menus, sound
// events, handset events) is TMainDevices' (MainDevices.h). The player and the mixers are
// made when first asked (a device menu opens, a sound plays, a call starts), never while
// the window is being built: no sound card is opened for the first window.

#include "core/runtime/Scheduler.h"
#include "platform/audio/MixerBackend.h"
#include "platform/audio/WaveBackend.h"
#include "ui/main/WinAmpRemote.h"
#include "voice/handsets/DoroHandler.h"
#include "voice/handsets/USBPhoneHandler.h"
#include "voice/handsets/YLUHandler.h"
#include "voice/sounds/Audio.h"
#include "voice/sounds/ObjMixerDevice.h"
#include "voice/sounds/PcSpeaker.h"

#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QSocketNotifier;

class TMainSounds : public QObject {
public:
    struct Parts {
        // Null: the process's wave backend and, with ALSA, its mixer.
        std::shared_ptr<WaveBackend> wave;
        std::shared_ptr<MixerBackend> mixer;
        // The folder the program's sounds are read from, and the one the handset
        // plug-ins are loaded from; empty: the program folder's "sounds/" and the
        // program folder.
        std::string soundDir;
        std::string handsetDir;
        // The PC speaker; null: the kernel's speaker device when one is writable.
        std::unique_ptr<SpeakerBackend> speaker;
        bool openSpeaker = true;
        // The D-Bus address of the media players paused during calls; empty: the
        // user's session bus.
        std::string mediaPlayerBus;
    };

    TMainSounds(Scheduler &scheduler, Parts parts, std::function<void()> desktopBeep, QObject *parent = nullptr);
    ~TMainSounds() override;

    // The sound-event player, made on first use (it asks the wave backend for devices).
    TAudio &WavePlay();
    // Stops what the player plays; a player not made yet plays nothing.
    void StopPlaying();
    // Where the player writes the sounds it unpacks.
    void SetSoundTempDir(std::string folder);
    // Made on first use, listing the mixers then.
    TObjMixerDevice &Mixer();
    MixerBackend &MixerSystem();
    bool MixerMade() const { return m_mixer != nullptr; }
    // The mixer's volume reports (TObjMixerDevice::OnVolumeChanged), kept for when it is made.
    TObjMixerDevice::TVolumeEvent OnVolumeChanged;
    // The player's device did not open for a sound (TAudio::OnOpenFailed).
    std::function<void()> OnPlaybackDeviceFailed;
    WaveBackend &Wave() { return *m_wave; }
    // The incoming-call buzz with PCSPEAKER.
    TPcSpeaker &Speaker() { return *m_speaker; }
    const std::string &HandsetDir() const { return m_handsetDir; }
    // Media players paused during calls (PAUSEWA); made on first use.
    TWinAmpRemote &WinAmp();

    // The devices the call pipes open (-1 the default), set by the device menus.
    int RecordingDeviceId = -1;
    int PlaybackDeviceId = -1;

    // The handset handlers of the last detection; null when not made.
    std::unique_ptr<TUSBPhoneHandler> UsbPhone;
    std::unique_ptr<TYLUHandler> Ylu;
    std::unique_ptr<TDoroHandler> Doro;

    // The call side the handsets drive. Unset, the dial-tone state is kept here and
    // answering or hanging up does nothing.
    std::function<int()> CallState;
    std::function<void(int)> SetCallState;
    std::function<void()> PhoneYES;
    std::function<void()> PhoneNO;
    // A key (0..9, 100 "*", 101 "#") as the dial pad gives it; unset: the key's sound and
    // its digit in the dial box.
    std::function<void(int)> SendKey;
    int CurrentCallState() const { return CallState ? CallState() : m_ownCallState; }
    void ChangeCallState(int state);
    bool InCall() const
    {
        const int state = CurrentCallState();
        return state != 0 && state != -1;
    }

    // Watches the open mixer's notice descriptors (again after each mixer selection);
    // a readable one runs TObjMixerDevice::HandleMixerNotices.
    void WatchMixerNotices();
    size_t WatchedDescriptors() const { return m_notifiers.size(); }

private:
    void MixerNoticeArrived();

    Scheduler &m_scheduler;
    std::shared_ptr<WaveBackend> m_wave;
    std::shared_ptr<MixerBackend> m_mixerBackend;
    std::string m_handsetDir;
    std::string m_soundDir;
    std::string m_soundTempDir;
    std::unique_ptr<TAudio> m_wavePlay;
    std::unique_ptr<TObjMixerDevice> m_mixer;
    std::unique_ptr<TPcSpeaker> m_speaker;
    std::vector<QSocketNotifier *> m_notifiers;
    std::vector<int> m_watchedFds;
    std::string m_mediaPlayerBus;
    QString m_mediaPlayerConnection;
    std::unique_ptr<TWinAmpRemote> m_winAmp;
    int m_ownCallState = 0;
};
