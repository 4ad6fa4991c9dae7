// The main window's sounds and audio hardware: sound events on the chosen devices, the
// recording and playback device menus, the playback volume slider, and the USB handsets
// with their keys, hooks and displays.
#include "ui/main/MainSounds.h"

#include "contacts/list/ObjContactList.h"
#include "core/brand/LangMod.h"
#include "core/settings/ObjPersistent.h"
#include "platform/Paths.h"
#include "platform/audio/AlsaMixer.h"
#include "platform/audio/FakeMixer.h"
#include "ui/calls/CallController.h"
#include "ui/main/Main.h"
#include "ui/pages/ContactsPage.h"
#include "ui/widgets/ContactTree.h"
#include "ui/widgets/PromptService.h"

#include <QActionGroup>
#include <QApplication>
#include <QGroupBox>
#include <QMenu>
#include <QSignalBlocker>
#include <QSlider>
#include <QSocketNotifier>
#include <QTabWidget>

#include <array>
#include <cctype>

namespace {
// The program's sound for each event number 2..20; 1 is the ring on the ring device.
const std::array<const char *, 21> kMainSoundNames = {
    nullptr,        "SND_PHONE_IN", "SND_PHONE_OUT", "SND_PHONE_HANG", "SND_PHONE_BUSY", "SND_STATUS", "SND_MESSAGE",
    "SND_NEWEMAIL", "SND_BTN_0",    "SND_BTN_1",     "SND_BTN_2",      "SND_BTN_3",      "SND_BTN_4",  "SND_BTN_5",
    "SND_BTN_6",    "SND_BTN_7",    "SND_BTN_8",     "SND_BTN_9",      "SND_BTN_ST",     "SND_BTN_SQ", "SND_WTONE"};

constexpr const char *kDefaultDeviceName = "DEF";
// Where a device item keeps the mixer it belongs to (its data is the wave device id).
constexpr const char *kMixerIndexProperty = "mixerIndex";

std::string withoutAmpersands(const QString &caption)
{
    QString plain = caption;
    plain.remove(QLatin1Char('&'));
    return plain.toLatin1().toStdString();
}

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
      m_handsetDir(parts.handsetDir.empty() ? platform::programDir() : parts.handsetDir)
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
}

TAudio &TMainSounds::WavePlay()
{
    if (!m_wavePlay) {
        m_wavePlay = std::make_unique<TAudio>(*m_wave, m_scheduler, m_soundDir);
        m_wavePlay->Player().TempDir = m_soundTempDir;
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
    if (!m_winAmp)
        m_winAmp = std::make_unique<TWinAmpRemote>();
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

// ---- Sound events ------------------------------------------------------------------

void TMainForm::SetupSounds()
{
    TMainSounds::Parts parts;
    parts.wave = m_options.waveBackend;
    parts.mixer = m_options.mixer;
    parts.handsetDir = m_options.handsetDir;
    parts.openSpeaker = m_options.openPcSpeaker;
    m_sounds = std::make_unique<TMainSounds>(m_scheduler, std::move(parts), [] { QApplication::beep(); });
    try {
        std::string folder = m_persistent->GetTempFolder();
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        m_sounds->SetSoundTempDir(folder);
    } catch (const std::system_error &) {
        // The player's own folder below the data folder stays.
    }

    m_sounds->OnVolumeChanged = [this](int, int line, int volume) {
        // The playback master moves the slider; the slider's own move is not echoed back.
        if (line != 0)
            return;
        QSlider &slider = m_phonePage->VolumeSlider();
        const QSignalBlocker quiet(slider);
        slider.setValue(volume);
    };
    connect(&m_phonePage->VolumeSlider(), &QSlider::valueChanged, this,
            [this](int position) { m_sounds->Mixer().SetOutVolume(position); });

    mnu_dev_rec = child<QMenu>("mnu_dev_rec");
    mnu_dev_play = child<QMenu>("mnu_dev_play");
    mnu_dev_rec->menuAction()->setData(0);
    mnu_dev_play->menuAction()->setData(1);
    connect(mnu_tools, &QMenu::aboutToShow, this, [this] {
        if (IsPhoneIdle())
            BuildDeviceMenus();
    });
    if (QAction *usb = child<QAction>("mnu_usbphone"))
        connect(usb, &QAction::triggered, this, [this] { mnu_usbphoneClick(); });
    if (QAction *properties = child<QAction>("mnu_aud_opt"))
        connect(properties, &QAction::triggered, this, [] { ShowAudioProperties(); });
}

void TMainForm::PlaySoundEvent(SoundEvent event)
{
    // The device menus re-apply the playback device to the player.
    BuildDeviceMenus();
    TPlayer &player = m_sounds->WavePlay().Player();
    player.Wave_From = TwWave::icResource;
    const int sound = static_cast<int>(event);
    if (event == SoundEvent::PhoneIn) {
        TObjMixerDevice &mixer = m_sounds->Mixer();
        const int index = mixer.IndexOfMixer(m_persistent->GetDevRing());
        m_sounds->WavePlay().SetAudioDeviceID(mixer.WaveDeviceOf(index, false));
        player.Wave_Name = kMainSoundNames[1];
    } else if (sound >= 2 && sound <= 20) {
        player.Wave_Name = kMainSoundNames[static_cast<size_t>(sound)];
    } else if (event == SoundEvent::ConnectionState) {
        QApplication::beep();
        return;
    }
    player.Play();
}

// ---- Device menus -----------------------------------------------------------------

void TMainForm::BuildDeviceMenus()
{
    BuildDeviceMenu(mnu_dev_rec);
    BuildDeviceMenu(mnu_dev_play);
    m_sounds->WatchMixerNotices();
}

void TMainForm::BuildDeviceMenu(QMenu *menu)
{
    const bool playback = menu->menuAction()->data().toInt() == 1;
    TObjMixerDevice &mixer = m_sounds->Mixer();
    mixer.RefreshMixerNames();
    menu->clear();
    for (QActionGroup *old : menu->findChildren<QActionGroup *>(Qt::FindDirectChildrenOnly))
        delete old;
    auto *group = new QActionGroup(menu);
    const std::string stored = playback ? m_persistent->GetDevPlay() : m_persistent->GetDevRec();

    auto addItem = [&](const QString &caption, int tag, int mixerIndex) {
        QAction *item = menu->addAction(caption);
        item->setCheckable(true);
        item->setData(tag);
        item->setProperty(kMixerIndexProperty, mixerIndex);
        group->addAction(item);
        connect(item, &QAction::triggered, this,
                [this, item, playback] { playback ? PlaybackMenuClick(item) : RecordingMenuClick(item); });
        return item;
    };
    QAction *defaultItem = addItem(Text(LangKey::lbl_def_source), -1, -1);
    defaultItem->setChecked(stored == kDefaultDeviceName);
    menu->addSeparator();

    QAction *chosen = nullptr;
    const std::vector<std::string> names = mixer.MixerNames();
    for (size_t i = 0; i < names.size(); ++i) {
        const int index = static_cast<int>(i);
        const int id = mixer.SelectMixer(index, !playback);
        if (!(playback ? mixer.HasOutLines() : mixer.HasInLines()))
            continue;
        const QString caption = QString::fromLatin1(names[i]);
        QAction *item = addItem(caption, id, index);
        if (!chosen && withoutAmpersands(caption) == stored) {
            item->setChecked(true);
            chosen = item;
        }
    }
    // Selecting each mixer to look at its lines moved the selection; the chosen device
    // (else the default) is applied last, so it is the one the mixer keeps.
    if (!chosen) {
        defaultItem->setChecked(true);
        chosen = defaultItem;
    }
    playback ? PlaybackMenuClick(chosen) : RecordingMenuClick(chosen);
}

void TMainForm::RecordingMenuClick(QAction *item)
{
    const int tag = item->data().toInt();
    const std::string name = tag == -1 ? kDefaultDeviceName : withoutAmpersands(item->text());
    SetRecordingDevice(tag, name, item->property(kMixerIndexProperty).toInt());
}

void TMainForm::PlaybackMenuClick(QAction *item)
{
    const int tag = item->data().toInt();
    const std::string name = tag == -1 ? kDefaultDeviceName : withoutAmpersands(item->text());
    SetPlaybackDevice(tag, name, item->property(kMixerIndexProperty).toInt());
}

void TMainForm::SetRecordingDevice(int id, const std::string &name, int mixerIndex)
{
    TObjMixerDevice &mixer = m_sounds->Mixer();
    std::string stored = name;
    if (id == -1) {
        id = mixer.DefVoiceRecord();
        stored = kDefaultDeviceName;
        mixerIndex = mixer.DefaultMixerIndex(true);
    }
    m_sounds->RecordingDeviceId = id;
    if (m_calls)
        m_calls->SetDevices(m_sounds->RecordingDeviceId, m_sounds->PlaybackDeviceId);
    m_persistent->SetDevRec(stored);
    mixer.SelectInMixer(mixerIndex);
}

void TMainForm::SetPlaybackDevice(int id, const std::string &name, int mixerIndex)
{
    TObjMixerDevice &mixer = m_sounds->Mixer();
    std::string stored = name;
    if (id == -1) {
        id = mixer.DefVoicePlayback();
        stored = kDefaultDeviceName;
        mixerIndex = mixer.DefaultMixerIndex(false);
    }
    if (id == 0)
        id = -1;
    m_sounds->PlaybackDeviceId = id;
    if (m_calls)
        m_calls->SetDevices(m_sounds->RecordingDeviceId, m_sounds->PlaybackDeviceId);
    m_sounds->WavePlay().SetAudioDeviceID(id);
    m_persistent->SetDevPlay(stored);
    mixer.SelectOutMixer(mixerIndex);
    const std::string selected = mixer.GetOutMixerName();
    if (auto *box = child<QGroupBox>("gBox_out"))
        box->setTitle(selected.empty() ? Text(LangKey::lbl_def_source) : QString::fromLatin1(selected));
}

std::vector<std::string> TMainForm::RingDeviceNames()
{
    m_sounds->Mixer().RefreshMixerNames();
    return m_sounds->Mixer().MixerNames();
}

// ---- Handsets ---------------------------------------------------------------------

void TMainForm::DetectHandsets(bool silent)
{
    TMainSounds &sounds = *m_sounds;
    sounds.Doro.reset();
    sounds.Ylu.reset();
    sounds.UsbPhone.reset();
    const std::string &dir = sounds.HandsetDir();

    try {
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

void TMainForm::ReportHandsets()
{
    if (m_handsetReportSilent || !m_sounds)
        return;
    const TMainSounds &sounds = *m_sounds;
    QString lines;
    if (sounds.UsbPhone && sounds.UsbPhone->Active())
        lines += QStringLiteral("* CyberPhone USB Device Detected\r");
    if (sounds.Ylu && sounds.Ylu->Active())
        lines += QStringLiteral("* VoipIteractive USB Device Detected\r");
    if (sounds.Doro && sounds.Doro->Active())
        lines += QStringLiteral("* Doro USB Phone Detected\r");
    if (!lines.isEmpty())
        m_prompt->information(this, m_appName, lines);
}

void TMainForm::mnu_usbphoneClick() { DetectHandsets(false); }

void TMainForm::FreeSessionHandsets()
{
    m_sounds->Ylu.reset();
    m_sounds->Doro.reset();
}

void TMainForm::HandsetAnswerCall()
{
    if (m_sounds->PhoneYES)
        m_sounds->PhoneYES();
}

void TMainForm::HandsetHangUp()
{
    if (m_sounds->PhoneNO)
        m_sounds->PhoneNO();
}

void TMainForm::UsbHook(bool onHook)
{
    TMainSounds &sounds = *m_sounds;
    const int state = sounds.CurrentCallState();
    if (onHook) {
        if (state != -1) {
            HandsetHangUp();
            return;
        }
        sounds.StopPlaying();
        sounds.ChangeCallState(0);
        m_phonePage->SetDialBoxText(QString());
        return;
    }
    BringMainToFront();
    raise();
    if (state == 1) {
        HandsetAnswerCall();
    } else if (state == 0) {
        PlaySoundEvent(SoundEvent::DialTone);
        sounds.ChangeCallState(-1);
    }
}

void TMainForm::UsbCallKey()
{
    if (!m_sounds->InCall())
        HandsetAnswerCall();
}

void TMainForm::HandsetKey(const std::string &text)
{
    BringMainToFront();
    int key = -1;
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
    if (m_sounds->SendKey) {
        m_sounds->SendKey(key);
        return;
    }
    // Without a call side: the key's sound and its character in the dial box.
    PlaySoundEvent(key == 100 ? SoundEvent::KeyStar : key == 101 ? SoundEvent::KeyHash : KeySound(key));
    m_phonePage->SetDialBoxText(m_phonePage->DialBoxText()
                                + (key == 100   ? QStringLiteral("*")
                                   : key == 101 ? QStringLiteral("#")
                                                : QString::number(key)));
}

void TMainForm::HandsetAnswer()
{
    // An open dialog in front of the window is closed first.
    QWidget *front = QApplication::activeModalWidget();
    if (!front)
        front = QApplication::activePopupWidget();
    if (!front)
        front = QApplication::activeWindow();
    if (front && front != this)
        front->close();
    HandsetAnswerCall();
}

void TMainForm::YluDigit(int key)
{
    if (key != 50 && key != 60) {
        HandsetKey(std::to_string(key));
        return;
    }
    if (m_sounds->InCall()) {
        QSlider &slider = m_phonePage->VolumeSlider();
        slider.setValue(slider.value() + (key == 50 ? 10 : -10));
        return;
    }
    PageParent->setCurrentWidget(Tab2);
    TContactTree *Buddies = &m_contactsPage->Tree();
    Buddies->setFocus();
    QModelIndex current = Buddies->currentIndex();
    if (!current.isValid() && Buddies->model() && Buddies->model()->rowCount() > 0)
        current = Buddies->model()->index(0, 0);
    const QModelIndex next = key == 50 ? Buddies->indexAbove(current) : Buddies->indexBelow(current);
    if (next.isValid())
        current = next;
    if (!current.isValid())
        return;
    Buddies->setCurrentIndex(current);
    // An online contact's user name goes into the dial box.
    TObjContactList *contacts = ContactList();
    if (contacts && contacts->IsContactNode(current)) {
        const int32_t uid = current.data(TObjContactList::UidRole).toInt();
        if (contacts->GetStatus(uid) > 0)
            m_phonePage->SetDialBoxText(contacts->GetUsername(uid));
    }
}

void TMainForm::YluNumberChanged(const std::string &text)
{
    if (text.find(':') != std::string::npos)
        return;
    if (!text.empty() && !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '+')) {
        m_phonePage->UpdateCallButtons();
        return;
    }
    // The handset's own number is not echoed back to its display.
    m_phonePage->TakeHandsetNumber(QString::fromLatin1(text));
}

void TMainForm::DoroDigit(int key)
{
    const std::string text = key == 11 ? "#" : key == 10 ? "*" : std::to_string(key);
    const QString dialled = m_phonePage->DialBoxText();
    if (text == "0" && (dialled == QStringLiteral("0") || dialled == QStringLiteral("+"))) {
        // A double 0 at the start is the "+" of an international number.
        PlaySoundEvent(KeySound(0));
        m_phonePage->SetDialBoxText(QStringLiteral("+"), true);
        return;
    }
    HandsetKey(text);
}

void TMainForm::DoroNo()
{
    if (m_sounds->InCall())
        HandsetHangUp();
    else
        m_phonePage->SetDialBoxText(QString());
}
