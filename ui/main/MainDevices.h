#pragma once
// TMainDevices: the main window's side of the audio hardware. It plays the sound events
// on the chosen devices, fills the recording and playback device menus and applies the
// choice to the calls and the player, ties the phone tab's volume slider to the mixer,
// finds and drives the USB handsets (their keys, hooks, answers and display), and holds
// the ringer, whose rings, handsets, PC speaker, media player and shake are its own. The
// hardware itself is TMainSounds'; what it asks of the window goes through
// MainDevicesHost.
//
// Needs: everything in Parts outlives it. Main thread only.

#include "core/runtime/Scheduler.h"
#include "ui/calls/Ringer.h"
#include "ui/calls/SoundEvent.h"
#include "ui/main/MainSounds.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CallSettings;
class DeviceSettings;
class QAction;
class QMenu;
class QWidget;
class TCallController;
class TContactsPage;
class TLangMod;
class TPhonePage;

// What the devices ask of the window around them.
class MainDevicesHost {
public:
    // The session's call controller; null outside a session.
    virtual TCallController *DevicesCalls() = 0;
    // A handset was picked up or pressed: the window comes to the front.
    virtual void DevicesBringToFront() = 0;
    // The handset's arrow keys browse the contacts: their tab becomes the current one.
    virtual void DevicesShowContacts() = 0;
    // An information box over the window with the program's name as its title.
    virtual void DevicesInform(const QString &text) = 0;

protected:
    virtual ~MainDevicesHost() = default;
};

class TMainDevices : public QObject, private RingerParts {
public:
    struct Parts {
        Scheduler &scheduler;
        DeviceSettings &settings;
        // The ringer's cadence (tests may drive it themselves) and its settings.
        Scheduler &ringScheduler;
        const CallSettings &callSettings;
        TLangMod &lang;
        TPhonePage &phone;
        TContactsPage &contacts;
        MainDevicesHost &host;
        // The window itself: a handset's answer closes what is open in front of it.
        QWidget &window;
        // "Tools" and its two device sub-menus; the detection and sound-panel items.
        QMenu &tools;
        QMenu &recordingMenu;
        QMenu &playbackMenu;
        QAction *detectHandsets = nullptr;
        QAction *audioProperties = nullptr;
        TMainSounds::Parts sounds;
    };

    explicit TMainDevices(Parts parts);
    ~TMainDevices() override;

    TMainSounds &Sounds() { return m_sounds; }
    TRinger &Ringer() { return *m_ringer; }
    void PlaySoundEvent(SoundEvent sound);
    // The dial box's text as typed at the computer, on an active YLU handset's display;
    // during a call the display shows the call's party.
    void ShowOnHandset(const QString &text);
    // A contact came online: its sound with "SND2", once for a burst of them.
    void ContactCameOnline();
    // Rebuilds both device menus and applies the chosen devices. With checkOpen (the menus
    // are about to be seen) a device that does not open now, held by another program, is
    // left out, unless it is the chosen one: that stays, and says so when it fails.
    void BuildDeviceMenus(bool checkOpen = false);
    void SetRecordingDevice(int id, const std::string &name, int mixerIndex);
    void SetPlaybackDevice(int id, const std::string &name, int mixerIndex);
    // The mixers' names as the ring-device choice offers them, read again (the default
    // device's own mixer aside: the choice's default item is that device).
    std::vector<std::string> RingDeviceNames();
    // The texts this piece shows in the window's language, after a change of language.
    void RefreshTexts();
    // Frees and re-creates the three handset handlers; unless silent, the ones found are
    // reported once they had time to answer.
    void DetectHandsets(bool silent);
    void mnu_usbphoneClick() { DetectHandsets(false); }
    // The end of a session: the YLU and Doro handsets go until the next detection.
    void FreeSessionHandsets();
    // The handsets' first notices are awaited this long before the detection reports.
    static constexpr int kHandsetSettleMs = 1000;

private:
    // RingerParts
    void PlaySound(SoundEvent sound) override { PlaySoundEvent(sound); }
    void StopSound() override { m_sounds.StopPlaying(); }
    TUSBPhoneHandler *ActiveUsbPhone() override;
    TYLUHandler *ActiveYlu() override;
    void SpeakerBuzz() override;
    void PauseMediaPlayer(bool pause) override;
    void Shake(int step) override;

    void BuildDeviceMenu(QMenu &menu, bool checkOpen);
    // Titles the phone tab's volume box with the playback device.
    void ShowVolumeDevice();
    // A sound's device did not open: the user hears of it once per device, and again
    // after choosing one in the menu.
    void PlaybackDeviceFailed();
    void RecordingMenuClick(QAction *item);
    void PlaybackMenuClick(QAction *item);
    void ReportHandsets();
    // The call side of the handsets: answer or call, and hang up.
    void HandsetAnswerCall();
    void HandsetHangUp();
    void UsbHook(bool onHook);
    void UsbCallKey();
    void HandsetKey(const std::string &text);
    void HandsetAnswer();
    void YluDigit(int key);
    void YluNumberChanged(const std::string &text);
    void DoroDigit(int key);
    void DoroNo();

    Scheduler &m_scheduler;
    DeviceSettings &m_settings;
    TLangMod &m_lang;
    TPhonePage &m_phone;
    TContactsPage &m_contacts;
    MainDevicesHost &m_host;
    QWidget &m_window;
    QMenu &mnu_dev_rec;
    QMenu &mnu_dev_play;
    TMainSounds m_sounds;
    // After the sounds, which it plays.
    std::unique_ptr<TRinger> m_ringer;
    std::unique_ptr<Scheduler::Timer> m_handsetDetectTimer;
    bool m_handsetReportSilent = true;
    // The device the player plays on, as the user knows it, and the last one whose
    // failure was reported.
    QString m_playerDevice;
    QString m_failureReportedFor;
    // The playback device the volume box names: empty for the default device; nothing
    // before one was applied.
    std::optional<QString> m_volumeDevice;
    // When the sound of a contact coming online last played.
    std::chrono::steady_clock::time_point m_onlineSoundAt{};
};
