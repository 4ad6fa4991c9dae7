// The main window's sounds and audio hardware: sound events on the chosen devices, the
// recording and playback device menus, the playback volume slider, and the USB handsets
// with their keys, hooks and displays.
#include "ui/main/MainDevices.h"

#include "contacts/list/ObjContactList.h"
#include "core/brand/LangKeys.h"
#include "core/brand/LangMod.h"
#include "core/runtime/SysUtils.h"
#include "core/settings/SettingsSlices.h"
#include "ui/calls/CallController.h"
#include "ui/calls/CallMedia.h"
#include "ui/pages/ContactsPage.h"
#include "ui/pages/PhonePage.h"
#include "ui/widgets/ContactTree.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QGroupBox>
#include <QMenu>
#include <QSignalBlocker>
#include <QSlider>
#include <QStringList>

#include <array>
#include <cctype>
#include <system_error>

namespace {
// The program's sound for each event number 2..20; 1 is the ring on the ring device.
const std::array<const char *, 21> kMainSoundNames = {
    nullptr,        "SND_PHONE_IN", "SND_PHONE_OUT", "SND_PHONE_HANG", "SND_PHONE_BUSY", "SND_STATUS", "SND_MESSAGE",
    "SND_NEWEMAIL", "SND_BTN_0",    "SND_BTN_1",     "SND_BTN_2",      "SND_BTN_3",      "SND_BTN_4",  "SND_BTN_5",
    "SND_BTN_6",    "SND_BTN_7",    "SND_BTN_8",     "SND_BTN_9",      "SND_BTN_ST",     "SND_BTN_SQ", "SND_WTONE"};

// The shortest time between two plays of the sound of a contact coming online.
constexpr std::chrono::milliseconds kOnlineSoundGap{1000};

// The settings value that stands for the default device item rather than a mixer's name. Both
// menus, the click handlers and SetRecordingDevice/SetPlaybackDevice compare against it.
constexpr const char *kDefaultDeviceName = "DEF";
// Where a device item keeps the mixer it belongs to (its data is the wave device id).
constexpr const char *kMixerIndexProperty = "mixerIndex";

std::string withoutAmpersands(const QString &caption)
{
    QString plain = caption;
    plain.remove(QLatin1Char('&'));
    return plain.toLatin1().toStdString();
}
} // namespace

// ---- Set-up and sound events ------------------------------------------------------------------

TMainDevices::TMainDevices(Parts parts)
    : m_scheduler(parts.scheduler), m_settings(parts.settings), m_lang(parts.lang), m_phone(parts.phone),
      m_contacts(parts.contacts), m_host(parts.host), m_window(parts.window), mnu_dev_rec(parts.recordingMenu),
      mnu_dev_play(parts.playbackMenu),
      m_sounds(parts.scheduler, std::move(parts.sounds), [] { QApplication::beep(); }),
      m_ringer(std::make_unique<TRinger>(parts.ringScheduler, parts.callSettings, static_cast<RingerParts &>(*this)))
{
    // A system_error from reading the temp folder or from handing it to the player ends the
    // attempt and keeps the player's own folder.
    try {
        std::string folder = m_settings.GetTempFolder();
        // Trailing slashes are trimmed, but a lone "/" is kept. For example, "/tmp//" becomes
        // "/tmp".
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        m_sounds.SetSoundTempDir(folder);
    } catch (const std::system_error &) {
        // The player's own folder below the data folder stays.
    }

    // The player's device failures are reported through PlaybackDeviceFailed, once per device.
    m_sounds.OnPlaybackDeviceFailed = [this] { PlaybackDeviceFailed(); };
    m_sounds.OnVolumeChanged = [this](int, int line, int volume) {
        // The playback master moves the slider; the slider's own move is not echoed back.
        if (line != 0)
            return;
        QSlider &slider = m_phone.VolumeSlider();
        // The blocker keeps setValue from firing valueChanged, which would write the same volume
        // back to the mixer.
        const QSignalBlocker quiet(slider);
        slider.setValue(volume);
    };
    // Every slider move sets the mixer's output volume directly.
    connect(&m_phone.VolumeSlider(), &QSlider::valueChanged, this,
            [this](int position) { m_sounds.Mixer().SetOutVolume(position); });

    // Without a call record (signed out) the handsets see an idle phone.
    m_sounds.CallState = [this] {
        // With no controller the handsets read state 0.
        TCallController *calls = m_host.DevicesCalls();
        return calls ? calls->State() : 0;
    };
    // Setting a state without a controller does nothing.
    m_sounds.SetCallState = [this](int state) {
        if (TCallController *calls = m_host.DevicesCalls())
            calls->Call().SetState(state);
    };
    m_sounds.PhoneYES = [this] { m_phone.PhoneYES(); };
    m_sounds.PhoneNO = [this] { m_phone.PhoneNO(); };
    // Without a session there is no call to send a key on: the key's tone alone.
    m_sounds.SendKey = [this](int key) {
        // Keys go to the call when there is a controller; otherwise only the key's tone plays.
        if (TCallController *calls = m_host.DevicesCalls())
            calls->SendKey(key);
        else
            m_phone.KeyTone(key);
    };

    // The tags let BuildDeviceMenu tell the menus apart: 1 is playback, 0 is recording.
    mnu_dev_rec.menuAction()->setData(0);
    mnu_dev_play.menuAction()->setData(1);
    // Rebuilding re-applies the devices, so it only happens with no call or an idle one. The
    // sub-menus are greyed while a capture runs.
    connect(&parts.tools, &QMenu::aboutToShow, this, [this] {
        TCallController *calls = m_host.DevicesCalls();
        if (!calls || calls->IsIdle())
            BuildDeviceMenus(true);
        // A running capture keeps the devices it opened.
        const bool capturing = calls && calls->Media().CaptureActive();
        mnu_dev_rec.menuAction()->setEnabled(!capturing);
        mnu_dev_play.menuAction()->setEnabled(!capturing);
    });
    if (parts.detectHandsets)
        connect(parts.detectHandsets, &QAction::triggered, this, [this] { mnu_usbphoneClick(); });
    if (parts.audioProperties)
        connect(parts.audioProperties, &QAction::triggered, this, [] { ShowAudioProperties(); });
}

// Members go in reverse order, so the ringer and the detection timer are destroyed before the
// sounds they use.
TMainDevices::~TMainDevices() = default;

// ---- The ringer's hardware ---------------------------------------------------------------------

TUSBPhoneHandler *TMainDevices::ActiveUsbPhone()
{
    // Only an active handler is returned; otherwise null, so the ringer leaves an absent or
    // inactive handset alone.
    TUSBPhoneHandler *usb = m_sounds.UsbPhone.get();
    return usb && usb->Active() ? usb : nullptr;
}

TYLUHandler *TMainDevices::ActiveYlu()
{
    TYLUHandler *ylu = m_sounds.Ylu.get();
    return ylu && ylu->Active() ? ylu : nullptr;
}

void TMainDevices::SpeakerBuzz() { m_sounds.Speaker().SpeakerBuzz(); }

void TMainDevices::PauseMediaPlayer(bool pause)
{
    // The remote remembers which players it paused itself and resumes only those.
    m_sounds.WinAmp().ToggleWinampPause(pause, !pause);
}

// The window moves by step on both axes; a negative step moves it back.
void TMainDevices::Shake(int step) { m_window.move(m_window.pos() + QPoint(step, step)); }

void TMainDevices::ShowOnHandset(const QString &text)
{
    // Text goes to the YLU display only outside a call, and only when that handset is active.
    if (!m_sounds.InCall())
        if (TYLUHandler *ylu = ActiveYlu())
            ylu->SetDisplayNumber(text.toLatin1().toStdString());
}

void TMainDevices::PlaySoundEvent(SoundEvent event)
{
    // The device menus re-apply the playback device to the player.
    BuildDeviceMenus();
    // Every sound is played from the program's resources, chosen by name.
    TPlayer &player = m_sounds.WavePlay().Player();
    player.Wave_From = TwWave::icResource;
    const int sound = static_cast<int>(event);
    // Only the ring goes to the ring device. Because each call first rebuilds the menus, the next
    // sound is back on the playback device. The ring device's name from the settings may match no
    // mixer (index -1). Then the default device's wording names it in a failure report.
    if (event == SoundEvent::PhoneIn) {
        TObjMixerDevice &mixer = m_sounds.Mixer();
        const int index = mixer.IndexOfMixer(m_settings.GetDevRing());
        m_sounds.WavePlay().SetAudioDeviceID(mixer.WaveDeviceOf(index, false));
        m_playerDevice = index >= 0 && index < mixer.MixerCount()
                             ? QString::fromLatin1(mixer.MixerNames()[static_cast<size_t>(index)])
                             : m_lang.GetText(LangKey::lbl_def_source);
        player.Wave_Name = kMainSoundNames[1];
    } else if (sound >= 2 && sound <= 20) {
        player.Wave_Name = kMainSoundNames[static_cast<size_t>(sound)];
    } else if (event == SoundEvent::ConnectionState) {
        QApplication::beep();
        return;
    }
    player.Play();
}

void TMainDevices::ContactCameOnline()
{
    const auto now = std::chrono::steady_clock::now();
    // With "SND2" off nothing plays. The timestamp moves only when a sound plays. For example,
    // contacts at 0 s, 0.4 s and 1.0 s give sounds at 0 s and 1.0 s only.
    if (m_settings.GetSnd2() && now - m_onlineSoundAt >= kOnlineSoundGap) {
        m_onlineSoundAt = now;
        PlaySoundEvent(SoundEvent::Status);
    }
}

// ---- Device menus -----------------------------------------------------------------

void TMainDevices::BuildDeviceMenus(bool checkOpen)
{
    // Both menus are rebuilt, then the mixer notices are watched again, since the rebuild
    // re-selected the mixers.
    BuildDeviceMenu(mnu_dev_rec, checkOpen);
    BuildDeviceMenu(mnu_dev_play, checkOpen);
    m_sounds.WatchMixerNotices();
}

void TMainDevices::BuildDeviceMenu(QMenu &menu, bool checkOpen)
{
    // The menu's own tag, set in the constructor, decides the direction.
    const bool playback = menu.menuAction()->data().toInt() == 1;
    const WaveDirection direction = playback ? WaveDirection::Playback : WaveDirection::Capture;
    TObjMixerDevice &mixer = m_sounds.Mixer();
    // Names are read again so devices added or removed since the last build show up.
    mixer.RefreshMixerNames();
    menu.clear();
    // Each build makes a new group, so the previous one is deleted and only one stays per menu.
    for (QActionGroup *old : menu.findChildren<QActionGroup *>(Qt::FindDirectChildrenOnly))
        delete old;
    auto *group = new QActionGroup(&menu);
    const std::string stored = playback ? m_settings.GetDevPlay() : m_settings.GetDevRec();

    // Each item keeps its wave device id as data (-1 for the default item) and its mixer index as
    // a property. Choosing a playback item clears the last reported failure, so a failure of that
    // device is reported again.
    auto addItem = [&](const QString &caption, int tag, int mixerIndex) {
        QAction *item = menu.addAction(caption);
        item->setCheckable(true);
        item->setData(tag);
        item->setProperty(kMixerIndexProperty, mixerIndex);
        group->addAction(item);
        connect(item, &QAction::triggered, this, [this, item, playback] {
            if (playback) {
                m_failureReportedFor.clear();
                PlaybackMenuClick(item);
            } else {
                RecordingMenuClick(item);
            }
        });
        return item;
    };
    // The default item comes first, with tag -1 and mixer -1, and is checked when the stored name
    // is "DEF".
    QAction *defaultItem = addItem(m_lang.GetText(LangKey::lbl_def_source), -1, -1);
    defaultItem->setChecked(stored == kDefaultDeviceName);
    menu.addSeparator();

    QAction *chosen = nullptr;
    const std::vector<std::string> names = mixer.MixerNames();
    for (size_t i = 0; i < names.size(); ++i) {
        const int index = static_cast<int>(i);
        // The default device's own mixer: the default item is that device.
        if (mixer.IsDefaultDevice(index, !playback))
            continue;
        // SelectMixer makes this mixer the one HasOutLines/HasInLines look at. A mixer with no
        // lines in this direction is left out.
        const int id = mixer.SelectMixer(index, !playback);
        if (!(playback ? mixer.HasOutLines() : mixer.HasInLines()))
            continue;
        const QString caption = QString::fromLatin1(names[i]);
        // Only the first mixer whose name matches the stored one is taken. A second mixer with the
        // same name is listed but not checked.
        const bool isChosen = !chosen && withoutAmpersands(caption) == stored;
        // A card the desktop's sound server holds would only fail to open. Playback's
        // device 0 is the default one, as applying it makes it.
        if (checkOpen && !isChosen && !m_sounds.Wave().deviceOpens(direction, playback && id == 0 ? -1 : id))
            continue;
        // The chosen device is listed even if it would not open now, so its failure can still be
        // reported.
        QAction *item = addItem(caption, id, index);
        if (isChosen) {
            item->setChecked(true);
            chosen = item;
        }
    }
    // Selecting each mixer to look at its lines moved the selection; the chosen device
    // (else the default) is applied last, so it is the one the mixer keeps.
    if (!chosen) {
        // A stored name that matched no listed mixer, "DEF" included, ends on the default item.
        defaultItem->setChecked(true);
        chosen = defaultItem;
    }
    // Applying through the click handler stores the same name and ids a user's click would.
    playback ? PlaybackMenuClick(chosen) : RecordingMenuClick(chosen);
}

void TMainDevices::RecordingMenuClick(QAction *item)
{
    const int tag = item->data().toInt();
    // The default item's caption is in the window's language, so "DEF" is stored for it instead.
    const std::string name = tag == -1 ? kDefaultDeviceName : withoutAmpersands(item->text());
    SetRecordingDevice(tag, name, item->property(kMixerIndexProperty).toInt());
}

void TMainDevices::PlaybackMenuClick(QAction *item)
{
    const int tag = item->data().toInt();
    const std::string name = tag == -1 ? kDefaultDeviceName : withoutAmpersands(item->text());
    SetPlaybackDevice(tag, name, item->property(kMixerIndexProperty).toInt());
}

void TMainDevices::SetRecordingDevice(int id, const std::string &name, int mixerIndex)
{
    TObjMixerDevice &mixer = m_sounds.Mixer();
    std::string stored = name;
    // The default item is resolved here to the system's voice-recording device and the default
    // input mixer, and stored as "DEF".
    if (id == -1) {
        id = mixer.DefVoiceRecord();
        stored = kDefaultDeviceName;
        mixerIndex = mixer.DefaultMixerIndex(true);
    }
    m_sounds.RecordingDeviceId = id;
    // The call side, if there is one, gets both ids so the other direction is kept.
    if (TCallController *calls = m_host.DevicesCalls())
        calls->SetDevices(m_sounds.RecordingDeviceId, m_sounds.PlaybackDeviceId);
    m_settings.SetDevRec(stored);
    mixer.SelectInMixer(mixerIndex);
}

void TMainDevices::SetPlaybackDevice(int id, const std::string &name, int mixerIndex)
{
    TObjMixerDevice &mixer = m_sounds.Mixer();
    std::string stored = name;
    if (id == -1) {
        id = mixer.DefVoicePlayback();
        stored = kDefaultDeviceName;
        mixerIndex = mixer.DefaultMixerIndex(false);
    }
    // Playback device 0 and the default device are the same, so both become -1. For example, a
    // DefVoicePlayback of 0 gives -1.
    if (id == 0)
        id = -1;
    m_sounds.PlaybackDeviceId = id;
    if (TCallController *calls = m_host.DevicesCalls())
        calls->SetDevices(m_sounds.RecordingDeviceId, m_sounds.PlaybackDeviceId);
    m_sounds.WavePlay().SetAudioDeviceID(id);
    // This is the name a failure report shows: the default wording for "DEF", else the stored
    // name.
    m_playerDevice =
        stored == kDefaultDeviceName ? m_lang.GetText(LangKey::lbl_def_source) : QString::fromLatin1(stored);
    m_settings.SetDevPlay(stored);
    mixer.SelectOutMixer(mixerIndex);
    // The volume box names the device as the menu does; the default device by that word,
    // not by its mixer's system name.
    const std::string selected = mixer.GetOutMixerName();
    // An empty name makes ShowVolumeDevice use the default wording, not the mixer's system name.
    m_volumeDevice = stored == kDefaultDeviceName ? QString() : QString::fromLatin1(selected);
    ShowVolumeDevice();
}

void TMainDevices::ShowVolumeDevice()
{
    // Before any playback device was applied there is nothing to show.
    if (!m_volumeDevice)
        return;
    // The box is found by its object name; if the phone page has none, the title is left as it is.
    if (auto *box = m_phone.findChild<QGroupBox *>(QStringLiteral("gBox_out")))
        box->setTitle(m_volumeDevice->isEmpty() ? m_lang.GetText(LangKey::lbl_def_source) : *m_volumeDevice);
}

void TMainDevices::RefreshTexts()
{
    ShowVolumeDevice();
    // Only the default items (tag -1) carry translated text; the other captions are device names
    // and stay.
    for (QMenu *menu : {&mnu_dev_rec, &mnu_dev_play})
        for (QAction *item : menu->actions())
            if (!item->isSeparator() && item->data().toInt() == -1)
                item->setText(m_lang.GetText(LangKey::lbl_def_source));
}

void TMainDevices::PlaybackDeviceFailed()
{
    // A device is reported once; the same name failing again stays silent until a playback item is
    // chosen.
    if (m_playerDevice == m_failureReportedFor)
        return;
    m_failureReportedFor = m_playerDevice;
    // "[NAME]" in the text is replaced by the device the player was on.
    m_host.DevicesInform(
        ReplacePlaceholder(m_lang.GetText(LangKey::info_play_device_fail), QStringLiteral("[NAME]"), m_playerDevice));
}

std::vector<std::string> TMainDevices::RingDeviceNames()
{
    TObjMixerDevice &mixer = m_sounds.Mixer();
    // The list is read again each time the ring-device choice asks.
    mixer.RefreshMixerNames();
    // The open mixer may have changed with the list.
    m_sounds.WatchMixerNotices();
    std::vector<std::string> names;
    for (size_t i = 0; i < mixer.MixerNames().size(); ++i)
        if (!mixer.IsDefaultDevice(static_cast<int>(i), false)) // the dialog's default item is that one
            names.push_back(mixer.MixerNames()[i]);
    return names;
}

// ---- Handsets ---------------------------------------------------------------------

void TMainDevices::DetectHandsets(bool silent)
{
    // All three handlers are freed before any is re-created, so an old and a new handler of one
    // kind never exist together.
    TMainSounds &sounds = m_sounds;
    sounds.Doro.reset();
    sounds.Ylu.reset();
    sounds.UsbPhone.reset();
    const std::string &dir = sounds.HandsetDir();

    try {
        // Each handler is built in its own try. One that throws is left null, and the others are
        // still tried.
        sounds.UsbPhone = std::make_unique<TUSBPhoneHandler>(m_scheduler, dir);
        sounds.UsbPhone->OnHook = [this](TUSBPhoneHandler &, bool onHook) { UsbHook(onHook); };
        sounds.UsbPhone->OnCallKey = [this](TUSBPhoneHandler &, int) { UsbCallKey(); };
        sounds.UsbPhone->OnDtmfText = [this](TUSBPhoneHandler &, const std::string &text) { HandsetKey(text); };
    } catch (const std::exception &) {
        sounds.UsbPhone.reset();
    }
    try {
        sounds.Ylu = std::make_unique<TYLUHandler>(m_scheduler, dir);
        sounds.Ylu->OnYes = [this] { HandsetAnswer(); };
        sounds.Ylu->OnNo = [this] { HandsetHangUp(); };
        sounds.Ylu->OnDigit = [this](uint16_t key) { YluDigit(key); };
        sounds.Ylu->OnNumChange = [this](const std::string &text) { YluNumberChanged(text); };
        sounds.Ylu->Open();
        sounds.Ylu->SetIdleMode();
    } catch (const std::exception &) {
        sounds.Ylu.reset();
    }
    try {
        sounds.Doro = std::make_unique<TDoroHandler>(m_scheduler, dir);
        sounds.Doro->OnDigit = [this](uint16_t key) { DoroDigit(key); };
        sounds.Doro->OnYes = [this] { HandsetAnswerCall(); };
        sounds.Doro->OnNo = [this] { DoroNo(); };
        sounds.Doro->Open();
    } catch (const std::exception &) {
        sounds.Doro.reset();
    }

    // The handsets' first notices come in the next second, on the window's loop; the
    // result is read then, from the handlers as they are at that time.
    if (!m_handsetDetectTimer)
        m_handsetDetectTimer = m_scheduler.singleShotTimer([this] { ReportHandsets(); });
    m_handsetReportSilent = silent;
    m_handsetDetectTimer->start(kHandsetSettleMs);
}

void TMainDevices::ReportHandsets()
{
    // A silent detection still re-creates the handlers; it just shows nothing.
    if (m_handsetReportSilent)
        return;
    const TMainSounds &sounds = m_sounds;
    // One handset a line.
    QStringList lines;
    // Each handler counts only if it is active when the timer fires.
    if (sounds.UsbPhone && sounds.UsbPhone->Active())
        lines << QStringLiteral("* CyberPhone USB Device Detected");
    if (sounds.Ylu && sounds.Ylu->Active())
        lines << QStringLiteral("* VoipIteractive USB Device Detected");
    if (sounds.Doro && sounds.Doro->Active())
        lines << QStringLiteral("* Doro USB Phone Detected");
    // When none was found, no box appears.
    if (!lines.isEmpty())
        m_host.DevicesInform(lines.join(QLatin1Char('\n')));
}

// The USB phone handler is kept across sessions.
void TMainDevices::FreeSessionHandsets()
{
    m_sounds.Ylu.reset();
    m_sounds.Doro.reset();
}

void TMainDevices::HandsetAnswerCall()
{
    // The callbacks may be unset, and then the handset's press does nothing.
    if (m_sounds.PhoneYES)
        m_sounds.PhoneYES();
}

void TMainDevices::HandsetHangUp()
{
    if (m_sounds.PhoneNO)
        m_sounds.PhoneNO();
}

void TMainDevices::UsbHook(bool onHook)
{
    TMainSounds &sounds = m_sounds;
    // UsbHook sets -1 itself when the handset is lifted at state 0 and the dial tone starts.
    const int state = sounds.CurrentCallState();
    if (onHook) {
        // Hanging up in any state but -1 is passed to the call side. At -1 the dial tone stops,
        // the state returns to 0 and the dial box is emptied.
        if (state != -1) {
            HandsetHangUp();
            return;
        }
        sounds.StopPlaying();
        sounds.ChangeCallState(0);
        m_phone.SetDialBoxText(QString());
        return;
    }
    m_host.DevicesBringToFront();
    m_window.raise();
    // Lifting at state 1 answers; lifting at state 0 starts the dial tone and moves to -1. Any
    // other state only raises the window.
    if (state == 1) {
        HandsetAnswerCall();
    } else if (state == 0) {
        PlaySoundEvent(SoundEvent::DialTone);
        sounds.ChangeCallState(-1);
    }
}

void TMainDevices::UsbCallKey()
{
    // The call key answers or calls only outside a call.
    if (!m_sounds.InCall())
        HandsetAnswerCall();
}

void TMainDevices::HandsetKey(const std::string &text)
{
    m_host.DevicesBringToFront();
    int key = -1;
    // "*" and "#" become 100 and 101; "0".."9" become their digit. Anything else, such as "12", is
    // dropped.
    if (text == "*") {
        key = 100;
    } else if (text == "#") {
        key = 101;
    } else {
        bool number = false;
        const int value = QString::fromLatin1(text).toInt(&number);
        if (!number || value < 0 || value > 9)
            return;
        key = value;
    }
    // SendKey is set in the constructor and decides between the call and the key tone.
    if (m_sounds.SendKey) {
        m_sounds.SendKey(key);
        return;
    }
    // Without a call side: the key's sound and its character in the dial box.
    PlaySoundEvent(key == 100 ? SoundEvent::KeyStar : key == 101 ? SoundEvent::KeyHash : KeySound(key));
    // The typed character is appended to the dial box. For example, "55" with key 101 becomes
    // "55#".
    m_phone.SetDialBoxText(m_phone.DialBoxText()
                           + (key == 100   ? QStringLiteral("*")
                              : key == 101 ? QStringLiteral("#")
                                           : QString::number(key)));
}

void TMainDevices::HandsetAnswer()
{
    // An open dialog in front of the window is closed first.
    QWidget *front = QApplication::activeModalWidget();
    // The modal dialog is looked for first, then a popup, then the active window. Whichever is
    // found and is not the main window is closed before answering.
    if (!front)
        front = QApplication::activePopupWidget();
    if (!front)
        front = QApplication::activeWindow();
    if (front && front != &m_window)
        front->close();
    HandsetAnswerCall();
}

void TMainDevices::YluDigit(int key)
{
    // Keys other than 50 and 60 go on as their decimal text. For example, key 7 becomes "7"; key
    // 12 becomes "12", which HandsetKey drops.
    if (key != 50 && key != 60) {
        HandsetKey(std::to_string(key));
        return;
    }
    // During a call, 50 raises and 60 lowers the slider by 10, and the slider keeps the value
    // inside its range.
    if (m_sounds.InCall()) {
        QSlider &slider = m_phone.VolumeSlider();
        slider.setValue(slider.value() + (key == 50 ? 10 : -10));
        return;
    }
    m_host.DevicesShowContacts();
    TContactTree *Buddies = &m_contacts.Tree();
    Buddies->setFocus();
    QModelIndex current = Buddies->currentIndex();
    // With no current row the first one is taken. At the first or last row the selection stays
    // put, because the next index is invalid.
    if (!current.isValid() && Buddies->model() && Buddies->model()->rowCount() > 0)
        current = Buddies->model()->index(0, 0);
    const QModelIndex next = key == 50 ? Buddies->indexAbove(current) : Buddies->indexBelow(current);
    if (next.isValid())
        current = next;
    if (!current.isValid())
        return;
    Buddies->setCurrentIndex(current);
    // An online contact's user name goes into the dial box.
    TObjContactList *contacts = m_contacts.ContactList();
    // Only contact rows, not groups, fill the dial box, and only for contacts whose status is
    // above 0.
    if (contacts && contacts->IsContactNode(current)) {
        const int32_t uid = current.data(TObjContactList::UidRole).toInt();
        if (contacts->GetStatus(uid) > 0)
            m_phone.SetDialBoxText(contacts->GetUsername(uid));
    }
}

void TMainDevices::YluNumberChanged(const std::string &text)
{
    // Text containing ':' is ignored entirely.
    if (text.find(':') != std::string::npos)
        return;
    // Text starting with anything but a digit or '+' only refreshes the call buttons. For example,
    // "+4412" is taken and "abc" is not. Empty text is taken.
    if (!text.empty() && !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '+')) {
        m_phone.UpdateCallButtons();
        return;
    }
    // The handset's own number is not echoed back to its display.
    m_phone.TakeHandsetNumber(QString::fromLatin1(text));
}

void TMainDevices::DoroDigit(int key)
{
    // Key 11 is "#", 10 is "*", and any other key is its decimal text.
    const std::string text = key == 11 ? "#" : key == 10 ? "*" : std::to_string(key);
    const QString dialled = m_phone.DialBoxText();
    // A 0 pressed while the box holds exactly "0" or "+" plays the 0 tone and leaves "+". So
    // "0","0" gives "+".
    if (text == "0" && (dialled == QStringLiteral("0") || dialled == QStringLiteral("+"))) {
        // A double 0 at the start is the "+" of an international number.
        PlaySoundEvent(KeySound(0));
        m_phone.SetDialBoxText(QStringLiteral("+"), true);
        return;
    }
    HandsetKey(text);
}

void TMainDevices::DoroNo()
{
    // Outside a call the Doro's no key empties the dial box instead of hanging up.
    if (m_sounds.InCall())
        HandsetHangUp();
    else
        m_phone.SetDialBoxText(QString());
}
