// The main window's sounds and audio hardware on the fake wave backend, the fake mixer
// and the fake handset plug-ins: sound events, the device menus, the volume slider and
// the handsets' keys and hooks.
#include "contacts/list/ObjContactList.h"
#include "platform/audio/AlsaMixer.h"
#include "platform/audio/FakeAudio.h"
#include "platform/audio/FakeMixer.h"
#include "tests/support/FakeAlsa.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/Waits.h"
#include "tests/ui/main/MainFormFixture.h"
#include "ui/main/MainDevices.h"
#include "voice/devices/RiffFile.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QMenu>
#include <QPixmap>
#include <QSlider>
#include <QTreeView>

#include <dlfcn.h>
#include <fstream>
#include <iterator>

namespace {

// A wave-out device id per mixer that has one; mixer 1 records only.
std::shared_ptr<FakeMixer> makeSoundCards()
{
    auto mixer = std::make_shared<FakeMixer>();
    MixerSide out;
    out.master = {"Master", 10, 11};
    out.sources = {{"PCM", 12, -1}};
    MixerSide in;
    in.master = {"Capture", 20, -1};
    in.sources = {{"Mic", 21, 22}};
    in.selectedSource = 0;
    mixer->mixers = {{"Out A", out, std::nullopt}, {"In X", std::nullopt, in}, {"Out&B", out, std::nullopt}};
    mixer->waveDevices = {{{0, false}, 0}, {{1, true}, 5}, {{2, false}, 3}};
    mixer->volumes = {{10, {0, 0, 0, 31}}, {12, {0, 0, 0, 31}}, {20, {0, 0, 0, 100}}, {21, {0, 0, 0, 100}}};
    mixer->mutes = {{11, false}, {22, false}};
    return mixer;
}

// The data bytes of one of the program's sounds.
std::vector<uint8_t> soundData(const std::string &name)
{
    std::ifstream in(platform::programDir() + "sounds/" + name + ".wav", std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const RiffWaveInfo info = ParseRiffWave(file.data(), file.size());
    if (info.dataChunks.empty())
        return {};
    const auto &chunk = info.dataChunks.front();
    return {file.begin() + static_cast<std::ptrdiff_t>(chunk.offset),
            file.begin() + static_cast<std::ptrdiff_t>(chunk.offset + chunk.size)};
}

// A test hook of a fake handset plug-in (the same library the handler loaded).
template <typename F>
F fakeHook(const std::string &folder, const char *library, const char *name)
{
    void *handle = ::dlopen((folder + "/" + library).c_str(), RTLD_NOW);
    return handle ? reinterpret_cast<F>(::dlsym(handle, name)) : nullptr;
}

class MainSoundsTest : public MainFormTest {
protected:
    TMainForm &startWithSounds(const std::string &handsetDir = AbsoluteTestPath(ZELVO_TEST_HANDSET_DIR) + "/none",
                               std::vector<std::string> arguments = {})
    {
        m_form.reset();
        m_settings.reset();
        TMainForm::Options opts = options(std::move(arguments));
        opts.waveBackend = m_audio;
        opts.mixer = m_cards ? m_cards : m_mixer;
        opts.handsetDir = handsetDir;
        opts.openPcSpeaker = false;
        m_form = std::make_unique<TMainForm>(m_lang, std::move(opts));
        m_form->SetLanguageFile(platform::programDir() + "lang_pack.sib");
        m_form->SetResourceFile(platform::programDir() + "resdata.zlr");
        m_form->show();
        return *m_form;
    }

    QMenu *menu(const char *name) { return child<QMenu>(name); }
    // The captions of a menu's items; a separator is "-", a checked item ends in " *".
    QStringList items(QMenu *m)
    {
        QStringList out;
        for (QAction *a : m->actions())
            out << (a->isSeparator() ? QStringLiteral("-") : a->text() + (a->isChecked() ? " *" : ""));
        return out;
    }
    QAction *item(QMenu *m, const QString &caption)
    {
        for (QAction *a : m->actions())
            if (a->text() == caption)
                return a;
        return nullptr;
    }
    QString def() { return text(LangKey::lbl_def_source); }

    std::shared_ptr<FakeAudio> m_audio = std::make_shared<FakeAudio>(FakeAudio::Options{false, true, true, 0, 8, {}});
    std::shared_ptr<FakeMixer> m_mixer = makeSoundCards();
    // The window's mixers when set (a real backend), else m_mixer.
    std::shared_ptr<MixerBackend> m_cards;
};

// The ALSA mixer over a made-up sound system: what the menus offer is what the system
// lists when they open.
class MainAlsaDevicesTest : public MainSoundsTest {
protected:
    MainAlsaDevicesTest() { m_alsa.pcms = {{"default", ""}}; }
    // The window and its mixer go while the made-up sound system is still there.
    ~MainAlsaDevicesTest() override
    {
        m_form.reset();
        m_cards.reset();
    }

    // The window on the ALSA mixer, both devices the default.
    void startOnTheCards()
    {
        m_cards = std::make_shared<AlsaMixer>();
        startWithSounds();
        m_settings->SetDevPlay("DEF");
        m_settings->SetDevRec("DEF");
    }
    // Both device menus hold these.
    void expectMenus(const QStringList &captions)
    {
        EXPECT_EQ(items(menu("mnu_dev_play")), captions);
        EXPECT_EQ(items(menu("mnu_dev_rec")), captions);
    }
    // Opens "Tools" as the user does and closes it again.
    void openTools()
    {
        QMenu *tools = menu("mnu_tools");
        tools->popup(QPoint(0, 0));
        QApplication::processEvents();
        tools->hide();
    }
    QString volumeBox() { return child<QGroupBox>("gBox_out")->title(); }
    QStringList ringDevices()
    {
        m_form->SettingsDialogs().ShowPreferences();
        QWidget *dialog = m_form->DialogRegistry().Find(TSettingsDialogs::kDialogPreferences);
        QStringList names;
        if (!dialog)
            return names;
        auto *ring = dialog->findChild<QComboBox *>(QStringLiteral("edt_ring_device"));
        for (int i = 0; ring && i < ring->count(); ++i)
            names << ring->itemText(i);
        dialog->close();
        QApplication::processEvents();
        return names;
    }

    FakeAlsa m_alsa;
};

TEST_F(MainSoundsTest, DeviceMenusListTheCardsAndApplyTheStoredChoice)
{
    struct Case {
        const char *storedPlay;
        const char *storedRec;
        QStringList play;
        QStringList rec;
        int playId;
        int recId;
        std::string nowPlay;
        std::string nowRec;
    };
    startWithSounds(); // the default item's text comes with the language
    const QString d = def();
    const std::vector<Case> cases = {
        // The stored name is the caption without "&"; the recording card has no playback.
        {"OutB", "In X", {d, "-", "Out A", "Out&B *"}, {d, "-", "In X *"}, 3, 5, "OutB", "In X"},
        // A card that is gone falls back to the default.
        {"Gone", "Gone", {d + " *", "-", "Out A", "Out&B"}, {d + " *", "-", "In X"}, -1, -1, "DEF", "DEF"},
        // Wave device 0 plays through the default device.
        {"Out A", "DEF", {d, "-", "Out A *", "Out&B"}, {d + " *", "-", "In X"}, -1, -1, "Out A", "DEF"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.storedPlay);
        m_mixer = makeSoundCards();
        startWithSounds();
        m_settings->SetDevPlay(c.storedPlay);
        m_settings->SetDevRec(c.storedRec);
        m_form->Devices().BuildDeviceMenus();
        EXPECT_EQ(items(menu("mnu_dev_play")), c.play);
        EXPECT_EQ(items(menu("mnu_dev_rec")), c.rec);
        EXPECT_EQ(m_form->Devices().Sounds().PlaybackDeviceId, c.playId);
        EXPECT_EQ(m_form->Devices().Sounds().WavePlay().AudioDeviceID(), c.playId);
        EXPECT_EQ(m_form->Devices().Sounds().RecordingDeviceId, c.recId);
        EXPECT_EQ(m_settings->GetDevPlay(), c.nowPlay);
        EXPECT_EQ(m_settings->GetDevRec(), c.nowRec);
    }
}

TEST_F(MainSoundsTest, TheMixersAreFirstAskedWhenTheToolsMenuOpens)
{
    startWithSounds();
    QApplication::processEvents();
    // The window is up and shown: no mixer was listed or opened for it.
    EXPECT_FALSE(m_form->Devices().Sounds().MixerMade());
    EXPECT_EQ(m_mixer->opens, 0);
    EXPECT_TRUE(menu("mnu_dev_play")->actions().isEmpty());

    emit menu("mnu_tools")->aboutToShow();
    EXPECT_TRUE(m_form->Devices().Sounds().MixerMade());
    EXPECT_GT(m_mixer->opens, 0);
    EXPECT_EQ(items(menu("mnu_dev_play")), QStringList({def() + " *", "-", "Out A", "Out&B"}));
}

TEST_F(MainSoundsTest, ChoosingADeviceStoresItAndMovesThePlayerAndTheMixer)
{
    startWithSounds();
    m_settings->SetDevPlay("DEF");
    m_form->Devices().BuildDeviceMenus();
    auto *box = child<QGroupBox>("gBox_out");

    item(menu("mnu_dev_play"), "Out&B")->trigger();
    EXPECT_EQ(m_settings->GetDevPlay(), "OutB");
    EXPECT_EQ(m_form->Devices().Sounds().WavePlay().AudioDeviceID(), 3);
    EXPECT_EQ(box->title(), QStringLiteral("Out&B"));
    EXPECT_EQ(m_form->Devices().Sounds().Mixer().GetOutMixerName(), "Out&B");

    item(menu("mnu_dev_play"), "Out A")->trigger();
    EXPECT_EQ(m_settings->GetDevPlay(), "Out A");
    EXPECT_EQ(m_form->Devices().Sounds().WavePlay().AudioDeviceID(), -1);
    EXPECT_EQ(box->title(), QStringLiteral("Out A"));

    // The default item: no card is the default's here, so the box says "default".
    item(menu("mnu_dev_play"), def())->trigger();
    EXPECT_EQ(m_settings->GetDevPlay(), "DEF");
    EXPECT_EQ(box->title(), def());

    // The next sound plays on the chosen device: the player opens it anew.
    item(menu("mnu_dev_play"), "Out&B")->trigger();
    m_form->Devices().PlaySoundEvent(SoundEvent::Message);
    EXPECT_EQ(m_audio->opened(), 1);
    EXPECT_EQ(m_form->Devices().Sounds().WavePlay().AudioDeviceID(), 3);
}

// A card the desktop's sound server holds is not offered when the menus are about to be
// seen; the chosen device always stays, and a sound that cannot open it says so once.
TEST_F(MainSoundsTest, TheMenusOfferWhatOpensAndAFailingDeviceSaysSo)
{
    FakeAudio::Options options = m_audio->options();
    options.heldDevices = {{WaveDirection::Playback, 3}, {WaveDirection::Capture, 5}};
    m_audio->setOptions(options);
    startWithSounds();
    m_settings->SetDevPlay("DEF");
    m_settings->SetDevRec("DEF");
    emit menu("mnu_tools")->aboutToShow();
    EXPECT_EQ(items(menu("mnu_dev_play")), QStringList({def() + " *", "-", "Out A"}));
    EXPECT_EQ(items(menu("mnu_dev_rec")), QStringList({def() + " *", "-"}));
    // Built for a sound or a call, nothing is tried: the list is the mixers'.
    m_form->Devices().BuildDeviceMenus();
    EXPECT_EQ(items(menu("mnu_dev_play")), QStringList({def() + " *", "-", "Out A", "Out&B"}));

    // The chosen card stays, even while it is held; the sounds on it say they fail, once.
    m_settings->SetDevPlay("OutB");
    emit menu("mnu_tools")->aboutToShow();
    EXPECT_EQ(items(menu("mnu_dev_play")), QStringList({def(), "-", "Out A", "Out&B *"}));
    const QString failed = ReplacePlaceholder(text(LangKey::info_play_device_fail), "[NAME]", "OutB");
    m_form->Devices().PlaySoundEvent(SoundEvent::Message);
    m_form->Devices().PlaySoundEvent(SoundEvent::Status);
    EXPECT_EQ(m_audio->opened(), 0);
    ASSERT_EQ(m_prompt.boxes().size(), 1u);
    EXPECT_EQ(m_prompt.boxes()[0].text, failed);
    EXPECT_FALSE(m_prompt.boxes()[0].blocking);

    // Chosen again from the menu, the next failure is told again; a device that opens
    // plays without a word.
    item(menu("mnu_dev_play"), "Out&B")->trigger();
    m_form->Devices().PlaySoundEvent(SoundEvent::Message);
    EXPECT_EQ(m_prompt.boxes().size(), 2u);
    item(menu("mnu_dev_play"), "Out A")->trigger();
    m_form->Devices().PlaySoundEvent(SoundEvent::Message);
    EXPECT_EQ(m_audio->opened(), 1);
    EXPECT_EQ(m_prompt.boxes().size(), 2u);
}

TEST_F(MainSoundsTest, NoRecordingLinesLeaveOnlyTheDefault)
{
    m_mixer->mixers.erase(m_mixer->mixers.begin() + 1);
    startWithSounds();
    m_settings->SetDevRec("In X");
    m_form->Devices().BuildDeviceMenus();
    EXPECT_EQ(items(menu("mnu_dev_rec")), QStringList({def() + " *", "-"}));
    EXPECT_EQ(m_settings->GetDevRec(), "DEF");
}

TEST_F(MainSoundsTest, SoundEventsPlayTheirSoundsAndTheRingUsesTheRingDevice)
{
    startWithSounds();
    m_settings->SetDevPlay("DEF");
    m_settings->SetDevRing("Out&B");

    struct Case {
        SoundEvent event;
        const char *sound;
        int device;
    };
    const Case cases[] = {{SoundEvent::Message, "SND_MESSAGE", -1},
                          {SoundEvent::PhoneIn, "SND_PHONE_IN", 3},
                          {KeySound(9), "SND_BTN_9", -1},
                          {SoundEvent::KeyStar, "SND_BTN_ST", -1},
                          {SoundEvent::KeyHash, "SND_BTN_SQ", -1},
                          {SoundEvent::DialTone, "SND_WTONE", -1},
                          {SoundEvent::PhoneBusy, "SND_PHONE_BUSY", -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.event));
        TPlayer &player = m_form->Devices().Sounds().WavePlay().Player();
        m_form->Devices().PlaySoundEvent(c.event);
        EXPECT_EQ(player.Wave_Name, c.sound);
        EXPECT_EQ(m_form->Devices().Sounds().WavePlay().AudioDeviceID(), c.device);
        ASSERT_NE(m_audio->stream(WaveDirection::Playback), nullptr);
        // Each plays out before the next, so the next one's device is its own.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                if (auto *s = m_audio->stream(WaveDirection::Playback))
                    s->advanceClock(200);
                return !player.IsOpen();
            },
            kEventWaitMs));
    }

    // 30 is the desktop's notice sound, not the player's.
    const int opened = m_audio->opened();
    m_form->Devices().PlaySoundEvent(SoundEvent::ConnectionState);
    EXPECT_EQ(m_audio->opened(), opened);
}

TEST_F(MainSoundsTest, ThePlayedBytesAreTheSoundsData)
{
    startWithSounds();
    m_settings->SetDevPlay("DEF");
    m_form->Devices().PlaySoundEvent(SoundEvent::Status);
    FakeWaveStream *stream = m_audio->stream(WaveDirection::Playback);
    ASSERT_NE(stream, nullptr);
    std::vector<uint8_t> played;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (FakeWaveStream *s = m_audio->stream(WaveDirection::Playback)) {
                s->advanceClock(200);
                played = s->played();
            }
            return !m_form->Devices().Sounds().WavePlay().Player().IsOpen();
        },
        kEventWaitMs));
    const std::vector<uint8_t> data = soundData("SND_STATUS");
    ASSERT_FALSE(data.empty());
    ASSERT_GE(played.size(), data.size());
    EXPECT_TRUE(std::equal(data.begin(), data.end(), played.begin()));
}

TEST_F(MainSoundsTest, QuittingWhileASoundPlaysEndsCleanly)
{
    startWithSounds();
    m_settings->SetDevPlay("DEF");
    m_form->Devices().PlaySoundEvent(SoundEvent::Status);
    FakeWaveStream *stream = m_audio->stream(WaveDirection::Playback);
    ASSERT_NE(stream, nullptr);
    stream->advanceClock(40);
    ASSERT_TRUE(m_form->Devices().Sounds().WavePlay().Player().IsOpen()) << "the sound still plays";
    child<QAction>("mnu_quit")->trigger();
    EXPECT_EQ(m_quits, 1);
    // The program's exit: the window and everything it owns go while the player runs.
    m_form.reset();
    QTest::qWait(50);
}

TEST_F(MainSoundsTest, TheSliderSetsTheMixerAndAMixerNoticeMovesTheSlider)
{
    startWithSounds();
    m_settings->SetDevPlay("Out A");
    m_form->Devices().BuildDeviceMenus();
    auto *slider = child<QSlider>("c_trackBar_outMain");
    ASSERT_GT(m_form->Devices().Sounds().WatchedDescriptors(), 0u);

    m_mixer->writes.clear();
    slider->setValue(50);
    ASSERT_FALSE(m_mixer->writes.empty());
    // 50 % of 0..31, multiplied first.
    EXPECT_EQ(m_mixer->writes.back(), std::make_pair(10, 15L));

    // Someone else turns the master up: the slider follows through the notice descriptor.
    m_mixer->writes.clear();
    m_mixer->volumes[10].left = m_mixer->volumes[10].right = 31;
    m_mixer->notifyChanged(10);
    EXPECT_TRUE(QTest::qWaitFor([&] { return slider->value() == 100; }, kEventWaitMs));
    // Following the mixer writes nothing back.
    EXPECT_TRUE(m_mixer->writes.empty());
}

TEST_F(MainSoundsTest, MenusAndSliderOffscreen)
{
    startWithSounds();
    m_settings->SetDevPlay("OutB");
    m_form->Devices().BuildDeviceMenus();
    m_mixer->volumes[10].left = m_mixer->volumes[10].right = 20;
    m_mixer->notifyChanged(10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return child<QSlider>("c_trackBar_outMain")->value() == 65; }, kEventWaitMs));

    const QString folder = QStringLiteral(ZELVO_TEST_ARTEFACTS);
    QDir().mkpath(folder);
    QMenu *play = menu("mnu_dev_play");
    play->popup(QPoint(0, 0));
    QApplication::processEvents();
    EXPECT_TRUE(play->grab().save(folder + "/main-playback-devices.png", "PNG"));
    play->hide();
    auto *box = child<QGroupBox>("gBox_out");
    box->resize(220, box->sizeHint().height());
    EXPECT_TRUE(box->grab().save(folder + "/main-volume.png", "PNG"));
}

TEST_F(MainSoundsTest, PreferencesOfferTheCardsAsRingDevices)
{
    startWithSounds();
    m_settings->SetDevRing("Out&B");
    m_form->SettingsDialogs().ShowPreferences();
    QWidget *dialog = m_form->DialogRegistry().Find(TSettingsDialogs::kDialogPreferences);
    ASSERT_NE(dialog, nullptr);
    auto *ring = dialog->findChild<QComboBox *>(QStringLiteral("edt_ring_device"));
    ASSERT_NE(ring, nullptr);
    EXPECT_TRUE(ring->isEnabled());
    QStringList names;
    for (int i = 0; i < ring->count(); ++i)
        names << ring->itemText(i);
    EXPECT_EQ(names, QStringList({def(), "Out A", "In X", "Out&B"}));
    EXPECT_EQ(ring->currentText(), QStringLiteral("Out&B"));
}

// Plain ALSA: a card plugged in while the client runs is offered the next time the menus
// open, and goes when it is taken out; the default device is one entry, ticked when chosen,
// and the volume box calls it so in the window's language.
TEST_F(MainAlsaDevicesTest, TheMenusFollowTheCardsPluggedInAndOut)
{
    m_alsa.plug(
        0, "PCH", "HDA Intel PCH",
        {FakeAlsa::master(), FakeAlsa::playback("PCM"), FakeAlsa::capture("Capture"), FakeAlsa::capture("Mic")});
    m_alsa.mixers["default"] = m_alsa.cards[0].elements;
    startOnTheCards();
    const QString d = def();

    openTools();
    expectMenus({d + " *", "-", "HDA Intel PCH"});
    EXPECT_EQ(volumeBox(), d);
    child<QAction>("mnu_lang2")->trigger();
    EXPECT_EQ(volumeBox(), text(LangKey::lbl_def_source));
    EXPECT_NE(volumeBox(), d);
    EXPECT_EQ(items(menu("mnu_dev_play")).front(), text(LangKey::lbl_def_source) + " *");
    child<QAction>("mnu_lang1")->trigger();
    EXPECT_EQ(volumeBox(), d);

    // A headset comes.
    m_alsa.plug(1, "Headset", "USB Headset", {FakeAlsa::playback("Speaker"), FakeAlsa::capture("Mic")});
    openTools();
    expectMenus({d + " *", "-", "HDA Intel PCH", "USB Headset"});
    EXPECT_EQ(ringDevices(), QStringList({d, "HDA Intel PCH", "USB Headset"}));
    item(menu("mnu_dev_play"), "USB Headset")->trigger();
    item(menu("mnu_dev_rec"), "USB Headset")->trigger();
    EXPECT_EQ(m_settings->GetDevPlay(), "USB Headset");
    EXPECT_EQ(m_settings->GetDevRec(), "USB Headset");
    // Its PCM is the third ALSA lists.
    EXPECT_EQ(m_form->Devices().Sounds().PlaybackDeviceId, 2);
    EXPECT_EQ(m_form->Devices().Sounds().RecordingDeviceId, 2);
    EXPECT_EQ(volumeBox(), QStringLiteral("USB Headset"));
    openTools();
    EXPECT_EQ(items(menu("mnu_dev_play")), QStringList({d, "-", "HDA Intel PCH", "USB Headset *"}));

    // It goes again: the menus fall back to the default device.
    m_alsa.unplug(1);
    EXPECT_EQ(ringDevices(), QStringList({d, "HDA Intel PCH"}));
    openTools();
    expectMenus({d + " *", "-", "HDA Intel PCH"});
    EXPECT_EQ(m_settings->GetDevPlay(), "DEF");
    EXPECT_EQ(m_form->Devices().Sounds().PlaybackDeviceId, -1);
    EXPECT_EQ(volumeBox(), d);
}

// With a desktop sound server its own device is offered for both: its mixer has a master
// alone ("Master", "Capture"), and the cards it holds do not open.
TEST_F(MainAlsaDevicesTest, TheSoundServersOwnDeviceIsOffered)
{
    m_alsa.pcms.push_back({"pipewire", ""});
    m_alsa.plug(0, "PCH", "HDA Intel PCH", {FakeAlsa::master(), FakeAlsa::capture("Capture")});
    m_alsa.mixers["default"] = {FakeAlsa::master(), FakeAlsa::capture("Capture")};
    // The card's PCM is the server's.
    FakeAudio::Options options = m_audio->options();
    options.heldDevices = {{WaveDirection::Playback, 2}, {WaveDirection::Capture, 2}};
    m_audio->setOptions(options);
    startOnTheCards();
    const QString d = def();

    openTools();
    expectMenus({d + " *", "-", "PipeWire Sound Server"});
    item(menu("mnu_dev_play"), "PipeWire Sound Server")->trigger();
    item(menu("mnu_dev_rec"), "PipeWire Sound Server")->trigger();
    EXPECT_EQ(m_settings->GetDevPlay(), "PipeWire Sound Server");
    EXPECT_EQ(m_form->Devices().Sounds().PlaybackDeviceId, 1);
    EXPECT_EQ(m_form->Devices().Sounds().RecordingDeviceId, 1);
    EXPECT_EQ(volumeBox(), QStringLiteral("PipeWire Sound Server"));
    // The slider moves the server's master.
    child<QSlider>("c_trackBar_outMain")->setValue(30);
    EXPECT_EQ(m_form->Devices().Sounds().Mixer().GetOutMixerName(), "PipeWire Sound Server");
    openTools();
    EXPECT_EQ(items(menu("mnu_dev_play")), QStringList({d, "-", "PipeWire Sound Server *"}));
}

// ---- Handsets -----------------------------------------------------------------------

TEST_F(MainSoundsTest, DetectionWithoutHandsetsShowsNoBox)
{
    startWithSounds();
    const size_t boxes = m_prompt.boxes().size();
    m_form->Devices().mnu_usbphoneClick();
    QTest::qWait(TMainDevices::kHandsetSettleMs + 300);
    EXPECT_EQ(m_prompt.boxes().size(), boxes);
    EXPECT_FALSE(m_form->Devices().Sounds().Ylu->Active());
    EXPECT_FALSE(m_form->Devices().Sounds().Doro->Active());
    EXPECT_FALSE(m_form->Devices().Sounds().UsbPhone->Active());
}

class MainHandsetsTest : public MainSoundsTest {
protected:
    void SetUp() override
    {
        startWithSounds(m_dir);
        m_form->Devices().mnu_usbphoneClick();
        // The YL handset reports itself open in the detection's second.
        fireYl = fakeHook<void (*)(int32_t, intptr_t, const char *)>(m_dir, "handset_ylu.so", "FakeYl_Fire");
        fireHid = fakeHook<void (*)(int32_t, int32_t)>(m_dir, "handset_k10xx.so", "FakeHid_Fire");
        fireHook = fakeHook<void (*)(int32_t)>(m_dir, "handset_usbphone.so", "FakeUsb_FireHook");
        fireFunc = fakeHook<void (*)(int32_t)>(m_dir, "handset_usbphone.so", "FakeUsb_FireFunc");
        fireDtmf = fakeHook<void (*)(int32_t)>(m_dir, "handset_usbphone.so", "FakeUsb_FireDtmf");
        ASSERT_TRUE(fireYl && fireHid && fireHook && fireFunc && fireDtmf);
        fireYl(1, 0, "VoIP handset");
        TMainSounds &sounds = m_form->Devices().Sounds();
        sounds.CallState = [this] { return m_callState; };
        sounds.SetCallState = [this](int state) { m_callState = state; };
        sounds.PhoneYES = [this] { ++m_yes; };
        sounds.PhoneNO = [this] { ++m_no; };
    }
    QString dialBox() { return child<QComboBox>("PhoneEdit")->currentText(); }

    std::string m_dir = AbsoluteTestPath(ZELVO_TEST_HANDSET_DIR) + "/good";
    void (*fireYl)(int32_t, intptr_t, const char *) = nullptr;
    void (*fireHid)(int32_t, int32_t) = nullptr;
    void (*fireHook)(int32_t) = nullptr;
    void (*fireFunc)(int32_t) = nullptr;
    void (*fireDtmf)(int32_t) = nullptr;
    int m_callState = 0;
    int m_yes = 0;
    int m_no = 0;
};

TEST_F(MainHandsetsTest, DetectionListsTheActiveHandsets)
{
    const size_t boxes = m_prompt.boxes().size();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_prompt.boxes().size() > boxes; }, kEventWaitMs));
    // One handset a line.
    EXPECT_EQ(m_prompt.boxes().back().text, QStringLiteral("* CyberPhone USB Device Detected\n"
                                                           "* VoipIteractive USB Device Detected\n"
                                                           "* Doro USB Phone Detected"));
    // The detection after a login starts over with new handlers and shows no box.
    m_form->Devices().DetectHandsets(true);
    QTest::qWait(TMainDevices::kHandsetSettleMs + 300);
    EXPECT_EQ(m_prompt.boxes().size(), boxes + 1);
}

TEST_F(MainHandsetsTest, DoroKeysDialAndAnswer)
{
    // 0 then 0 is "+"; other keys are dialled as typed.
    for (int key : {0, 0, 4, 6, 11, 12}) // 11 "*", 12 "#"
        fireHid(TDoroHandler::kNoticeKey, key);
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialBox() == QStringLiteral("+46*#"); }, kEventWaitMs))
        << dialBox().toStdString();

    // No while idle empties the dial box; while ringing yes answers, no hangs up.
    fireHid(TDoroHandler::kNoticeKey, 15);
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialBox().isEmpty(); }, kEventWaitMs));
    EXPECT_EQ(m_no, 0);
    m_callState = 1;
    fireHid(TDoroHandler::kNoticeKey, 16);
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_yes == 1; }, kEventWaitMs));
    m_callState = 2;
    fireHid(TDoroHandler::kNoticeKey, 15);
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_no == 1; }, kEventWaitMs));
}

TEST_F(MainHandsetsTest, LiftingTheComHandsetPlaysTheDialToneAndPuttingItDownEndsIt)
{
    fireFunc(774); // off the hook
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_callState == -1; }, kEventWaitMs));
    EXPECT_EQ(m_form->Devices().Sounds().WavePlay().Player().Wave_Name, "SND_WTONE");
    EXPECT_TRUE(m_form->Devices().Sounds().WavePlay().Player().IsOpen());
    // A key that is no digit, "*" or "#" is ignored.
    fireDtmf(600);
    fireDtmf(512 + 7);
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialBox() == QStringLiteral("7"); }, kEventWaitMs));

    fireHook(256); // back on the hook
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_callState == 0; }, kEventWaitMs));
    EXPECT_TRUE(dialBox().isEmpty());
    EXPECT_EQ(m_no, 0);

    // Lifted while it rings: answers; put down in a call: hangs up.
    m_callState = 1;
    fireFunc(774);
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_yes == 1; }, kEventWaitMs));
    m_callState = 2;
    fireHook(256);
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_no == 1; }, kEventWaitMs));
    // The call key calls only while no call runs.
    fireFunc(776);
    QTest::qWait(100);
    EXPECT_EQ(m_yes, 1);
    m_callState = 0;
    fireFunc(776);
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_yes == 2; }, kEventWaitMs));
}

TEST_F(MainHandsetsTest, YluKeysInACallMoveTheVolumeAndItsNumberFillsTheDialBox)
{
    auto *slider = child<QSlider>("c_trackBar_outMain");
    slider->setValue(40);
    m_callState = 2;
    fireYl(11, 142, nullptr); // up
    EXPECT_TRUE(QTest::qWaitFor([&] { return slider->value() == 50; }, kEventWaitMs));
    fireYl(11, 141, nullptr); // down
    fireYl(11, 141, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return slider->value() == 30; }, kEventWaitMs));

    // The number typed on the handset; a text with ":" is a notice, not a number.
    m_callState = 0;
    fireYl(10, 0, "+4631");
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialBox() == QStringLiteral("+4631"); }, kEventWaitMs));
    fireYl(10, 0, "12:30");
    fireYl(10, 0, "Redial");
    QTest::qWait(100);
    EXPECT_EQ(dialBox(), QStringLiteral("+4631"));
}

TEST_F(MainHandsetsTest, ANumberTypedAtTheComputerShowsOnTheYluDisplay)
{
    auto clear = fakeHook<void (*)()>(m_dir, "handset_ylu.so", "FakeYl_Clear");
    auto count = fakeHook<size_t (*)()>(m_dir, "handset_ylu.so", "FakeYl_Count");
    auto entry = fakeHook<uint32_t (*)(size_t, char *, size_t *)>(m_dir, "handset_ylu.so", "FakeYl_Entry");
    ASSERT_TRUE(clear && count && entry);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_form->Devices().Sounds().Ylu->Active(); }, kEventWaitMs));
    clear();
    child<QComboBox>("PhoneEdit")->setCurrentText(QStringLiteral("555"));
    ASSERT_GE(count(), 1u);
    char bytes[64];
    size_t size = sizeof bytes;
    EXPECT_EQ(entry(count() - 1, bytes, &size), 260u);
    EXPECT_EQ(std::string(bytes, size).substr(0, 3), "555");

    // Its own number is not echoed back to it, and the text typed after it shows again.
    clear();
    fireYl(10, 0, "777");
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialBox() == QStringLiteral("777"); }, kEventWaitMs));
    EXPECT_EQ(count(), 0u);
    child<QComboBox>("PhoneEdit")->setCurrentText(QStringLiteral("7770"));
    EXPECT_EQ(count(), 1u);

    // Nothing is echoed while a call runs, nor the dial pad's keys.
    clear();
    m_callState = 2;
    child<QComboBox>("PhoneEdit")->setCurrentText(QStringLiteral("556"));
    m_callState = 0;
    m_form->Phone().KeyTone(5);
    EXPECT_EQ(dialBox(), QStringLiteral("5565"));
    EXPECT_EQ(count(), 0u);
}

} // namespace

namespace {

std::string soundsBuddy(int uid, const std::string &name, int status)
{
    return "<BUDDY><UID>" + std::to_string(uid) + "</UID><USERNAME>" + StrToBase64(name) + "</USERNAME><DISPLAY>"
           + "</DISPLAY><STATUS>" + std::to_string(status) + "</STATUS><GENDER>1</GENDER><AGE>30</AGE></BUDDY>";
}

// The devices chosen in the menus are the ones calls open, also when chosen before the
// login made the call chain.
TEST_F(MainSoundsTest, TheChosenDevicesReachTheCallsCaptureAndPlayback)
{
    answerLogins();
    startWithSounds(AbsoluteTestPath(ZELVO_TEST_HANDSET_DIR) + "/none", serverArguments());
    m_form->Devices().BuildDeviceMenus();
    item(menu("mnu_dev_rec"), "In X")->trigger();
    ASSERT_TRUE(waitLoggedIn());
    ASSERT_NE(m_form->Calls(), nullptr);
    EXPECT_EQ(m_form->Calls()->Media().waveIn_client.deviceId(), 5);
    EXPECT_EQ(m_form->Calls()->Media().waveOut_client.deviceId(), -1);
    item(menu("mnu_dev_play"), "Out&B")->trigger();
    EXPECT_EQ(m_form->Calls()->Media().waveOut_client.deviceId(), 3);
    item(menu("mnu_dev_rec"), def())->trigger();
    EXPECT_EQ(m_form->Calls()->Media().waveIn_client.deviceId(), m_form->Devices().Sounds().RecordingDeviceId);
}

TEST_F(MainSoundsTest, YluUpAndDownWhileIdleWalkTheContactsAndDialTheOnlineOnes)
{
    answerLogins();
    m_server.answer("TYPE=\"195\"", {"<TRANS TYPE=\"-195\"></TRANS>"});
    m_server.answer("TYPE=\"3\"",
                    {"<TRANS TYPE=\"-3\">" + soundsBuddy(11, "vera", 1) + soundsBuddy(12, "olle", 0) + "</TRANS>"});
    const std::string dir = AbsoluteTestPath(ZELVO_TEST_HANDSET_DIR) + "/good";
    startWithSounds(dir, serverArguments());
    ASSERT_TRUE(waitLoggedIn());
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_form->ContactList() && m_form->ContactList()->Ready(); }, kEventWaitMs));
    // The login's own detection made the handlers, without a box.
    ASSERT_TRUE(m_form->Devices().Sounds().Ylu);
    auto fire = fakeHook<void (*)(int32_t, intptr_t, const char *)>(dir, "handset_ylu.so", "FakeYl_Fire");
    ASSERT_TRUE(fire);
    auto *tree = child<QTreeView>("Buddies");
    auto *pages = child<QTabWidget>("PageParent");
    auto *dial = child<QComboBox>("PhoneEdit");
    TObjContactList &list = *m_form->ContactList();
    pages->setCurrentIndex(0);

    // Down from nothing selected: the first node, then the next one, the online contact.
    fire(11, 141, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tree->currentIndex() == list.ContactIndex(11); }, kEventWaitMs));
    EXPECT_EQ(pages->currentWidget(), child<QWidget>("Tab2"));
    EXPECT_EQ(dial->currentText(), QStringLiteral("vera"));
    // On to the offline contact: the dial box keeps the online one.
    fire(11, 141, nullptr);
    fire(11, 141, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tree->currentIndex() == list.ContactIndex(12); }, kEventWaitMs));
    EXPECT_EQ(dial->currentText(), QStringLiteral("vera"));
    // Up twice: back to the online one.
    dial->setCurrentText(QString());
    fire(11, 142, nullptr);
    fire(11, 142, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tree->currentIndex() == list.ContactIndex(11); }, kEventWaitMs));
    EXPECT_EQ(dial->currentText(), QStringLiteral("vera"));
}

} // namespace

namespace {

TEST_F(MainHandsetsTest, AnsweringOnTheYluHandsetClosesAnOpenDialogFirst)
{
    m_form->SettingsDialogs().ShowPreferences();
    QPointer<QWidget> dialog = m_form->DialogRegistry().Find(TSettingsDialogs::kDialogPreferences);
    ASSERT_TRUE(dialog);
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    fireYl(11, 145, nullptr); // the handset's answer key while idle
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_yes == 1; }, kEventWaitMs));
    EXPECT_TRUE(!dialog || !dialog->isVisible());
}

} // namespace
