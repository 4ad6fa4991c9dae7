// Calls in the main window, offscreen and in process: a scripted front-end server, a
// scripted media server and fake sound devices on a real clock.
#include "contacts/list/ObjContactList.h"
#include "core/brand/LangMod.h"
#include "core/protocol/EventIds.h"
#include "core/protocol/ObjEventInternal.h"
#include "core/protocol/TransParser.h"
#include "core/session/ObjAccount.h"
#include "core/session/OwnPresence.h"
#include "core/session/Session.h"
#include "core/text/StrUtils.h"
#include "platform/FileIo.h"
#include "platform/audio/FakeAudio.h"
#include "tests/support/FakeShell.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/ProcessCounts.h"
#include "tests/support/ScriptedMediaServer.h"
#include "tests/support/UnreadableFiles.h"
#include "tests/support/Waits.h"
#include "tests/ui/main/FakeMpris.h"
#include "tests/ui/main/MainFormFixture.h"
#include "ui/calls/CallMedia.h"
#include "ui/dialogs/dlg_Chat.h"
#include "ui/dialogs/dlg_CntPref.h"
#include "ui/dialogs/dlg_PhoneLog.h"
#include "ui/dialogs/dlg_VCard.h"
#include "ui/main/MainDevices.h"
#include "ui/main/MainTexts.h"
#include "ui/pages/ChatWindows.h"
#include "ui/widgets/PromptService.h"
#include "voice/base/G711.h"
#include "voice/call/ObjPhoneCall.h"
#include "voice/codecs/CodecPluginLoader.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QTcpSocket>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace {

// A line from the server that the client reads as the event id.
std::string serverLine(int32_t eventId, const std::string &body)
{
    for (int32_t type = -1000; type <= 1000; ++type)
        if (TTransParser::EventIdForType(type) == eventId)
            return "<TRANS TYPE=\"" + std::to_string(type) + "\">" + body + "</TRANS>";
    ADD_FAILURE() << "no TRANS type for event " << eventId;
    return std::string();
}

std::string userMediaLine(int uid, const std::string &port, int tcp = 0, int id = 11, int key = 22)
{
    return serverLine(EventId::kUserCallMedia, "<ID>" + std::to_string(id) + "</ID><KEY>" + std::to_string(key)
                                                   + "</KEY><IP>127.0.0.1</IP><TCP>" + std::to_string(tcp)
                                                   + "</TCP><PORT>" + port + "</PORT><UID>" + std::to_string(uid)
                                                   + "</UID>");
}

std::string userMediaLine(int uid, uint16_t port, int tcp = 0, int id = 11, int key = 22)
{
    return userMediaLine(uid, std::to_string(port), tcp, id, key);
}

std::string incomingUserLine(int uid, const std::string &name)
{
    return serverLine(EventId::kIncomingUserCall, "<USERNAME>" + StrToBase64(name) + "</USERNAME><UID>"
                                                      + std::to_string(uid)
                                                      + "</UID><AGE>30</AGE><GENDER>1</GENDER><STATUS>1</STATUS>");
}

int32_t callerIdWord(const std::vector<uint8_t> &payload, size_t at)
{
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(payload[at + i]) << (8 * i);
    return static_cast<int32_t>(value);
}

// A media server that acknowledges the caller id, answers a hello with its format
// record and, when asked, echoes the audio.
void scriptMedia(ScriptedMediaServer &media, uint16_t tag, uint8_t priority, std::vector<uint8_t> codecs, bool echo)
{
    media.setAnswerCallerId(true);
    media.setFormatReply(tag, priority, std::move(codecs));
    media.setEchoAudio(echo);
}

// Waits with the window's loop running (the link's timers are the window's).
bool waitPackets(ScriptedMediaServer &media, uint8_t command, size_t count, int ms = kEventWaitMs)
{
    return QTest::qWaitFor([&] { return media.packetsWithCommand(command).size() >= count; }, ms);
}

uint32_t le32(const std::vector<uint8_t> &bytes, size_t at) { return static_cast<uint32_t>(callerIdWord(bytes, at)); }

// The first format record the client sent: the codec's tag, 8000 Hz, the sample bits,
// one channel, the offered codec list and, for a plug-in codec, its mode and library.
void expectFirstFormatRecord(ScriptedMediaServer &media, uint32_t tag, uint32_t bits, std::vector<uint8_t> list,
                             uint8_t mode, const std::string &library)
{
    ASSERT_TRUE(waitPackets(media, cmd_inOutIPPacket_formatAudio, 1));
    const auto record = media.packetsWithCommand(cmd_inOutIPPacket_formatAudio)[0].payload;
    ASSERT_EQ(record.size(), 154u);
    EXPECT_EQ(le32(record, 0), tag);
    EXPECT_EQ(le32(record, 4), 8000u);
    EXPECT_EQ(le32(record, 8), bits);
    EXPECT_EQ(le32(record, 12), 1u);
    EXPECT_EQ(std::vector<uint8_t>(record.begin() + 17, record.begin() + 20), list);
    EXPECT_EQ(record[20], mode);
    std::string name;
    for (size_t i = 24; i + 1 < record.size() && record[i]; i += 2)
        name += static_cast<char>(record[i]);
    EXPECT_EQ(name, library);
}

std::string readWhole(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

class MainCallsTest : public MainFormTest {
protected:
    MainCallsTest()
    {
        FakeAudio::Options audio;
        audio.realClock = true;
        m_fake = std::make_shared<FakeAudio>(audio);
        m_audio = m_fake;
        // The iLBC plug-in is the one built into the program folder.
        setCodecPluginPolicy({platform::programDir(), {"ilbccodec_pwplugin.so"}});
    }
    ~MainCallsTest() override
    {
        m_form.reset();
        setCodecPluginPolicy(m_pluginPolicy);
    }

    // What playback is fed, whatever thread feeds it.
    void recordPlayback()
    {
        m_form->Calls()->Media().waveOut_client.setOnFeedChunk(
            [this](unavclInOutPipe *, const uint8_t *data, uint32_t size) {
                std::lock_guard<std::mutex> guard(m_playedLock);
                m_played.insert(m_played.end(), data, data + size);
            });
    }
    std::vector<uint8_t> played()
    {
        std::lock_guard<std::mutex> guard(m_playedLock);
        return m_played;
    }

    void logIn()
    {
        answerLogins();
        start(serverArguments());
        ASSERT_TRUE(waitLoggedIn());
        ASSERT_NE(m_form->Calls(), nullptr);
    }

    int state() { return m_form->Calls() ? m_form->Calls()->State() : 0; }
    bool waitState(int wanted, int ms = kEventWaitMs)
    {
        return QTest::qWaitFor([&] { return state() == wanted; }, ms);
    }
    bool waitLine(const std::string &text, int ms = kEventWaitMs)
    {
        return QTest::qWaitFor([&] { return lineIndex(text) >= 0; }, ms);
    }
    QString label(const char *name) { return child<QLabel>(name)->text(); }

    // An outgoing call to user 77 ("bob") whose media server is `media`.
    void callBob(ScriptedMediaServer &media, int tcp = 0)
    {
        m_comm->InternalEvent().PostCallUser(77, 30, "bob", 1, 1);
        ASSERT_EQ(state(), kCallOutRinging);
        ASSERT_TRUE(waitLine("<TRANS TYPE=\"7\""));
        EXPECT_NE(m_server.line(lineIndex("<TRANS TYPE=\"7\"")).find("77"), std::string::npos);
        m_server.sendLine(userMediaLine(77, media.port(), tcp));
        ASSERT_TRUE(waitState(kCallOutgoingTalk));
    }

    // A call whose media server answers with this format and echoes the audio: the fake
    // capture's 1 kHz tone comes back out of playback as 1 kHz.
    void expectEchoedTonePlays(uint16_t tag, uint8_t priority, std::vector<uint8_t> codecs, const char *codecLabel)
    {
        logIn();
        recordPlayback();
        ScriptedMediaServer media(ScriptedMediaServer::Udp);
        scriptMedia(media, tag, priority, std::move(codecs), true);
        callBob(media);
        ASSERT_TRUE(QTest::qWaitFor([&] { return played().size() >= 16000; }, kEventWaitMs)) << played().size();
        const auto bytes = played();
        // The last half second: a 1 kHz tone crosses zero twice a millisecond.
        std::vector<int16_t> samples(bytes.size() / 2);
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
        const size_t from = samples.size() - 4000;
        int crossings = 0;
        double energy = 0;
        for (size_t i = from + 1; i < samples.size(); ++i) {
            if ((samples[i - 1] < 0) != (samples[i] < 0))
                ++crossings;
            energy += double(samples[i]) * samples[i];
        }
        EXPECT_GT(energy / 4000, 1e5) << "the played audio is silence";
        EXPECT_NEAR(crossings / 0.5 / 2, 1000.0, 60.0);
        EXPECT_EQ(label("lbl_prefCodec"), text(codecLabel));
        m_form->Phone().PhoneNO();
    }

    // Waits for done while moving the hand-driven call clock on in steps of 100 ms; for
    // tests that set m_callScheduler to m_manual.
    bool spin(const std::function<bool()> &done)
    {
        return QTest::qWaitFor(
            [&] {
                m_manual.runPosted();
                m_manual.advance(100);
                return done();
            },
            kEventWaitMs);
    }

    // For tests whose sound devices run on the fake's own clock (m_fake without its real
    // clock): the microphone's next 40 ms buffer, once the device has one queued.
    bool micTakes40Ms()
    {
        FakeWaveStream *mic = m_fake->stream(WaveDirection::Capture);
        if (!mic || !QTest::qWaitFor([&] { return mic->queued() > 0; }, kEventWaitMs))
            return false;
        mic->advanceClock(40);
        return true;
    }

    std::shared_ptr<FakeAudio> m_fake;
    ManualScheduler m_manual;
    CodecPluginPolicy m_pluginPolicy = codecPluginPolicy();
    std::mutex m_playedLock;
    std::vector<uint8_t> m_played;
};

TEST_F(MainCallsTest, OutgoingUserCallOverALawFromRingBackToHangUp)
{
    // The microphone gives audio only as the test hands it over.
    m_fake->setOptions({});
    logIn();
    ScriptedMediaServer media(ScriptedMediaServer::Udp);
    scriptMedia(media, 6, 255, {2, 0, 0}, true);
    callBob(media);
    EXPECT_TRUE(tabVisible("TabPhone"));
    EXPECT_TRUE(label("PhoneTitle").contains(QStringLiteral("href=\"77\"")));
    EXPECT_EQ(label("lbl_connType"), text("info_phn_conn_udp"));

    // The caller id carries the call's ID and KEY.
    ASSERT_TRUE(waitPackets(media, cmd_inOutIPPacket_callerId, 1));
    const auto callerId = media.packetsWithCommand(cmd_inOutIPPacket_callerId)[0].payload;
    ASSERT_EQ(callerId.size(), 8u);
    EXPECT_EQ(callerIdWord(callerId, 0), 11);
    EXPECT_EQ(callerIdWord(callerId, 4), 22);

    // The server leads with A-law: a 320-byte packet for every 40 ms buffer of the
    // microphone, once the first has made its way through; the echoed audio starts the
    // call timer and reaches playback.
    ASSERT_TRUE(QTest::qWaitFor([&] { return label("lbl_prefCodec") == text("info_codec_high"); }, kEventWaitMs));
    const auto sent = [&] { return media.packetsWithCommand(cmd_inOutIPPacket_audio).size(); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return sent() > 0 || (micTakes40Ms() && sent() > 0); }, kEventWaitMs));
    for (int buffer = 0; buffer < 24; ++buffer) {
        const size_t before = sent();
        ASSERT_TRUE(micTakes40Ms());
        ASSERT_TRUE(waitPackets(media, cmd_inOutIPPacket_audio, before + 1)) << buffer;
    }
    const auto audio = media.packetsWithCommand(cmd_inOutIPPacket_audio);
    for (size_t i = 0; i < audio.size(); ++i)
        ASSERT_EQ(audio[i].payload.size(), 320u) << i;
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_form->Calls()->Call().duration >= 1; }, kEventWaitMs));
    EXPECT_TRUE(label("PhoneStatus").startsWith(text("info_call_dur").left(3)));
    EXPECT_TRUE(m_form->Calls()->Media().PlaybackConnected());
    EXPECT_TRUE(child<QToolButton>("btn_phn_mute")->isEnabled());
    // The profile button's hint names the party's profile, not the user's own.
    EXPECT_EQ(child<QToolButton>("btn_phn_profile")->toolTip(), MainFormText("pop_profile", m_lang.ActiveLanguage()));
    // The phone tab during the call, kept for a look.
    QDir().mkpath(QStringLiteral(ZELVO_TEST_ARTEFACTS));
    EXPECT_TRUE(m_form->grab().save(QStringLiteral(ZELVO_TEST_ARTEFACTS "/main-call.png"), "PNG"));

    m_form->Phone().PhoneNO();
    EXPECT_TRUE(waitLine("<TRANS TYPE=\"8\""));
    EXPECT_TRUE(waitPackets(media, cmd_inOutIPPacket_bye, 1));
    EXPECT_FALSE(m_form->Calls()->Media().waveIn_client.active());
    EXPECT_FALSE(m_form->Calls()->Media().ipClient.active());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tabVisible("TabPhone"); }, kEventWaitMs));
    EXPECT_EQ(state(), kCallIdle);
    EXPECT_TRUE(waitLine("<TRANS TYPE=\"257\""));
}

// While a call captures, "Tools" keeps the two device menus shut: the call keeps the
// devices it opened. With the call over they open again and are built anew.
TEST_F(MainCallsTest, TheDeviceMenusAreShutWhileACallCaptures)
{
    logIn();
    ScriptedMediaServer media(ScriptedMediaServer::Udp);
    scriptMedia(media, 6, 255, {2, 0, 0}, true);
    QMenu *tools = child<QMenu>("mnu_tools");
    QMenu *recording = child<QMenu>("mnu_dev_rec");
    QMenu *playback = child<QMenu>("mnu_dev_play");
    const auto openTools = [&] {
        tools->popup(QPoint(0, 0));
        QApplication::processEvents();
        const bool open = recording->menuAction()->isEnabled() && playback->menuAction()->isEnabled();
        const bool shut = !recording->menuAction()->isEnabled() && !playback->menuAction()->isEnabled();
        tools->hide();
        return open ? 1 : shut ? 0 : -1;
    };
    EXPECT_EQ(openTools(), 1);

    callBob(media);
    ASSERT_TRUE(m_form->Calls()->Media().CaptureActive());
    playback->clear();
    EXPECT_EQ(openTools(), 0);
    EXPECT_TRUE(playback->actions().isEmpty()) << "rebuilt during the call";

    m_form->Phone().PhoneNO();
    ASSERT_TRUE(QTest::qWaitFor([&] { return state() == kCallIdle; }, kEventWaitMs));
    EXPECT_FALSE(m_form->Calls()->Media().CaptureActive());
    EXPECT_EQ(openTools(), 1);
    EXPECT_FALSE(playback->actions().isEmpty());
}

TEST_F(MainCallsTest, IlbcNegotiatedSendsFiftyByteFramesEveryThirtyMs)
{
    // The microphone runs on the fake's own clock, moved by the test: the frames are
    // counted against the audio captured, which a busy machine cannot stretch.
    m_fake->setOptions({});
    logIn();
    ScriptedMediaServer media(ScriptedMediaServer::Udp);
    scriptMedia(media, 0, 9, {1, 2, 0}, false);
    callBob(media);
    ASSERT_TRUE(QTest::qWaitFor([&] { return label("lbl_prefCodec") == text("info_codec_low"); }, kEventWaitMs))
        << qPrintable(label("lbl_prefCodec"));
    // The record offered is the iLBC plug-in's, at the call's 8000 Hz, 16 bits, mono.
    expectFirstFormatRecord(media, 0, 16, {1, 2, 3}, 3, "ilbccodec_pwplugin.dll");
    const auto sent = [&] { return media.packetsWithCommand(cmd_inOutIPPacket_audio).size(); };
    const size_t before = sent();
    // 1.2 s of audio, handed over buffer by buffer as the device would, each once the
    // frames of the audio so far are out: a frame for every 30 ms.
    for (int ms = 40; ms <= 1200; ms += 40) {
        ASSERT_TRUE(micTakes40Ms()) << ms;
        ASSERT_TRUE(QTest::qWaitFor([&] { return sent() >= before + ms / 30; }, kEventWaitMs))
            << sent() - before << " frames after " << ms << " ms";
    }
    QTest::qWait(100); // time for a frame too many to show
    const auto audio = media.packetsWithCommand(cmd_inOutIPPacket_audio);
    EXPECT_EQ(audio.size(), before + 40);
    for (size_t i = before; i < audio.size(); ++i)
        ASSERT_EQ(audio[i].payload.size(), 50u) << i;
    m_form->Phone().PhoneNO();
}

// The server moves an iLBC call to A-law: once the first A-law packet is out, no iLBC
// frame the old encoder still held follows it.
TEST_F(MainCallsTest, SwitchingToALawSendsNoIlbcFrameAfterTheFirstALawPacket)
{
    logIn();
    ScriptedMediaServer media(ScriptedMediaServer::Tcp);
    scriptMedia(media, 0, 9, {1, 2, 0}, false);
    callBob(media, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return label("lbl_prefCodec") == text("info_codec_low"); }, kEventWaitMs));
    ASSERT_TRUE(waitPackets(media, cmd_inOutIPPacket_audio, 10));
    media.setFormatReply(6, 255, {2, 0, 0});
    ASSERT_TRUE(media.sendFormatReply());
    ASSERT_TRUE(QTest::qWaitFor([&] { return label("lbl_prefCodec") == text("info_codec_high"); }, kEventWaitMs));
    // The iLBC encoder was shut before A-law took over: nothing it held can follow.
    EXPECT_FALSE(m_form->Calls()->Media().codecIn_ilbc.active());
    EXPECT_TRUE(m_form->Calls()->Media().codecIn_alaw.active());
    const size_t before = media.packetsWithCommand(cmd_inOutIPPacket_audio).size();
    ASSERT_TRUE(waitPackets(media, cmd_inOutIPPacket_audio, before + 25));
    const auto audio = media.packetsWithCommand(cmd_inOutIPPacket_audio);
    size_t first = audio.size();
    for (size_t i = 0; i < audio.size(); ++i)
        if (audio[i].payload.size() == 320u) {
            first = i;
            break;
        }
    ASSERT_LT(first, audio.size());
    for (size_t i = first; i < audio.size(); ++i)
        EXPECT_EQ(audio[i].payload.size(), 320u) << i;
    m_form->Phone().PhoneNO();
}

TEST_F(MainCallsTest, IncomingUserCallAnsweredRefusedAndBusy)
{
    // The sound devices' clock stands still unless the test moves it: a sound that stops
    // was stopped, it did not run out.
    m_fake->setOptions({});
    logIn();
    // Answered: TRANS 9, then the media set-up makes it a conversation.
    m_server.sendLine(incomingUserLine(88, "carl"));
    ASSERT_TRUE(waitState(kCallRinging));
    EXPECT_EQ(label("PhoneStatTitle"), text("info_phn_from"));
    EXPECT_TRUE(child<QPushButton>("btn_answer_phone")->isEnabled());
    // The ring plays; answering silences it before any of its audio time has passed, as
    // soon as the device has returned what it held.
    TPlayer &player = m_form->Devices().Sounds().WavePlay().Player();
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.IsPlaying(); }, kEventWaitMs));
    m_form->Phone().PhoneYES();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !player.IsPlaying(); }, kEventWaitMs));
    EXPECT_EQ(state(), kCallAnswering);
    ASSERT_TRUE(waitLine("<TRANS TYPE=\"9\""));
    ScriptedMediaServer media(ScriptedMediaServer::Udp);
    scriptMedia(media, 6, 255, {2, 0, 0}, false);
    m_server.sendLine(userMediaLine(88, media.port()));
    ASSERT_TRUE(waitState(kCallIncomingTalk));
    // A second caller meanwhile is answered busy; the current call stays.
    m_server.sendLine(incomingUserLine(89, "dora"));
    ASSERT_TRUE(waitLine("<TRANS TYPE=\"10\""));
    EXPECT_EQ(state(), kCallIncomingTalk);
    // The peer hangs up.
    m_server.sendLine(serverLine(EventId::kPeerHungUp, "<UID>88</UID>"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_form->Calls()->Media().waveIn_client.active(); }, kEventWaitMs));
    ASSERT_TRUE(waitState(kCallIdle));

    // Refused while ringing: TRANS 8, nothing counted as missed.
    m_server.sendLine(incomingUserLine(90, "eve"));
    ASSERT_TRUE(waitState(kCallRinging));
    const size_t before = m_server.lines().size();
    m_form->Phone().PhoneNO();
    ASSERT_TRUE(QTest::qWaitFor([&] { return lineIndex("<TRANS TYPE=\"8\"", before) >= 0; }, kEventWaitMs));
    EXPECT_EQ(m_form->Calls()->Call().GetMissedTotal(), 0);
    ASSERT_TRUE(waitState(kCallIdle));

    // Busy status (3) answers busy at once; "on the phone" (4) too while idle.
    for (Presence status : {Presence::Busy, Presence::OnThePhone}) {
        m_form->OwnPresence()->ServerReported(status);
        const size_t from = m_server.lines().size();
        m_server.sendLine(incomingUserLine(91, "finn"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return lineIndex("<TRANS TYPE=\"10\"", from) >= 0; }, kEventWaitMs))
            << ToWire(status);
        EXPECT_EQ(state(), kCallIdle) << ToWire(status);
    }
}

TEST_F(MainCallsTest, RestrictedCallsAndCrossingCalls)
{
    logIn();
    m_settings->SetPhnRestrict(true);
    m_server.sendLine(incomingUserLine(92, "gus"));
    ASSERT_TRUE(waitLine("<TRANS TYPE=\"12\""));
    EXPECT_EQ(state(), kCallIdle);
    m_settings->SetPhnRestrict(false);

    // We (4711) call 77 while 77 calls us: the higher UID does not answer.
    m_comm->InternalEvent().PostCallUser(77, 30, "bob", 1, 1);
    ASSERT_TRUE(waitLine("<TRANS TYPE=\"7\""));
    m_server.sendLine(incomingUserLine(77, "bob"));
    QTest::qWait(200);
    EXPECT_EQ(state(), kCallOutRinging);
    EXPECT_LT(lineIndex("<TRANS TYPE=\"9\""), 0);
    m_form->Phone().PhoneNO();
    ASSERT_TRUE(waitState(kCallIdle));
    // A caller with a UID above ours is answered by us.
    m_comm->InternalEvent().PostCallUser(9000, 30, "zed", 1, 1);
    m_server.sendLine(incomingUserLine(9000, "zed"));
    ASSERT_TRUE(waitState(kCallAnswering));
    ASSERT_TRUE(waitLine("<TRANS TYPE=\"9\""));
    m_form->Phone().PhoneNO();
}

TEST_F(MainCallsTest, MuteDialPadKeypadAndEscape)
{
    // The microphone gives audio only as the test hands it over: what was sent before the
    // mute is all out before it, whatever the machine's load.
    m_fake->setOptions({});
    logIn();
    ScriptedMediaServer media(ScriptedMediaServer::Udp);
    scriptMedia(media, 6, 255, {2, 0, 0}, true);
    callBob(media);
    const auto sent = [&] { return media.packetsWithCommand(cmd_inOutIPPacket_audio).size(); };
    // The microphone fed until five packets are out (the way holds a few buffers).
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            FakeWaveStream *mic = m_fake->stream(WaveDirection::Capture);
            if (mic && mic->queued() > 0 && sent() < 5)
                mic->advanceClock(40);
            return sent() >= 5;
        },
        kEventWaitMs));

    // The dial pad's 5 sends DTMF 5 and appends "5".
    child<QPushButton>("btn_dp_5")->click();
    ASSERT_TRUE(waitPackets(media, cmd_inOutIPPacket_dtmf0 + 5, 1));
    EXPECT_EQ(child<QComboBox>("PhoneEdit")->currentText(), QStringLiteral("5"));
    // The keypad's 5 without focus in the dial box only appends.
    child<QPushButton>("btn_answer_phone")->setFocus();
    QTest::keyClick(child<QPushButton>("btn_answer_phone"), Qt::Key_5, Qt::KeypadModifier);
    EXPECT_EQ(child<QComboBox>("PhoneEdit")->currentText(), QStringLiteral("55"));
    QTest::qWait(200);
    EXPECT_EQ(media.packetsWithCommand(cmd_inOutIPPacket_dtmf0 + 5).size(), 1u);

    // Mute stops the audio and starts the keep-alive: 400 ms from the microphone send
    // nothing.
    child<QToolButton>("btn_phn_mute")->click();
    EXPECT_TRUE(m_form->Calls()->Media().Muted());
    const size_t beforeMute = sent();
    for (int buffer = 0; buffer < 10; ++buffer)
        ASSERT_TRUE(micTakes40Ms()) << buffer;
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_fake->stream(WaveDirection::Capture)->queued() > 0; }, kEventWaitMs));
    QTest::qWait(100); // time for a packet that should not be there to show
    EXPECT_EQ(sent(), beforeMute);
    EXPECT_TRUE(m_form->Calls()->Media().ipClient.keepAliveTimerActive());

    // Escape hangs up; the next call starts unmuted.
    QTest::keyClick(child<QPushButton>("btn_answer_phone"), Qt::Key_Escape);
    ASSERT_TRUE(waitLine("<TRANS TYPE=\"8\""));
    ASSERT_TRUE(waitState(kCallIdle));
    EXPECT_FALSE(m_form->Calls()->Media().Muted());
    EXPECT_FALSE(child<QToolButton>("btn_phn_mute")->isChecked());
}

// Muted while it still rings: the link connects muted, and the button and the menu
// still say so; unmuting lets the audio out.
TEST_F(MainCallsTest, MuteSetBeforeTheLinkConnectsHolds)
{
    logIn();
    ScriptedMediaServer media(ScriptedMediaServer::Udp);
    scriptMedia(media, 6, 255, {2, 0, 0}, false);
    m_comm->InternalEvent().PostCallUser(77, 30, "bob", 1, 1);
    ASSERT_TRUE(waitLine("<TRANS TYPE=\"7\""));
    child<QAction>("mnu_mute")->trigger();
    ASSERT_TRUE(m_form->Calls()->Media().Muted());
    m_server.sendLine(userMediaLine(77, media.port()));
    ASSERT_TRUE(waitState(kCallOutgoingTalk));
    ASSERT_TRUE(waitPackets(media, cmd_inOutIPPacket_formatAudio, 1));
    QTest::qWait(600);
    EXPECT_EQ(media.packetsWithCommand(cmd_inOutIPPacket_audio).size(), 0u);
    EXPECT_TRUE(m_form->Calls()->Media().Muted());
    EXPECT_TRUE(child<QToolButton>("btn_phn_mute")->isChecked());
    EXPECT_TRUE(child<QAction>("mnu_mute")->isChecked());

    child<QAction>("mnu_mute")->trigger();
    EXPECT_FALSE(m_form->Calls()->Media().Muted());
    EXPECT_TRUE(waitPackets(media, cmd_inOutIPPacket_audio, 5));
    m_form->Phone().PhoneNO();
}

TEST_F(MainCallsTest, ALawToneEchoedByTheServerPlaysAsOneKilohertz)
{
    expectEchoedTonePlays(6, 255, {2, 0, 0}, "info_codec_high");
}

TEST_F(MainCallsTest, IlbcToneEchoedByTheServerPlaysAsOneKilohertz)
{
    expectEchoedTonePlays(0, 9, {1, 2, 0}, "info_codec_low");
}

TEST_F(MainCallsTest, WithoutTheIlbcPlugInACallSpeaksALaw)
{
    setCodecPluginPolicy({m_home.path() + "/no-plugins", {"ilbccodec_pwplugin.so"}});
    logIn();
    ASSERT_FALSE(m_form->Calls()->Media().IlbcAvailable());
    ScriptedMediaServer media(ScriptedMediaServer::Udp);
    media.setAnswerCallerId(true);
    // The server would rather speak iLBC; this client leads and offers A-law first.
    media.setFormatReply(0, 9, {1, 2, 0});
    callBob(media);
    ASSERT_TRUE(waitPackets(media, cmd_inOutIPPacket_audio, 15));
    const auto audio = media.packetsWithCommand(cmd_inOutIPPacket_audio);
    for (size_t i = 5; i < audio.size(); ++i)
        ASSERT_EQ(audio[i].payload.size(), 320u) << i;
    EXPECT_EQ(label("lbl_prefCodec"), text("info_codec_high"));
    // The record offered is A-law's tag with its PCM side, 8000 Hz, 16 bits, mono, and
    // A-law alone in its list.
    expectFirstFormatRecord(media, 6, 16, {2, 0, 0}, 0, "");
    m_form->Phone().PhoneNO();
}

// The server streams on while the call ends: nothing it sent restarts the call timer, so
// the log holds the call's own length and the record stays reset for the next call.
TEST_F(MainCallsTest, AudioArrivingAsTheCallEndsLeavesTheNextCallAlone)
{
    logIn();
    const std::string logFile = m_form->Calls()->Call().LogFileName();
    ScriptedMediaServer media(ScriptedMediaServer::Udp);
    scriptMedia(media, 6, 255, {2, 0, 0}, false);
    callBob(media);
    std::atomic<bool> streaming{true};
    std::thread stream([&] {
        const std::vector<uint8_t> silence(320, 0xd5);
        while (streaming.load()) {
            media.sendAudio(silence);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_form->Calls()->Call().duration >= 1; }, kEventWaitMs));
    m_form->Phone().PhoneNO();
    // The tab says at once that the call ended, and while the server streams on no timer
    // counts the ended call on.
    EXPECT_EQ(label("PhoneStatus"), text("fld_phn_stat_5"));
    const int32_t ended = m_form->Calls()->Call().duration;
    QTest::qWait(1000);
    EXPECT_EQ(m_form->Calls()->Call().duration, ended);
    EXPECT_FALSE(m_form->Calls()->CallTimerRunning());
    streaming.store(false);
    stream.join();
    ASSERT_TRUE(waitState(kCallIdle));
    const std::string log = readWhole(logFile);
    const std::string last = log.substr(log.rfind('\n', log.size() - 3) + 1);
    EXPECT_LE(std::stoi(last.substr(last.rfind(',') + 1)), 2) << last;
    // No timer ticks the reset record on.
    QTest::qWait(1500);
    EXPECT_EQ(m_form->Calls()->Call().duration, -1);

    // The next call starts from zero and logs its own length.
    m_server.sendLine(incomingUserLine(88, "carl"));
    ASSERT_TRUE(waitState(kCallRinging));
    EXPECT_EQ(m_form->Calls()->Call().duration, -1);
    m_form->Phone().PhoneNO();
    ASSERT_TRUE(waitState(kCallIdle));
}

TEST_F(MainCallsTest, AudioThatCannotOpenEndsTheCallCleanly)
{
    FakeAudio::Options failing;
    failing.openResult = 2;
    m_fake->setOptions(failing);
    logIn();
    ScriptedMediaServer media(ScriptedMediaServer::Udp);
    media.setAnswerCallerId(true);
    m_comm->InternalEvent().PostCallUser(77, 30, "bob", 1, 1);
    ASSERT_TRUE(waitLine("<TRANS TYPE=\"7\""));
    const int attempts = m_fake->openAttempts(WaveDirection::Capture);
    m_server.sendLine(userMediaLine(77, media.port()));
    ASSERT_TRUE(waitLine("<TRANS TYPE=\"8\""));
    // The window asked the microphone once: it did not sit in the loop retrying it.
    EXPECT_EQ(m_fake->openAttempts(WaveDirection::Capture), attempts + 1);
    EXPECT_EQ(label("PhoneStatus"), text("fld_phn_stat_6"));
    EXPECT_FALSE(m_form->Calls()->Media().waveIn_client.active());
    EXPECT_FALSE(m_form->Calls()->Media().ipClient.active());
    EXPECT_TRUE(m_prompt.shown(text("fld_phn_stat_6")));
    ASSERT_TRUE(waitState(kCallIdle));
}

// A set-up whose port is no port opens nothing (neither the link nor a device, so
// nothing is waited for): the answered call ends, the server and the user are told, and
// the nine set-ups behind it in the same burst find the call over.
TEST_F(MainCallsTest, AMediaSetUpWithAPortThatIsNoneEndsTheAnsweredCall)
{
    for (const char *port : {"99999", "70000", "0"}) {
        SCOPED_TRACE(port);
        if (!m_form)
            logIn();
        m_server.sendLine(incomingUserLine(88, "carl"));
        ASSERT_TRUE(waitState(kCallRinging));
        m_form->Phone().PhoneYES();
        ASSERT_TRUE(waitLine("<TRANS TYPE=\"9\""));
        const int attempts = m_fake->openAttempts(WaveDirection::Capture);
        const size_t lines = m_server.lines().size();
        const size_t boxes = m_prompt.boxes().size();
        std::string burst;
        for (int i = 0; i < 10; ++i)
            burst += userMediaLine(88, port) + "\n";
        m_server.sendRaw(burst);
        ASSERT_TRUE(QTest::qWaitFor([&] { return lineIndex("<TRANS TYPE=\"8\"", lines) >= 0; }, kEventWaitMs));
        EXPECT_EQ(label("PhoneStatus"), text("info_phn_unable_to_connect"));
        ASSERT_EQ(m_prompt.boxes().size(), boxes + 1);
        EXPECT_EQ(m_prompt.boxes().back().text, text("info_phn_unable_to_connect"));
        EXPECT_FALSE(m_prompt.boxes().back().blocking);
        EXPECT_EQ(m_fake->openAttempts(WaveDirection::Capture), attempts);
        EXPECT_FALSE(m_form->Calls()->Media().ipClient.active());
        ASSERT_TRUE(QTest::qWaitFor([&] { return state() == kCallIdle; }, kEventWaitMs));
        // One hang-up and one box for the whole burst.
        int hangUps = 0;
        for (size_t i = lines; i < m_server.lines().size(); ++i)
            hangUps += m_server.line(i).find("<TRANS TYPE=\"8\"") != std::string::npos ? 1 : 0;
        EXPECT_EQ(hangUps, 1);
        EXPECT_EQ(m_prompt.boxes().size(), boxes + 1);
    }
}

// A speaker another program holds: the call goes on (the other side still hears the
// user), and a box says why nothing is heard.
TEST_F(MainCallsTest, APlaybackDeviceThatCannotOpenIsToldAndTheCallGoesOn)
{
    FakeAudio::Options held;
    held.realClock = true;
    held.heldDevices = {{WaveDirection::Playback, -1}};
    m_fake->setOptions(held);
    logIn();
    ScriptedMediaServer media(ScriptedMediaServer::Udp);
    scriptMedia(media, 6, 255, {2, 0, 0}, true);
    callBob(media);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_prompt.shown(text("fld_phn_stat_play_fail")); }, kEventWaitMs));
    EXPECT_EQ(state(), kCallOutgoingTalk);
    EXPECT_TRUE(m_form->Calls()->Media().waveIn_client.active());
    EXPECT_FALSE(m_form->Calls()->Media().waveOut_client.active());
    const size_t sent = media.packetsWithCommand(cmd_inOutIPPacket_audio).size();
    EXPECT_TRUE(waitPackets(media, cmd_inOutIPPacket_audio, sent + 10)) << "the microphone still sends";
    m_form->Phone().PhoneNO();
    EXPECT_TRUE(waitLine("<TRANS TYPE=\"8\""));
    ASSERT_TRUE(waitState(kCallIdle));
}

class MainNumberCallsTest : public MainCallsTest {
protected:
    // Logged in with a service account, which number calls need.
    void logInWithAccount()
    {
        logIn();
        // The account's own number, as the account data names it.
        m_server.sendLine(
            serverLine(EventId::kAccountInfo, "<SUCCESS>1</SUCCESS><BALANCE>10.00</BALANCE><STATE>100</STATE><NUMBER>"
                                                  + StrToBase64("+46555") + "</NUMBER>"));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return m_form->Session()->Account().GetNumber() == "+46555"; }, kEventWaitMs));
    }
    void logInWithPrefixes()
    {
        logInWithAccount();
        m_settings->SetOrigin("+46");
        m_settings->SetIdd("00");
        m_settings->SetNdd("0");
    }
    // The dialled call's price, then its media set-up on media, which echoes the audio.
    void priceAndMedia(ScriptedMediaServer &media)
    {
        m_server.sendLine(
            serverLine(EventId::kNumberCallReply, "<SUCCESS>1</SUCCESS><COST>0.02</COST><START_COST>0.1</START_COST>"));
        scriptMedia(media, 6, 255, {2, 0, 0}, true);
        m_server.sendLine(numberMediaLine(media.port()));
        ASSERT_TRUE(waitState(kCallNumberMedia));
    }
    static std::string numberMediaLine(uint16_t port)
    {
        return serverLine(EventId::kNumberCallMedia, "<UDP>1</UDP><PORT>" + std::to_string(port) + "</PORT><IP>"
                                                         + StrToBase64("127.0.0.1") + "</IP>");
    }
    static std::string incomingNumberLine(const std::string &caller, const std::string &selected)
    {
        return serverLine(EventId::kIncomingNumberCall,
                          "<DISPLAY>" + StrToBase64("Shop") + "</DISPLAY><SELECTED_NUMBER>" + StrToBase64(selected)
                              + "</SELECTED_NUMBER><UDP>0</UDP><CALLER>" + StrToBase64(caller) + "</CALLER>");
    }
};

TEST_F(MainNumberCallsTest, OutgoingNumberCallFromDialBoxToHangUp)
{
    logInWithPrefixes();
    child<QComboBox>("PhoneEdit")->setCurrentText(QStringLiteral("08-123 456"));
    m_form->Phone().PhoneYES();
    ASSERT_EQ(state(), kCallNumberDialling);
    ASSERT_TRUE(waitLine("<TRANS TYPE=\"248\""));
    const std::string request = m_server.line(lineIndex("<TRANS TYPE=\"248\""));
    EXPECT_NE(request.find(StrToBase64("+468123456")), std::string::npos) << request;
    const std::string callRef = m_form->Calls()->Call().callRef;
    EXPECT_NE(request.find(callRef), std::string::npos) << request;

    ScriptedMediaServer media(ScriptedMediaServer::Udp);
    priceAndMedia(media);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(waitPackets(media, cmd_inOutIPPacket_callerId, 1));
    const auto callerId = media.packetsWithCommand(cmd_inOutIPPacket_callerId)[0].payload;
    EXPECT_EQ(callerIdWord(callerId, 0), StringHashCode("+46555"));
    EXPECT_EQ(callerIdWord(callerId, 4), std::stoi(callRef));
    m_server.sendLine(serverLine(EventId::kCallTimerStart, ""));
    m_server.sendLine(serverLine(EventId::kNumberCallProgress, ""));
    ASSERT_TRUE(waitState(kCallOutgoingTalk));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_form->Session()->Account().IsCountdownRunning(); }, kEventWaitMs));
    EXPECT_FALSE(child<QLabel>("lbl_cost_min")->text().isEmpty()) << m_form->Session()->Account().GetCostPerSecond();

    m_form->Phone().PhoneNO();
    ASSERT_TRUE(waitLine("<TRANS TYPE=\"244\""));
    EXPECT_NE(
        m_server.line(lineIndex("<TRANS TYPE=\"244\"")).find(std::to_string(callRef.empty() ? 0 : std::stoi(callRef))),
        std::string::npos);
    EXPECT_FALSE(m_form->Session()->Account().IsCountdownRunning());
}

// Money as the user reads it: the balance on the phone page and the overview and a
// call's price per minute take the language's decimal point, while the server's
// numbers, written with a point, read the same in either language.
TEST_F(MainNumberCallsTest, BalanceAndPriceTakeTheLanguagesDecimalPoint)
{
    logInWithPrefixes();
    struct Case {
        const char *language;
        const char *balance;
        const char *overview;
        const char *price;
    };
    const Case cases[] = {{"mnu_lang2", "Saldo: ZLK 12,50", "<b>ZLK 12,50</b>", "ZLK 0,75 per minut"},
                          {"mnu_lang1", "Balance: ZLK 12.50", "<b>ZLK 12.50</b>", "ZLK 0.75 per minute"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.balance);
        child<QAction>(c.language)->trigger();
        m_server.sendLine(serverLine(EventId::kAccountInfo, "<SUCCESS>1</SUCCESS><BALANCE>12.5</BALANCE><CURRENCY>1"
                                                            "</CURRENCY><STATE>100</STATE><NUMBER>"
                                                                + StrToBase64("+46555") + "</NUMBER>"));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return label("lbl_acc_balance") == QString::fromUtf8(c.balance); }, kEventWaitMs))
            << label("lbl_acc_balance").toStdString();
        EXPECT_TRUE(label("lbl_accInfo").contains(QString::fromUtf8(c.overview))) << label("lbl_accInfo").toStdString();

        const size_t sent = m_server.lines().size();
        child<QComboBox>("PhoneEdit")->setCurrentText(QStringLiteral("+468123456"));
        m_form->Phone().PhoneYES();
        ASSERT_TRUE(QTest::qWaitFor([&] { return lineIndex("<TRANS TYPE=\"248\"", sent) >= 0; }, kEventWaitMs));
        m_server.sendLine(
            serverLine(EventId::kNumberCallReply, "<SUCCESS>1</SUCCESS><COST>0.0125</COST><START_COST>0</START_COST>"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return label("lbl_cost_min") == QString::fromUtf8(c.price); }, kEventWaitMs))
            << label("lbl_cost_min").toStdString();
        m_form->Phone().PhoneNO();
        ASSERT_TRUE(waitState(kCallIdle));
    }
    // Numbers that go out to the server are still written with a point.
    EXPECT_EQ(DecimalSeparator(), '.');
}

// A language change during a call, either way: the phone tab keeps the party's name (also
// when "Show Captions on Tabs" is switched), and the call's lines say the same in the
// new language.
TEST_F(MainNumberCallsTest, ALanguageChangeDuringACallKeepsThePartyAndSaysTheLinesAnew)
{
    logInWithPrefixes();
    child<QComboBox>("PhoneEdit")->setCurrentText(QStringLiteral("+468123456"));
    m_form->Phone().PhoneYES();
    ASSERT_TRUE(waitLine("<TRANS TYPE=\"248\""));
    ScriptedMediaServer media(ScriptedMediaServer::Udp);
    priceAndMedia(media);
    ASSERT_FALSE(HasFatalFailure());
    m_server.sendLine(serverLine(EventId::kNumberCallProgress, ""));
    ASSERT_TRUE(waitState(kCallOutgoingTalk));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_form->Calls()->CallTimerRunning(); }, kEventWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return label("lbl_prefCodec") == text("info_codec_high"); }, kEventWaitMs));
    auto *pages = child<QTabWidget>("PageParent");
    const int phoneTab = pages->indexOf(child<QWidget>("TabPhone"));
    const QString party = pages->tabText(phoneTab);
    ASSERT_FALSE(party.isEmpty());
    const auto price = [&] { return m_form->Session()->Account().GetBalanceText().left(4); };

    for (const char *language : {"mnu_lang2", "mnu_lang1", "mnu_lang2"}) {
        SCOPED_TRACE(language);
        child<QAction>(language)->trigger();
        EXPECT_EQ(pages->tabText(phoneTab), party);
        EXPECT_NE(pages->tabText(phoneTab), text("TabPhone"));
        EXPECT_EQ(label("lbl_connType"), text("info_phn_conn_udp"));
        EXPECT_EQ(label("lbl_prefCodec"), text("info_codec_high"));
        EXPECT_TRUE(label("PhoneStatus").startsWith(text("info_call_dur").section(QLatin1Char('['), 0, 0)))
            << label("PhoneStatus").toStdString();
        const QString perMinute = text("info_cost_min").section(QStringLiteral("[TEXT]"), 1);
        EXPECT_TRUE(label("lbl_cost_min").startsWith(price())) << label("lbl_cost_min").toStdString();
        EXPECT_TRUE(label("lbl_cost_min").endsWith(perMinute)) << label("lbl_cost_min").toStdString();
        // The captions switched off and on again leave the party's name.
        child<QAction>("mnu_tabtext")->trigger();
        EXPECT_EQ(pages->tabText(phoneTab), party);
        child<QAction>("mnu_tabtext")->trigger();
        EXPECT_EQ(pages->tabText(phoneTab), party);
    }
    m_form->Phone().PhoneNO();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tabVisible("TabPhone"); }, kEventWaitMs));
    // With the call gone, the tab is the phone's again.
    EXPECT_EQ(pages->tabText(phoneTab), text("TabPhone"));
    child<QAction>("mnu_lang1")->trigger();
}

TEST_F(MainNumberCallsTest, FailedSetUpHangsUpWithItsBox)
{
    logInWithPrefixes();
    child<QComboBox>("PhoneEdit")->setCurrentText(QStringLiteral("+468123"));
    m_form->Phone().PhoneYES();
    ASSERT_TRUE(waitLine("<TRANS TYPE=\"248\""));
    m_server.sendLine(serverLine(EventId::kNumberCallReply, "<SUCCESS>0</SUCCESS>"));
    ASSERT_TRUE(waitLine("<TRANS TYPE=\"244\""));
    EXPECT_TRUE(m_prompt.shown(text("info_pstn_fail")));
    ASSERT_TRUE(waitState(kCallIdle));

    // An invalid number sends nothing.
    const size_t before = m_server.lines().size();
    child<QComboBox>("PhoneEdit")->setCurrentText(QStringLiteral("+46x"));
    m_form->Phone().PhoneYES();
    EXPECT_TRUE(m_prompt.shown(text("info_number_invalid").replace(QStringLiteral("[NR]"), QStringLiteral("+46x"))));
    QTest::qWait(100);
    EXPECT_LT(lineIndex("<TRANS TYPE=\"248\"", before), 0);
}

TEST_F(MainNumberCallsTest, ACallersNumberFindsItsPhonebookEntryThroughTheDiallingRules)
{
    // The entry keeps the number as the user typed it, with the national prefix.
    const std::string entry =
        StrToBase64(Latin1ToUtf8(Latin1ToUtf8("<?xml version=\"1.0\" encoding=\"UTF-8\"?><contact><FileAs>Anna</FileAs>"
                                              "<MobileTelephoneNumber>070-1234</MobileTelephoneNumber></contact>")));
    m_server.answer("<TRANS TYPE=\"511\">",
                    {"<TRANS TYPE=\"-511\"><ENTRY ID=\"3\" UID=\"0\">" + entry + "</ENTRY></TRANS>"});
    logInWithPrefixes();
    auto *book = child<QTreeView>("Phonebook");
    ASSERT_TRUE(QTest::qWaitFor([&] { return book->model() && book->model()->rowCount() == 1; }, kEventWaitMs));
    m_server.sendLine(incomingNumberLine("+46701234", "+46555"));
    ASSERT_TRUE(waitState(kCallRinging));
    EXPECT_TRUE(m_form->Calls()->Call().remoteName.starts_with("Anna")) << m_form->Calls()->Call().remoteName;
    // The tab and the call view name the entry too, for the call in and a call out.
    auto *pages = child<QTabWidget>("PageParent");
    const auto tabText = [&] { return pages->tabText(pages->indexOf(child<QWidget>("TabPhone"))); };
    EXPECT_TRUE(tabText().startsWith(QStringLiteral("Anna"))) << tabText().toStdString();
    EXPECT_TRUE(label("PhoneTitle").startsWith(QStringLiteral("Anna"))) << label("PhoneTitle").toStdString();
    m_form->Phone().PhoneNO();
    ASSERT_TRUE(waitState(kCallIdle));
    child<QComboBox>("PhoneEdit")->setCurrentText(QStringLiteral("070-1234"));
    m_form->Phone().PhoneYES();
    ASSERT_EQ(state(), kCallNumberDialling);
    EXPECT_EQ(m_form->Calls()->Call().remoteNumber, "+46701234");
    EXPECT_TRUE(tabText().startsWith(QStringLiteral("Anna"))) << tabText().toStdString();
    EXPECT_TRUE(label("PhoneTitle").startsWith(QStringLiteral("Anna"))) << label("PhoneTitle").toStdString();
    m_form->Phone().PhoneNO();
    ASSERT_TRUE(waitState(kCallIdle));
}

TEST_F(MainNumberCallsTest, IncomingNumberCallAndASecondOneAnsweredBusy)
{
    logInWithPrefixes();
    m_server.sendLine(incomingNumberLine("+46701234", "+46555"));
    ASSERT_TRUE(waitState(kCallRinging));
    EXPECT_TRUE(label("PhoneTitle").contains(QStringLiteral("Shop")));
    m_form->Phone().PhoneYES();
    ASSERT_TRUE(waitLine("<TRANS TYPE=\"247\""));
    const std::string callRef = m_form->Calls()->Call().callRef;
    ScriptedMediaServer media(ScriptedMediaServer::Udp);
    scriptMedia(media, 6, 255, {2, 0, 0}, false);
    m_server.sendLine(numberMediaLine(media.port()));
    ASSERT_TRUE(waitState(kCallIncomingTalk));
    ASSERT_TRUE(waitPackets(media, cmd_inOutIPPacket_callerId, 1));
    const auto callerId = media.packetsWithCommand(cmd_inOutIPPacket_callerId)[0].payload;
    EXPECT_EQ(callerIdWord(callerId, 0), StringHashCode("+46555"));
    EXPECT_EQ(callerIdWord(callerId, 4), std::stoi(callRef));

    m_server.sendLine(incomingNumberLine("+46709999", "+46666"));
    ASSERT_TRUE(waitLine("<TRANS TYPE=\"246\""));
    EXPECT_NE(m_server.line(lineIndex("<TRANS TYPE=\"246\"")).find("+46666"), std::string::npos);
    EXPECT_EQ(state(), kCallIncomingTalk);
    EXPECT_EQ(m_form->Calls()->Call().selectedNumber, "+46555");
    EXPECT_EQ(m_form->Calls()->Call().remoteNumber, "+46701234");

    // The number call ends from the far side.
    m_server.sendLine(serverLine(EventId::kNumberCallEnded, ""));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_form->Calls()->Media().ipClient.active(); }, kEventWaitMs));
    ASSERT_TRUE(waitState(kCallIdle));
}

// ---- The call log after calls ---------------------------------------------------------------

TEST_F(MainCallsTest, LogAfterAnAnsweredCallABusyCallAndOnAPublicComputer)
{
    // The call's timers run on a clock the test moves: the call lasts three seconds of it.
    m_callScheduler = &m_manual;
    logIn();
    const std::string logFile = m_form->Calls()->Call().LogFileName();
    m_server.sendLine(incomingUserLine(88, "carl"));
    ASSERT_TRUE(spin([&] { return state() == kCallRinging; }));
    m_form->Phone().PhoneYES();
    ScriptedMediaServer media(ScriptedMediaServer::Udp);
    scriptMedia(media, 6, 255, {2, 0, 0}, true);
    m_server.sendLine(userMediaLine(88, media.port()));
    ASSERT_TRUE(spin([&] { return state() == kCallIncomingTalk && m_form->Calls()->Call().duration >= 0; }));
    const int32_t connected = m_form->Calls()->Call().duration;
    for (int ms = 0; ms < 3000; ms += 100) {
        m_manual.runPosted();
        m_manual.advance(100);
        QTest::qWait(0);
    }
    m_form->Phone().PhoneNO();
    std::string log = readWhole(logFile);
    ASSERT_FALSE(log.empty());
    const std::string last =
        log.substr(log.rfind('\n', log.size() - 3) == std::string::npos ? 0 : log.rfind('\n', log.size() - 3) + 1);
    EXPECT_EQ(last.substr(0, 2), "1,") << last;
    EXPECT_EQ(std::stoi(last.substr(last.rfind(',') + 1)), connected + 3) << last;
    ASSERT_TRUE(spin([&] { return state() == kCallIdle; }));

    // A busy call logs nothing: the file stays byte for byte.
    m_comm->InternalEvent().PostCallUser(77, 30, "bob", 1, 1);
    ASSERT_TRUE(spin([&] { return lineIndex("<TRANS TYPE=\"7\"") >= 0; }));
    m_server.sendLine(serverLine(EventId::kPeerBusy, "<UID>77</UID>"));
    ASSERT_TRUE(spin([&] { return m_prompt.shown(text("info_phn_user_busy_with_call")); }));
    EXPECT_EQ(readWhole(logFile), log);
    ASSERT_TRUE(spin([&] { return state() == kCallIdle; }));

    // On a public computer nothing is written.
    std::remove(logFile.c_str());
    m_settings->SetPublicComputer(true);
    m_server.sendLine(incomingUserLine(90, "eve"));
    ASSERT_TRUE(spin([&] { return state() == kCallRinging; }));
    m_form->Phone().PhoneNO();
    ASSERT_TRUE(spin([&] { return state() == kCallIdle; }));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(logFile)));
}

// A call the session's end cuts is over as a hung-up call is: in the phone log with its
// length, the phone tab gone; on a connection that still stands (a second hello) the
// server hears the hang-up.
TEST_F(MainCallsTest, ACallCutByTheSessionsEndIsLoggedAndHungUpWhereTheConnectionStands)
{
    m_callScheduler = &m_manual;
    logIn();
    const struct {
        const char *how;
        std::function<void()> end;
        bool connectionStands;
    } ways[] = {
        {"a second hello", [&] { m_server.sendLine(helloLine()); }, true},
        {"the server closes", [&] { m_server.close(); }, false},
        {"taken over", [&] { m_server.sendLine(serverLine(EventId::kLoggedInElsewhere, "")); }, false},
    };
    int uid = 88;
    for (const auto &way : ways) {
        SCOPED_TRACE(way.how);
        const std::string logFile = m_form->Calls()->Call().LogFileName();
        m_server.sendLine(incomingUserLine(uid, "carl"));
        ASSERT_TRUE(spin([&] { return state() == kCallRinging; }));
        m_form->Phone().PhoneYES();
        ScriptedMediaServer media(ScriptedMediaServer::Udp);
        scriptMedia(media, 6, 255, {2, 0, 0}, true);
        m_server.sendLine(userMediaLine(uid, media.port()));
        ASSERT_TRUE(spin([&] { return state() == kCallIncomingTalk && m_form->Calls()->Call().duration >= 0; }));
        const int32_t connected = m_form->Calls()->Call().duration;
        for (int ms = 0; ms < 3000; ms += 100) {
            m_manual.runPosted();
            m_manual.advance(100);
            QTest::qWait(0);
        }

        const size_t before = m_server.lines().size();
        way.end();
        ASSERT_TRUE(spin(
            [&] { return way.connectionStands ? lineIndex("<TRANS TYPE=\"1\"", before) >= 0 : !m_form->LoggedIn(); }));
        EXPECT_TRUE(spin([&] { return !tabVisible("TabPhone"); }));
        const std::string log = readWhole(logFile);
        ASSERT_FALSE(log.empty());
        const size_t lastStart = log.rfind('\n', log.size() - 3);
        const std::string last = log.substr(lastStart == std::string::npos ? 0 : lastStart + 1);
        EXPECT_EQ(last.substr(0, 2), "1,") << last;
        EXPECT_NE(last.find(",carl,"), std::string::npos) << last;
        EXPECT_EQ(std::stoi(last.substr(last.rfind(',') + 1)), connected + 3) << last;
        if (way.connectionStands) {
            ASSERT_TRUE(waitLine("<TRANS TYPE=\"8\">"));
            EXPECT_NE(m_server.line(lineIndex("<TRANS TYPE=\"8\">", before)).find(std::to_string(uid)),
                      std::string::npos);
            ASSERT_TRUE(spin([&] { return m_form->LoggedIn() && m_form->Calls(); }));
        } else {
            m_form->Login("anna", "pw");
            ASSERT_TRUE(spin([&] { return m_form->LoggedIn() && m_form->Calls(); }));
        }
        EXPECT_FALSE(child<QPushButton>("btn_hangup_phone")->isEnabled()) << "nothing is left to hang up";
        ++uid;
    }
}

// A search for a user to call that the session's end cuts ends as cancelled, however the
// session ends: the next session finds the dial box usable and the status line clear, and
// its own search can be cancelled with "Hang up/Deny".
TEST_F(MainCallsTest, ASearchForAUserToCallEndsWithItsSession)
{
    logIn();
    auto *dial = child<QComboBox>("PhoneEdit");
    auto *hangUp = child<QPushButton>("btn_hangup_phone");
    const auto search = [&] {
        const size_t from = m_server.lines().size();
        dial->setCurrentText(QStringLiteral("zed"));
        m_form->Phone().PhoneYES();
        return state() == kCallSearching
               && QTest::qWaitFor([&] { return lineIndex("<TRANS TYPE=\"15\"", from) >= 0; }, kEventWaitMs);
    };
    const struct {
        const char *how;
        std::function<void()> end;
        bool signsInAgain; // by itself, on the same connection
    } ways[] = {
        {"the server closes", [&] { m_server.close(); }, false},
        {"taken over", [&] { m_server.sendLine(serverLine(EventId::kLoggedInElsewhere, "")); }, false},
        {"a second hello", [&] { m_server.sendLine(helloLine()); }, true},
        {"switch user",
         [&] {
             m_prompt.answer(PromptService::Answer::Yes);
             child<QAction>("mnu_switchuser")->trigger();
         },
         false},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.how);
        ASSERT_TRUE(search());
        EXPECT_FALSE(dial->isEnabled());
        EXPECT_EQ(label("StatusPan_0"), text("info_searching"));

        const size_t before = m_server.lines().size();
        way.end();
        if (!way.signsInAgain) {
            ASSERT_TRUE(waitLoggedIn(false));
            m_form->Login("anna", "pw");
        }
        // The next session asks for its account data once it is up.
        ASSERT_TRUE(QTest::qWaitFor([&] { return lineIndex("<TRANS TYPE=\"257\"", before) >= 0; }, kEventWaitMs));
        ASSERT_TRUE(m_form->LoggedIn());
        EXPECT_EQ(state(), kCallIdle);
        EXPECT_TRUE(dial->isEnabled());
        EXPECT_TRUE(label("StatusPan_0").isEmpty()) << label("StatusPan_0").toStdString();

        // The next session searches, and its search is cancelled by "Hang up/Deny".
        ASSERT_TRUE(search());
        ASSERT_TRUE(hangUp->isEnabled());
        hangUp->click();
        EXPECT_EQ(state(), kCallIdle);
        EXPECT_TRUE(dial->isEnabled());
        EXPECT_TRUE(label("StatusPan_0").isEmpty());
    }
}

// A media set-up that comes while an incoming call still rings waits for the answer:
// nothing is captured or sent before it, and the answer starts it. A caller who gives up
// first leaves a missed call without a length, and the set-up kept for that call is no
// part of the next one.
TEST_F(MainCallsTest, AMediaSetUpWhileTheCallRingsWaitsForTheAnswer)
{
    m_callScheduler = &m_manual;
    logIn();
    const std::string logFile = m_form->Calls()->Call().LogFileName();
    TCallMedia &chain = m_form->Calls()->Media();
    ScriptedMediaServer media(ScriptedMediaServer::Udp);
    scriptMedia(media, 6, 255, {2, 0, 0}, true);
    // Another caller is answered busy: the server's lines before that one were taken.
    int otherCaller = 100;
    const auto linesTaken = [&] {
        const size_t from = m_server.lines().size();
        m_server.sendLine(incomingUserLine(++otherCaller, "dora"));
        return spin([&] { return lineIndex("<TRANS TYPE=\"10\"", from) >= 0; });
    };
    const auto passSeconds = [&](int seconds) {
        for (int ms = 0; ms < seconds * 1000; ms += 100) {
            m_manual.runPosted();
            m_manual.advance(100);
            QTest::qWait(0);
        }
    };

    m_server.sendLine(incomingUserLine(88, "carl"));
    ASSERT_TRUE(spin([&] { return state() == kCallRinging; }));
    m_server.sendLine(userMediaLine(88, media.port()));
    ASSERT_TRUE(linesTaken());
    passSeconds(2);
    EXPECT_EQ(state(), kCallRinging);
    EXPECT_FALSE(chain.waveIn_client.active()) << "the microphone opened before the answer";
    EXPECT_FALSE(chain.ipClient.active());
    EXPECT_TRUE(media.packets().empty());
    EXPECT_FALSE(m_form->Calls()->CallTimerRunning());
    EXPECT_EQ(label("PhoneStatTitle"), text("info_phn_from"));
    EXPECT_TRUE(child<QPushButton>("btn_answer_phone")->isEnabled());

    m_form->Phone().PhoneYES();
    ASSERT_TRUE(spin([&] { return state() == kCallIncomingTalk; }));
    ASSERT_TRUE(spin([&] { return media.packetsWithCommand(cmd_inOutIPPacket_audio).size() >= 5; }));
    const auto callerId = media.packetsWithCommand(cmd_inOutIPPacket_callerId)[0].payload;
    EXPECT_EQ(callerIdWord(callerId, 0), 11);
    EXPECT_EQ(callerIdWord(callerId, 4), 22);
    m_form->Phone().PhoneNO();
    ASSERT_TRUE(spin([&] { return state() == kCallIdle; }));

    // The caller gives up before the answer.
    m_server.sendLine(incomingUserLine(90, "eve"));
    ASSERT_TRUE(spin([&] { return state() == kCallRinging; }));
    const size_t packets = media.packets().size();
    m_server.sendLine(userMediaLine(90, media.port()));
    ASSERT_TRUE(linesTaken());
    passSeconds(3);
    EXPECT_EQ(media.packets().size(), packets);
    m_server.sendLine(serverLine(EventId::kPeerHungUp, "<UID>90</UID>"));
    ASSERT_TRUE(spin([&] { return state() == kCallIdle; }));
    const std::string log = readWhole(logFile);
    const size_t lastStart = log.rfind('\n', log.size() - 3);
    const std::string last = log.substr(lastStart == std::string::npos ? 0 : lastStart + 1);
    EXPECT_EQ(last.substr(0, 2), "3,") << last;
    EXPECT_NE(last.find(",eve,"), std::string::npos) << last;
    EXPECT_EQ(std::stoi(last.substr(last.rfind(',') + 1)), 0) << last;

    // The next call, answered, waits for a set-up of its own.
    m_server.sendLine(incomingUserLine(90, "eve"));
    ASSERT_TRUE(spin([&] { return state() == kCallRinging; }));
    m_form->Phone().PhoneYES();
    ASSERT_TRUE(linesTaken());
    EXPECT_EQ(state(), kCallAnswering);
    EXPECT_FALSE(chain.ipClient.active());
    EXPECT_EQ(media.packets().size(), packets);
    m_form->Phone().PhoneNO();
    ASSERT_TRUE(spin([&] { return state() == kCallIdle; }));
}

// The media server closes the TCP link of a talking call: the call ends as a hang-up does,
// the server hears it, the phone log has the call up to the close and the phone tab says
// the call ended.
TEST_F(MainCallsTest, ATalkingCallWhoseTcpMediaLinkClosesEndsAsAHangUp)
{
    m_callScheduler = &m_manual;
    logIn();
    const std::string logFile = m_form->Calls()->Call().LogFileName();
    ScriptedMediaServer media(ScriptedMediaServer::Tcp);
    scriptMedia(media, 6, 255, {2, 0, 0}, true);
    callBob(media, 1);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(spin([&] { return m_form->Calls()->Call().duration >= 0; }));
    const int32_t connected = m_form->Calls()->Call().duration;
    for (int ms = 0; ms < 3000; ms += 100) {
        m_manual.runPosted();
        m_manual.advance(100);
        QTest::qWait(0);
    }

    // The call clock stands while the close makes its way: the call's length is its own.
    const size_t before = m_server.lines().size();
    media.closeClient();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            m_manual.runPosted();
            return lineIndex("<TRANS TYPE=\"8\"", before) >= 0;
        },
        kEventWaitMs));
    EXPECT_NE(m_server.line(lineIndex("<TRANS TYPE=\"8\"", before)).find("77"), std::string::npos);
    EXPECT_EQ(label("PhoneStatus"), text("fld_phn_stat_5"));
    EXPECT_FALSE(m_form->Calls()->CallTimerRunning());
    EXPECT_FALSE(m_form->Calls()->Media().waveIn_client.active());
    const std::string log = readWhole(logFile);
    const size_t lastStart = log.rfind('\n', log.size() - 3);
    const std::string last = log.substr(lastStart == std::string::npos ? 0 : lastStart + 1);
    EXPECT_EQ(last.substr(0, 2), "2,") << last;
    EXPECT_NE(last.find(",bob,"), std::string::npos) << last;
    EXPECT_EQ(std::stoi(last.substr(last.rfind(',') + 1)), connected + 3) << last;
    // The peer's hang-up that follows changes nothing of the ended call.
    m_server.sendLine(serverLine(EventId::kPeerHungUp, "<UID>77</UID>"));
    ASSERT_TRUE(spin([&] { return state() == kCallIdle && !tabVisible("TabPhone"); }));
    EXPECT_EQ(readWhole(logFile), log);
}

// While a call waits for its first audio the phone tab says "Connecting..."; a language
// change says it in the new language.
TEST_F(MainCallsTest, ConnectingFollowsALanguageChange)
{
    logIn();
    ScriptedMediaServer media(ScriptedMediaServer::Udp);
    // No audio comes back: the call stays connecting.
    scriptMedia(media, 6, 255, {2, 0, 0}, false);
    callBob(media);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(label("PhoneStatus"), text("fld_phn_stat_2"));
    for (const char *language : {"mnu_lang2", "mnu_lang1"}) {
        SCOPED_TRACE(language);
        child<QAction>(language)->trigger();
        EXPECT_FALSE(m_form->Calls()->CallTimerRunning());
        EXPECT_EQ(label("PhoneStatus"), text("fld_phn_stat_2"));
    }
    m_form->Phone().PhoneNO();
    ASSERT_TRUE(waitState(kCallIdle));
}

// ---- A hundred calls leave no thread or descriptor behind ---------------------------------------

TEST_F(MainCallsTest, AHundredCallsLeaveNoThreadOrDescriptor)
{
    m_callScheduler = &m_manual;
    logIn();
    ScriptedMediaServer media(ScriptedMediaServer::Udp);
    scriptMedia(media, 6, 255, {2, 0, 0}, false);
    size_t threads = 0, fds = 0;
    for (int i = 0; i < 100; ++i) {
        m_comm->InternalEvent().PostCallUser(77, 30, "bob", 1, 1);
        ASSERT_EQ(state(), kCallOutRinging) << i;
        m_server.sendLine(userMediaLine(77, media.port()));
        ASSERT_TRUE(spin([&] { return state() == kCallOutgoingTalk; })) << i;
        ASSERT_TRUE(spin([&] { return m_form->Calls()->Media().ipClient.isConnected(); })) << i;
        m_form->Phone().PhoneNO();
        ASSERT_TRUE(spin([&] { return state() == kCallIdle; })) << i;
        if (i == 0) {
            threads = ownThreads();
            fds = ownDescriptors();
        }
    }
    EXPECT_TRUE(spin([&] { return ownThreads() <= threads; })) << ownThreads() << " threads, " << threads << " before";
    EXPECT_TRUE(spin([&] { return ownDescriptors() <= fds; }))
        << ownDescriptors() << " descriptors, " << fds << " before";
}

// ---- The dial box ---------------------------------------------------------------------------

TEST(CallPhoneView, RowsByState)
{
    const struct {
        int state;
        const char *title, *status;
        int arrow;
    } cases[] = {
        {kCallRinging, "info_phn_from", "fld_phn_stat_1", -1},
        {kCallAnswering, "info_phn_to", "fld_phn_stat_2", 1},
        {kCallIncomingTalk, "info_phn_talking_to", nullptr, 0},
        {kCallOutgoingTalk, "info_phn_talking_to", nullptr, 0},
        {kCallOutRinging, "info_phn_to", "fld_phn_stat_1", 1},
        {kCallOutMedia, nullptr, "fld_phn_stat_2", 0},
        {kCallOutCancelled, nullptr, "fld_phn_stat_3", 0},
        {kCallBusy, "info_phn_to", "info_phn_usr_busy", 1},
        {kCallOutEnded, nullptr, "fld_phn_stat_5", 0},
        {kCallNumberMedia, "info_phn_out_to", "fld_phn_stat_1", 1},
        {kCallNumberDialling, "info_phn_out_to", "fld_phn_stat_2", 1},
    };
    const auto same = [](const char *a, const char *b) { return (!a && !b) || (a && b && std::string(a) == b); };
    for (const auto &c : cases) {
        const PhoneViewRow row = PhoneViewFor(c.state);
        EXPECT_TRUE(row.changes) << c.state;
        EXPECT_TRUE(same(row.title, c.title)) << c.state;
        EXPECT_TRUE(same(row.status, c.status)) << c.state;
        EXPECT_EQ(row.arrow, c.arrow) << c.state;
    }
    EXPECT_TRUE(same(PhoneViewFor(kCallOutEnded).partyKey, "fld_phn_stat_4"));
    for (int state : {kCallOffHook, kCallIdle, kCallDeclined, kCallSearching})
        EXPECT_FALSE(PhoneViewFor(state).changes) << state;
}

TEST_F(MainNumberCallsTest, DialBoxStarCodesSearchesVoiceMailAndTheClearKey)
{
    logInWithPrefixes();
    auto *dial = child<QComboBox>("PhoneEdit");

    // A star code goes out as it is, without prefix rules.
    dial->setCurrentText(QStringLiteral("**21"));
    m_form->Phone().PhoneYES();
    ASSERT_TRUE(waitLine("<TRANS TYPE=\"248\""));
    EXPECT_NE(m_server.line(lineIndex("<TRANS TYPE=\"248\"")).find(StrToBase64("**21")), std::string::npos);
    m_form->Phone().PhoneNO();
    ASSERT_TRUE(waitState(kCallIdle));

    // "**21*123" is no star code: the name is searched; an offline first result is named.
    dial->setCurrentText(QStringLiteral("**21*123"));
    m_form->Phone().PhoneYES();
    EXPECT_EQ(state(), kCallSearching);
    EXPECT_FALSE(dial->isEnabled());
    ASSERT_TRUE(waitLine("<TRANS TYPE=\"15\""));
    const std::string search = m_server.line(lineIndex("<TRANS TYPE=\"15\""));
    const size_t idAt = search.find("ID=\"") + 4;
    const std::string id = search.substr(idAt, search.find('"', idAt) - idAt);
    int searchType = 0;
    for (int32_t type = -1000; type <= 1000; ++type)
        if (TTransParser::EventIdForType(type) == EventId::kSearchResults)
            searchType = type;
    m_server.sendLine("<TRANS TYPE=\"" + std::to_string(searchType) + "\" ID=\"" + id + "\"><USER><USERNAME>"
                      + StrToBase64("otto") + "</USERNAME><UID>66</UID><STATUS>0</STATUS></USER></TRANS>");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return m_prompt.shown(
                text("info_user_not_online").replace(QStringLiteral("[TEXT]"), QStringLiteral("otto")));
        },
        kEventWaitMs));
    EXPECT_EQ(state(), kCallIdle);
    EXPECT_TRUE(dial->isEnabled());

    // "133" with voice mail off and an active account asks first and sends nothing.
    const size_t before = m_server.lines().size();
    dial->setCurrentText(QStringLiteral("133"));
    m_form->Phone().PhoneYES();
    EXPECT_TRUE(m_prompt.shown(text("lbl_vm_act_ques")));
    QTest::qWait(100);
    EXPECT_EQ(m_server.lines().size(), before);

    // The clear key: the last character goes, a single one empties the box.
    auto *clear = child<QPushButton>("btn_dp_clear");
    clear->click();
    EXPECT_EQ(dial->currentText(), QStringLiteral("13"));
    dial->setCurrentText(QStringLiteral("1"));
    clear->click();
    EXPECT_EQ(dial->currentText(), QString());
    clear->click();
    EXPECT_EQ(dial->currentText(), QString());

    // A handed-over link dials what it names.
    m_form->HandleUrl("zelvo://+46812/");
    EXPECT_EQ(state(), kCallNumberDialling);
    EXPECT_EQ(m_form->Calls()->Call().remoteNumber, "+46812");
    m_form->Phone().PhoneNO();
}

// A number handed over by a later start (a link), by the number chooser (event 62) or
// called back from the phone log replaces what the dial box held and is dialled from
// there, so the dialled-number history keeps that number and not the box's old text.
TEST_F(MainNumberCallsTest, AHandedOverNumberIsDialledFromTheDialBox)
{
    m_listenForHandOver = true;
    // A missed call from a number, in the call log of an earlier session.
    std::filesystem::create_directories(platform::dataDir() + "History");
    std::ofstream(platform::dataDir() + "History/log_4711.dat", std::ios::binary)
        << "3,2024-05-01 10:00:00,+46701999,,,0,0\r\n";
    logInWithPrefixes();
    auto *dial = child<QComboBox>("PhoneEdit");
    const auto history = [&] {
        std::vector<std::string> list;
        m_settings->LoadCallHistory(list, 4711);
        return list;
    };
    const std::string dir = m_home.path() + "handed/";
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "bo.vcf", std::ios::binary) << "BEGIN:VCARD\r\nFN:Bo\r\nTEL;CELL:+46701234\r\nEND:VCARD\r\n";
    struct Case {
        const char *what;
        std::function<void()> hand;
        const char *number;
    };
    const Case cases[] = {
        {"a link from a later start",
         [&] {
             handOver({"/opt/zelvo/Zelvo", "zelvo://+46123/"});
         },
         "+46123"},
        {"the number chooser of a handed-over vCard",
         [&] {
             handOver({"/opt/zelvo/Zelvo", dir + "bo.vcf"});
             const auto choosers = m_form->findChildren<TfrmVCard *>();
             ASSERT_EQ(choosers.size(), 1);
             choosers[0]->NumberView()->setCurrentItem(choosers[0]->NumberView()->topLevelItem(0));
             choosers[0]->DialButton()->click();
         },
         "+46701234"},
        {"a call-back from the phone log",
         [&] {
             child<QAction>("mnu_phonelog")->trigger();
             auto *log = qobject_cast<TfrmPhoneLog *>(m_form->DialogRegistry().Find(4));
             ASSERT_NE(log, nullptr);
             ASSERT_TRUE(QTest::qWaitForWindowExposed(log));
             auto *list = log->findChild<QTreeWidget *>(QStringLiteral("Log"));
             ASSERT_EQ(list->topLevelItemCount(), 1);
             // The row is chosen, then double-clicked.
             const QPoint row = list->visualItemRect(list->topLevelItem(0)).center();
             QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row);
             QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row);
             log->close();
         },
         "+46701999"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        dial->setCurrentText(QStringLiteral("0812"));
        const size_t before = m_server.lines().size();
        c.hand();
        ASSERT_TRUE(QTest::qWaitFor([&] { return lineIndex("<TRANS TYPE=\"248\"", before) >= 0; }, kEventWaitMs));
        EXPECT_NE(m_server.line(lineIndex("<TRANS TYPE=\"248\"", before)).find(StrToBase64(c.number)),
                  std::string::npos);
        EXPECT_EQ(state(), kCallNumberDialling);
        EXPECT_EQ(dial->currentText(), QString::fromLatin1(c.number));
        EXPECT_EQ(dial->itemText(0), QString::fromLatin1(c.number));
        const std::vector<std::string> stored = history();
        ASSERT_FALSE(stored.empty());
        EXPECT_EQ(stored.front(), c.number);
        EXPECT_EQ(std::count(stored.begin(), stored.end(), std::string("0812")), 0);
        m_form->Phone().PhoneNO();
        ASSERT_TRUE(waitState(kCallIdle, kEventWaitMs));
    }

    // During a call a number from outside only goes into the dial box.
    m_server.sendLine(incomingNumberLine("+46709999", "+46555"));
    ASSERT_TRUE(waitState(kCallRinging, kEventWaitMs));
    const size_t before = m_server.lines().size();
    m_comm->InternalEvent().PostDialNumber("+46888");
    ASSERT_TRUE(QTest::qWaitFor([&] { return dial->currentText() == QStringLiteral("+46888"); }, kEventWaitMs));
    EXPECT_EQ(state(), kCallRinging);
    m_form->Phone().PhoneNO();
    ASSERT_TRUE(waitState(kCallIdle, kEventWaitMs));
    EXPECT_EQ(lineIndex("<TRANS TYPE=\"248\"", before), -1);
    EXPECT_EQ(lineIndex("<TRANS TYPE=\"247\"", before), -1);
}

// The key of a number call's hang-up is its media set-up's: a call hung up before its
// set-up sends "0", never the key of the call before it.
TEST_F(MainNumberCallsTest, AHangUpBeforeTheMediaSetUpCarriesNoEarlierKey)
{
    logInWithPrefixes();
    auto *dial = child<QComboBox>("PhoneEdit");
    const auto sentKey = [&](size_t from) {
        const int at = lineIndex("<TRANS TYPE=\"244\"", from);
        if (at < 0)
            return std::string("none");
        const std::string line = m_server.line(static_cast<size_t>(at));
        const size_t key = line.find("<KEY>");
        return key == std::string::npos ? std::string() : line.substr(key + 5, line.find("</KEY>") - key - 5);
    };

    // The first call has its media set up, with its call reference as the key.
    dial->setCurrentText(QStringLiteral("+46812"));
    QTest::mouseClick(child<QPushButton>("btn_answer_phone"), Qt::LeftButton);
    ASSERT_TRUE(waitLine("<TRANS TYPE=\"248\""));
    const std::string firstKey = std::to_string(std::stoi(m_form->Calls()->Call().callRef));
    ScriptedMediaServer media(ScriptedMediaServer::Udp);
    scriptMedia(media, 6, 255, {2, 0, 0}, false);
    m_server.sendLine(numberMediaLine(media.port()));
    ASSERT_TRUE(waitState(kCallNumberMedia));
    QTest::mouseClick(child<QPushButton>("btn_hangup_phone"), Qt::LeftButton);
    ASSERT_TRUE(waitLine("<TRANS TYPE=\"244\""));
    EXPECT_EQ(sentKey(0), firstKey);
    ASSERT_TRUE(waitState(kCallIdle));

    // The second is hung up while it is being dialled.
    const size_t before = m_server.lines().size();
    dial->setCurrentText(QStringLiteral("+46813"));
    QTest::mouseClick(child<QPushButton>("btn_answer_phone"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return lineIndex("<TRANS TYPE=\"248\"", before) >= 0; }, kEventWaitMs));
    ASSERT_EQ(state(), kCallNumberDialling);
    QTest::mouseClick(child<QPushButton>("btn_hangup_phone"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return lineIndex("<TRANS TYPE=\"244\"", before) >= 0; }, kEventWaitMs));
    EXPECT_EQ(sentKey(before), "0");
    ASSERT_TRUE(waitState(kCallIdle));
}

// The answer and hang-up keys from another program on this machine, through the local
// API, are the phone tab's buttons: with no call 102 dials what the dial box holds and
// 103 empties the box; during a call 103 hangs up. Event 90 is the hang-up button too.
TEST_F(MainNumberCallsTest, TheLocalApisAnswerAndHangUpKeysAreThePhoneTabsButtons)
{
    m_apiPort = 0;
    logInWithPrefixes();
    ASSERT_GT(m_comm->ApiPort(), 0);
    QTcpSocket api;
    api.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(m_comm->ApiPort()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return api.state() == QAbstractSocket::ConnectedState; }, kEventWaitMs));
    const auto key = [&](int tone) {
        api.write(QByteArrayLiteral("<TRANS TYPE=\"2\"><TONE>") + QByteArray::number(tone)
                  + QByteArrayLiteral("</TONE></TRANS>\r\n"));
    };
    auto *dial = child<QComboBox>("PhoneEdit");

    dial->setCurrentText(QStringLiteral("08-123 456"));
    key(kToneAnswer);
    ASSERT_TRUE(waitLine("<TRANS TYPE=\"248\""));
    EXPECT_NE(m_server.line(lineIndex("<TRANS TYPE=\"248\"")).find(StrToBase64("+468123456")), std::string::npos);
    EXPECT_EQ(state(), kCallNumberDialling);
    EXPECT_TRUE(tabVisible("TabPhone"));
    key(kToneHangUp);
    ASSERT_TRUE(waitLine("<TRANS TYPE=\"244\""));
    ASSERT_TRUE(waitState(kCallIdle));

    const size_t before = m_server.lines().size();
    dial->setCurrentText(QStringLiteral("+46812"));
    key(kToneHangUp);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dial->currentText().isEmpty(); }, kEventWaitMs));
    dial->setCurrentText(QStringLiteral("+46812"));
    m_comm->InternalEvent().PostHangUp();
    EXPECT_TRUE(dial->currentText().isEmpty());
    // Nothing was dialled or hung up.
    QTest::qWait(100);
    EXPECT_EQ(lineIndex("<TRANS TYPE=\"248\"", before), -1);
    EXPECT_EQ(lineIndex("<TRANS TYPE=\"244\"", before), -1);
    EXPECT_EQ(state(), kCallIdle);
}

// On a fresh install the answer key from another program dials through the prefix
// chooser, whose loop runs while the key is handled: the connection that sent it may end
// in there and another program's keys wait until the chooser has answered.
TEST_F(MainNumberCallsTest, TheLocalApisDialThroughThePrefixChooserOutlivesItsConnection)
{
    m_apiPort = 0;
    logInWithAccount();
    ASSERT_GT(m_comm->ApiPort(), 0);
    m_server.answer("TYPE=\"258\"", {"<TRANS TYPE=\"-258\"><ENTRY><ID>7</ID><REG>" + StrToBase64("Sweden")
                                     + "</REG><CC>46</CC><IDD>00</IDD><NDD>0</NDD><EN>Sweden</EN></ENTRY></TRANS>"});
    auto *dial = child<QComboBox>("PhoneEdit");
    const QByteArray answerKey("<TRANS TYPE=\"2\"><TONE>102</TONE></TRANS>\r\n");
    const QByteArray hangUpKey("<TRANS TYPE=\"2\"><TONE>103</TONE></TRANS>\r\n");

    for (const char *answer : {"btn_ok", "btn_cancel"}) {
        SCOPED_TRACE(answer);
        const bool taken = std::string(answer) == "btn_ok";
        m_settings->SetOrigin("");
        const auto connectApi = [&](QTcpSocket &api) {
            api.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(m_comm->ApiPort()));
            return QTest::qWaitFor([&] { return api.state() == QAbstractSocket::ConnectedState; }, kEventWaitMs);
        };
        QTcpSocket dialler;
        QTcpSocket other;
        ASSERT_TRUE(connectApi(dialler));
        ASSERT_TRUE(connectApi(other));
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_comm->ApiClientCount() == 2; }, kEventWaitMs));
        dial->setCurrentText(QStringLiteral("08-123 456"));
        const size_t before = m_server.lines().size();

        // What the user does while the chooser is open, from inside its loop.
        bool answered = false;
        QString dialBoxMeanwhile;
        QTimer poll;
        poll.callOnTimeout([&] {
            auto *chooser = m_form->findChild<TfrmSelOrigin *>();
            if (answered || !chooser || !chooser->isVisible())
                return;
            answered = true;
            poll.stop();
            // The program that dialled goes, another asks to hang up; the first
            // connection's end is handled (and its object erased) while the chooser waits.
            dialler.close();
            other.write(hangUpKey);
            ASSERT_TRUE(QTest::qWaitFor([&] { return m_comm->ApiClientCount() == 1; }, kEventWaitMs));
            bool turned = false;
            QMetaObject::invokeMethod(
                qApp, [&] { turned = true; }, Qt::QueuedConnection);
            ASSERT_TRUE(QTest::qWaitFor([&] { return turned; }, kEventWaitMs));
            QTest::qWait(50);
            dialBoxMeanwhile = dial->currentText();
            auto *list = chooser->findChild<QTreeWidget *>(QStringLiteral("CntView"));
            ASSERT_TRUE(QTest::qWaitFor([&] { return list->topLevelItemCount() == 1; }, kEventWaitMs));
            list->setCurrentItem(list->topLevelItem(0));
            QTest::mouseClick(chooser->findChild<QPushButton *>(QString::fromLatin1(answer)), Qt::LeftButton);
        });
        poll.start(10);
        // The key, then a blank line, in one write.
        dialler.write(answerKey + "\r\n");
        ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, kEventWaitMs));
        // The other program's key was not used while the chooser was open.
        EXPECT_EQ(dialBoxMeanwhile, QStringLiteral("08-123 456"));
        if (taken) {
            // The call goes out, and then the waiting key hangs it up.
            ASSERT_TRUE(QTest::qWaitFor([&] { return lineIndex("<TRANS TYPE=\"244\"", before) >= 0; }, kEventWaitMs));
            const int call = lineIndex("<TRANS TYPE=\"248\"", before);
            ASSERT_GE(call, 0);
            EXPECT_LT(call, lineIndex("<TRANS TYPE=\"244\"", before));
            EXPECT_NE(m_server.line(static_cast<size_t>(call)).find(StrToBase64("+468123456")), std::string::npos);
            EXPECT_EQ(m_settings->GetOrigin(), "+46");
            ASSERT_TRUE(waitState(kCallIdle));
        } else {
            // Nothing is dialled; the waiting key then empties the dial box.
            ASSERT_TRUE(QTest::qWaitFor([&] { return dial->currentText().isEmpty(); }, kEventWaitMs));
            EXPECT_EQ(lineIndex("<TRANS TYPE=\"248\"", before), -1);
            EXPECT_TRUE(m_settings->GetOrigin().empty());
        }
        EXPECT_EQ(m_comm->ApiClientCount(), 1);
    }
}

TEST_F(MainCallsTest, AMissedCallShowsOnTheOverviewUntilThePhoneLogOpens)
{
    logIn();
    auto *missed = child<QLabel>("lbl_missed_calls");
    EXPECT_TRUE(missed->isHidden());
    // The caller gives up while the phone rings: one missed call.
    m_server.sendLine(incomingUserLine(90, "eve"));
    ASSERT_TRUE(waitState(kCallRinging));
    m_server.sendLine(serverLine(EventId::kPeerHungUp, "<UID>90</UID>"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_form->Calls()->Call().GetUnseenMissed() == 1; }, kEventWaitMs));
    EXPECT_FALSE(missed->isHidden());
    EXPECT_TRUE(missed->text().contains(QLatin1Char('1')));

    const auto phoneLogs = [] {
        int open = 0;
        for (QWidget *widget : QApplication::topLevelWidgets())
            open += qobject_cast<TfrmPhoneLog *>(widget) && widget->isVisible() ? 1 : 0;
        return open;
    };
    // The phone log opens once; a second command brings the same window up.
    child<QAction>("mnu_phonelog")->trigger();
    child<QAction>("tb_phonelog")->trigger();
    EXPECT_EQ(phoneLogs(), 1);
    EXPECT_EQ(m_form->Calls()->Call().GetUnseenMissed(), 0);
    EXPECT_TRUE(missed->isHidden());
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (qobject_cast<TfrmPhoneLog *>(widget))
            widget->close();
}

TEST_F(MainCallsTest, ClearingThePhoneLogAsksWithoutHoldingTheCallRecordAcrossTheSessionsEnd)
{
    logIn();
    m_server.sendLine(incomingUserLine(90, "eve"));
    ASSERT_TRUE(waitState(kCallRinging));
    m_server.sendLine(serverLine(EventId::kPeerHungUp, "<UID>90</UID>"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_form->Calls()->Call().LogCount() == 1; }, kEventWaitMs));
    child<QAction>("mnu_phonelog")->trigger();
    auto *log = qobject_cast<TfrmPhoneLog *>(m_form->DialogRegistry().Find(4));
    ASSERT_NE(log, nullptr);
    auto *clear = log->findChild<QAction *>(QStringLiteral("btn_clear"));
    ASSERT_TRUE(clear->isEnabled());

    // "Clear Phone Log" asks; the session ends while the box is open.
    m_prompt.holdBoxes(true);
    clear->trigger();
    ASSERT_EQ(m_prompt.heldCount(), 1u);
    m_server.close();
    ASSERT_TRUE(waitLoggedIn(false));
    // The log has no owner: it is one of the top-level windows until it is gone.
    ASSERT_TRUE(QTest::qWaitFor(
        [] {
            const QWidgetList windows = QApplication::topLevelWidgets();
            return std::none_of(windows.begin(), windows.end(),
                                [](QWidget *widget) { return qobject_cast<TfrmPhoneLog *>(widget); });
        },
        kEventWaitMs));
    EXPECT_TRUE(m_prompt.answerHeld(PromptService::Answer::Yes));
}

// A phone log the client cannot read (larger than a log can be, a folder in its place, no
// read permission) shows as an empty phone log; the user is told which file it was and
// where it was kept, and the next call starts a new log beside the untouched original.
TEST_F(MainCallsTest, AnUnreadablePhoneLogIsKeptWholeAndTheUserTold)
{
    const std::string path = platform::dataDir() + "History/log_4711.dat";
    for (const UnreadableFileCase &c : unreadableFileCases()) {
        SCOPED_TRACE(c.what);
        const std::string before = makeUnreadableFile(c, path, "3,2024-05-01 10:00:00,+46701999,,,0,0\r\n");

        logIn();
        EXPECT_TRUE(m_prompt.shown(unreadableFileText(path, c.reason)));
        child<QAction>("mnu_phonelog")->trigger();
        auto *log = qobject_cast<TfrmPhoneLog *>(m_form->DialogRegistry().Find(4));
        ASSERT_NE(log, nullptr);
        EXPECT_EQ(log->findChild<QTreeWidget *>(QStringLiteral("Log"))->topLevelItemCount(), 0);
        log->close();

        // The caller gives up while the phone rings: a missed call, in a log of its own.
        m_server.sendLine(incomingUserLine(90, "eve"));
        ASSERT_TRUE(waitState(kCallRinging));
        m_server.sendLine(serverLine(EventId::kPeerHungUp, "<UID>90</UID>"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_form->Calls()->Call().LogCount() == 1; }, kEventWaitMs));
        const std::string now = platform::readFile(path).value_or("");
        EXPECT_EQ(std::count(now.begin(), now.end(), '\n'), 1) << now;
        EXPECT_NE(now.find(",eve,90,"), std::string::npos) << now;
        EXPECT_TRUE(unreadableFileBytes(c, path + ".unreadable") == before) << "the original bytes";
        std::filesystem::remove_all(path + ".unreadable");
    }
}

TEST_F(MainCallsTest, ThePhoneTabOpensTheCallersChatAndProfile)
{
    FakeShell shell;
    logIn();
    ScriptedMediaServer media(ScriptedMediaServer::Udp);
    scriptMedia(media, 6, 255, {2, 0, 0}, false);
    callBob(media);
    child<QToolButton>("btn_phn_profile")->click();
    ASSERT_TRUE(shell.waitForCalls(1));
    ASSERT_EQ(shell.calls()[0].arguments.size(), 1u);
    EXPECT_NE(shell.calls()[0].arguments[0].find("vid=77&"), std::string::npos);
    child<QToolButton>("btn_phn_im")->click();
    EXPECT_TRUE(m_form->ChatWindows()->HasChatWin(77, ""));
    m_form->Phone().PhoneNO();
    ASSERT_TRUE(waitState(kCallIdle));
}

// "Ignore..." of the "Phone" menu is there exactly when the phone tab's button is: while
// an incoming call rings. On an outgoing call it does nothing, so the call can still be
// hung up; a ringing call is ignored without a word to the server.
TEST_F(MainCallsTest, IgnoreFromThePhoneMenuOnlyForARingingIncomingCall)
{
    m_callScheduler = &m_manual;
    logIn();
    QAction *ignore = child<QAction>("mnu_phnignore");
    auto *button = child<QToolButton>("btn_phn_ignore");
    EXPECT_FALSE(ignore->isEnabled());

    m_comm->InternalEvent().PostCallUser(77, 30, "bob", 1, 1);
    ASSERT_EQ(state(), kCallOutRinging);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_FALSE(ignore->isEnabled());
    ignore->trigger();
    m_form->Phone().mnu_phnignoreClick(); // what the item runs, were it chosen anyway
    m_manual.advance(3000);
    EXPECT_EQ(state(), kCallOutRinging);
    EXPECT_TRUE(tabVisible("TabPhone"));
    EXPECT_TRUE(m_form->Devices().Ringer().Ringing()) << "the ring-back goes on";
    const size_t before = m_server.lines().size();
    QTest::mouseClick(child<QPushButton>("btn_hangup_phone"), Qt::LeftButton);
    ASSERT_TRUE(spin([&] { return lineIndex("<TRANS TYPE=\"8\"", before) >= 0; }));
    EXPECT_NE(m_server.line(static_cast<size_t>(lineIndex("<TRANS TYPE=\"8\"", before))).find("77"), std::string::npos);
    ASSERT_TRUE(spin([&] { return state() == kCallIdle; }));

    m_server.sendLine(incomingUserLine(90, "eve"));
    ASSERT_TRUE(spin([&] { return state() == kCallRinging; }));
    EXPECT_TRUE(button->isEnabled());
    EXPECT_TRUE(ignore->isEnabled());
    const size_t ringing = m_server.lines().size();
    ignore->trigger();
    EXPECT_FALSE(m_form->Devices().Ringer().Ringing());
    m_manual.advance(2000);
    EXPECT_FALSE(tabVisible("TabPhone"));
    EXPECT_EQ(state(), kCallIdle);
    EXPECT_FALSE(ignore->isEnabled());
    // The account is asked for after the call as after any call; no hang-up and no busy
    // answer went out before that.
    ASSERT_TRUE(QTest::qWaitFor([&] { return lineIndex("<TRANS TYPE=\"257\"", ringing) >= 0; }, kEventWaitMs));
    EXPECT_EQ(lineIndex("<TRANS TYPE=\"8\"", ringing), -1);
    EXPECT_EQ(lineIndex("<TRANS TYPE=\"10\"", ringing), -1);
}

// A media player paused for a call's audio plays again when the call ends, also when the
// user switched the pause off in between.
TEST_F(MainCallsTest, APlayerPausedForACallPlaysAgainAfterItWhateverTheSettingBecame)
{
    PrivateSessionBus bus;
    if (!bus.start())
        GTEST_SKIP() << "no dbus-daemon";
    FakeMprisPlayer player(QStringLiteral("Playing"));
    bus.startPlayer(player, QStringLiteral("player"));
    m_mediaPlayerBus = bus.address();
    logIn();
    m_settings->SetPauseWa(true);
    ScriptedMediaServer media(ScriptedMediaServer::Udp);
    scriptMedia(media, 6, 255, {2, 0, 0}, false);
    callBob(media);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.pauses == 1; }, kEventWaitMs));
    m_settings->SetPauseWa(false);
    m_form->Phone().PhoneNO();
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.plays == 1; }, kEventWaitMs));
    EXPECT_EQ(player.status, QStringLiteral("Playing"));
    ASSERT_TRUE(waitState(kCallIdle));

    // With the pause off from the start, the call leaves the player alone.
    callBob(media);
    m_form->Phone().PhoneNO();
    ASSERT_TRUE(waitState(kCallIdle));
    EXPECT_EQ(player.pauses, 1);
    EXPECT_EQ(player.plays, 1);
}

TEST_F(MainCallsTest, TheDialpadCommandShowsAndHidesItsPageAndRemembersIt)
{
    logIn();
    auto *pages = child<QTabWidget>("PageParent");
    QWidget *dialpad = child<QWidget>("tab_dialpad");
    const bool before = pages->isTabVisible(pages->indexOf(dialpad));
    // Hidden while in front, the dial pad gives back the page the user came from.
    pages->setCurrentWidget(child<QWidget>("Tab2"));
    for (bool shown : {!before, before, !before, before}) {
        child<QAction>("tb_dialpad")->trigger();
        EXPECT_EQ(pages->isTabVisible(pages->indexOf(dialpad)), shown);
        EXPECT_EQ(m_settings->GetDialPad(), shown);
        EXPECT_EQ(child<QAction>("mnu_dialpad")->isChecked(), shown);
        EXPECT_EQ(pages->currentWidget()->objectName(), shown ? "tab_dialpad" : "Tab2");
    }
}

// The phone tab opens over the page the user was on and gives that page back when it
// closes, two seconds after the call ended: from every page a call can find the user on,
// for a call answered and then hung up by the caller, and for one refused.
TEST_F(MainCallsTest, ThePageACallFoundTheUserOnComesBackWhenThePhoneTabCloses)
{
    m_callScheduler = &m_manual;
    // The news page comes with the feature list.
    std::string reply = loginReplyLine(200);
    reply.insert(reply.find("</TRANS>"), "<FEATURES>" + StrToBase64("use=" + StrToBase64("rss")) + "</FEATURES>");
    m_server.greet({helloLine()});
    m_server.answer("TYPE=\"1\"", {reply});
    start(serverArguments());
    ASSERT_TRUE(waitLoggedIn());
    auto *pages = child<QTabWidget>("PageParent");
    QWidget *phone = child<QWidget>("TabPhone");
    ASSERT_FALSE(tabVisible("tab_dialpad"));
    // The dial pad's page is shown for the last one only: from the others the phone tab's
    // nearest neighbour is then a content page.
    for (const char *name : {"Tab1", "Tab2", "Tab3", "TabNews", "tab_dialpad"}) {
        if (std::string(name) == "tab_dialpad")
            child<QAction>("tb_dialpad")->trigger();
        ASSERT_TRUE(tabVisible(name)) << name;
        QWidget *page = child<QWidget>(name);
        for (bool answered : {true, false}) {
            SCOPED_TRACE(testing::Message() << name << (answered ? " answered" : " refused"));
            pages->setCurrentWidget(page);
            m_server.sendLine(incomingUserLine(88, "carl"));
            ASSERT_TRUE(spin([&] { return state() == kCallRinging; }));
            EXPECT_EQ(pages->currentWidget(), phone);
            if (answered) {
                m_form->Phone().PhoneYES();
                ASSERT_EQ(state(), kCallAnswering);
                m_server.sendLine(serverLine(EventId::kPeerHungUp, "<UID>88</UID>"));
            } else {
                m_form->Phone().PhoneNO();
            }
            ASSERT_TRUE(spin([&] { return state() == kCallIdle && !tabVisible("TabPhone"); }));
            EXPECT_EQ(pages->currentWidget()->objectName().toStdString(), name);
        }
    }
}

// "Refresh Account" asks for the account data at once; the request the end of a call had
// pending for a second later does not follow it.
TEST_F(MainCallsTest, RefreshingTheAccountJustAfterACallAsksOnce)
{
    m_callScheduler = &m_manual;
    logIn();
    // The login's own account and block-list requests are in before any counting starts.
    ASSERT_TRUE(waitLine("<TRANS TYPE=\"257\""));
    ASSERT_TRUE(waitLine("<TRANS TYPE=\"60\""));
    // The command is there for an active account.
    m_server.sendLine(
        serverLine(EventId::kAccountInfo, "<SUCCESS>1</SUCCESS><BALANCE>10.00</BALANCE><STATE>100</STATE>"));
    QAction *refresh = child<QAction>("mnu_refreshAccount");
    ASSERT_TRUE(QTest::qWaitFor([&] { return refresh->isEnabled(); }, kEventWaitMs));
    m_server.sendLine(incomingUserLine(88, "carl"));
    ASSERT_TRUE(spin([&] { return state() == kCallRinging; }));
    const size_t before = m_server.lines().size();
    m_form->Phone().PhoneNO();
    refresh->trigger();
    EXPECT_EQ(m_form->cursor().shape(), Qt::WaitCursor);
    ASSERT_TRUE(QTest::qWaitFor([&] { return lineIndex("<TRANS TYPE=\"257\"", before) >= 0; }, kEventWaitMs));
    // Past both end timers, then a later request: any account request sent before it has
    // arrived by then.
    ASSERT_TRUE(spin([&] { return state() == kCallIdle && !tabVisible("TabPhone"); }));
    m_comm->TransExec().RequestBlockList();
    ASSERT_TRUE(QTest::qWaitFor([&] { return lineIndex("<TRANS TYPE=\"60\"", before) >= 0; }, kEventWaitMs));
    int requests = 0;
    for (size_t i = before; i < m_server.lines().size(); ++i)
        requests += m_server.line(i).find("<TRANS TYPE=\"257\"") != std::string::npos;
    EXPECT_EQ(requests, 1);
}

// ---- The own status around calls, running out of credit, quitting during a call ----------

class MainCallsPresenceTest : public MainCallsTest {
protected:
    // Logged in with an empty contact list, which the own presence reports need.
    void logInWithList()
    {
        m_server.answer("TYPE=\"3\"", {"<TRANS TYPE=\"-3\"></TRANS>"});
        logIn();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return m_form->ContactList() && m_form->ContactList()->Ready(); }, kEventWaitMs));
    }
    // The server's presence report for the own user (4711), and the client taking it in.
    void reportOwnStatus(Presence status)
    {
        m_server.sendLine("<TRANS TYPE=\"202\"><UID>4711</UID><STATUS>" + std::to_string(ToWire(status))
                          + "</STATUS></TRANS>");
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_form->OwnPresence() && m_form->OwnPresence()->Current() == status; },
                                    kEventWaitMs));
    }
    // The status the client asks for with its next TYPE 6 request after line `from`.
    bool waitStatusRequest(Presence status, size_t from)
    {
        return QTest::qWaitFor(
            [&] {
                return lineIndex("<TRANS TYPE=\"6\"><STATUS>" + std::to_string(ToWire(status)) + "</STATUS>", from)
                       >= 0;
            },
            kEventWaitMs);
    }
    QString ownStatusLine(Presence status)
    {
        return ReplacePlaceholder(text("info_myStatus"), QStringLiteral("[TEXT]"),
                                  m_form->ContactList()->StatusText(ToWire(status), true));
    }
};

TEST_F(MainCallsPresenceTest, AnOpenChatWindowsOwnStatusFollowsACall)
{
    logInWithList();
    reportOwnStatus(Presence::Online);
    Contact bob;
    bob.UID = 77;
    bob.Username = QStringLiteral("bob");
    bob.Status = 1;
    TChatWin *chat = m_form->ChatWindows()->ShowChatWin(bob, {}, false);
    ASSERT_NE(chat, nullptr);
    auto *line = chat->findChild<QLabel *>(QStringLiteral("lbl_myStatus"));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), ownStatusLine(Presence::Online));

    // Talking asks for "on the phone"; the chat window shows it once the server says so.
    ScriptedMediaServer media(ScriptedMediaServer::Udp);
    scriptMedia(media, 6, 255, {2, 0, 0}, true);
    const size_t before = m_server.lines().size();
    callBob(media);
    ASSERT_TRUE(waitStatusRequest(Presence::OnThePhone, before));
    reportOwnStatus(Presence::OnThePhone);
    EXPECT_EQ(line->text(), ownStatusLine(Presence::OnThePhone));

    // The end of the call asks for the old status, and every view follows the report.
    const size_t atHangUp = m_server.lines().size();
    m_form->Phone().PhoneNO();
    ASSERT_TRUE(waitStatusRequest(Presence::Online, atHangUp));
    reportOwnStatus(Presence::Online);
    EXPECT_EQ(line->text(), ownStatusLine(Presence::Online));
    EXPECT_TRUE(label("lbl_status").contains(m_form->ContactList()->StatusText(1, true).toHtmlEscaped()));

    // A picture of the chat window after the call for people to look at.
    const QString folder = QStringLiteral(ZELVO_TEST_ARTEFACTS);
    QDir().mkpath(folder);
    EXPECT_TRUE(chat->grab().save(folder + QStringLiteral("/chat-status-after-call.png"), "PNG"));
}

// A gateway that says the call is answered (event 13) before any packet reaches the
// link: the first audio packet connects the call, starting its timer, its cost countdown
// and playback. Until then (and before event 13) the call stays unconnected.
TEST_F(MainNumberCallsTest, ProgressBeforeTheFirstAudioPacketConnectsOnThatPacket)
{
    logInWithPrefixes();
    child<QComboBox>("PhoneEdit")->setCurrentText(QStringLiteral("08-123 456"));
    m_form->Phone().PhoneYES();
    ASSERT_TRUE(waitLine("<TRANS TYPE=\"248\"", kEventWaitMs));
    m_server.sendLine(
        serverLine(EventId::kNumberCallReply, "<SUCCESS>1</SUCCESS><COST>0.02</COST><START_COST>0</START_COST>"));
    // The media server holds everything back until the gateway's progress is in.
    ScriptedMediaServer media(ScriptedMediaServer::Udp);
    scriptMedia(media, 6, 255, {2, 0, 0}, false);
    media.setAnswerCallerId(false);
    m_server.sendLine(numberMediaLine(media.port()));
    ASSERT_TRUE(waitState(kCallNumberMedia, kEventWaitMs));
    ASSERT_TRUE(waitPackets(media, cmd_inOutIPPacket_callerId, 1, kEventWaitMs));
    m_server.sendLine(serverLine(EventId::kNumberCallProgress, ""));
    ASSERT_TRUE(waitState(kCallOutgoingTalk, kEventWaitMs));
    EXPECT_EQ(m_form->Calls()->Media().PacketsReceived(), 0u);
    EXPECT_FALSE(m_form->Calls()->CallTimerRunning());

    // The link comes up; packets that are not audio connect nothing.
    media.setAnswerCallerId(true);
    ASSERT_TRUE(waitPackets(media, cmd_inOutIPPacket_formatAudio, 1, kEventWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_form->Calls()->Media().PacketsReceived() > 0; }, kEventWaitMs));
    EXPECT_FALSE(m_form->Calls()->CallTimerRunning());
    EXPECT_FALSE(m_form->Session()->Account().IsCountdownRunning());

    ASSERT_TRUE(media.sendAudio(std::vector<uint8_t>(320, 0xd5)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_form->Calls()->CallTimerRunning(); }, kEventWaitMs));
    EXPECT_TRUE(m_form->Session()->Account().IsCountdownRunning());
    EXPECT_TRUE(m_form->Calls()->Media().PlaybackConnected());
    EXPECT_TRUE(label("PhoneStatus").startsWith(text("info_call_dur").left(3)));
    m_form->Phone().PhoneNO();
    ASSERT_TRUE(waitState(kCallIdle, kEventWaitMs));
}

TEST_F(MainNumberCallsTest, UsedUpCreditHangsUpTheNumberCallAndSaysWhy)
{
    logInWithPrefixes();
    // Enough for two seconds at 0.05 a second.
    m_server.sendLine(
        serverLine(EventId::kAccountInfo, "<SUCCESS>1</SUCCESS><BALANCE>0.10</BALANCE><STATE>100</STATE><NUMBER>"
                                              + StrToBase64("+46555") + "</NUMBER>"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_form->Session()->Account().GetBalance() < 1; }, kEventWaitMs));
    child<QComboBox>("PhoneEdit")->setCurrentText(QStringLiteral("08-123 456"));
    m_form->Phone().PhoneYES();
    ASSERT_TRUE(waitLine("<TRANS TYPE=\"248\"", kEventWaitMs));
    m_server.sendLine(
        serverLine(EventId::kNumberCallReply, "<SUCCESS>1</SUCCESS><COST>0.05</COST><START_COST>0</START_COST>"));
    ScriptedMediaServer media(ScriptedMediaServer::Udp);
    scriptMedia(media, 6, 255, {2, 0, 0}, true);
    m_server.sendLine(numberMediaLine(media.port()));
    ASSERT_TRUE(waitState(kCallNumberMedia, kEventWaitMs));
    m_server.sendLine(serverLine(EventId::kNumberCallProgress, ""));
    ASSERT_TRUE(waitState(kCallOutgoingTalk, kEventWaitMs));

    // The countdown runs out: the gateway is told (TYPE 244), the call ends, and the tab
    // and a box (which holds nothing up) say why.
    const QString why = text("info_out_of_credit");
    ASSERT_FALSE(why.isEmpty());
    ASSERT_TRUE(waitLine("<TRANS TYPE=\"244\"", kEventWaitMs));
    EXPECT_FALSE(m_form->Session()->Account().IsCountdownRunning());
    EXPECT_EQ(label("PhoneStatus"), why);
    ASSERT_TRUE(m_prompt.shown(why));
    EXPECT_FALSE(m_prompt.boxes().back().blocking);
    QDir().mkpath(QStringLiteral(ZELVO_TEST_ARTEFACTS));
    EXPECT_TRUE(m_form->grab().save(QStringLiteral(ZELVO_TEST_ARTEFACTS "/main-out-of-credit.png"), "PNG"));
    // A number call's lines take more room than a window of the default height has: none
    // of them is squeezed over another.
    for (const char *name : {"PhoneStatTitle", "PhoneTitle", "PhoneStatus", "lbl_cost_min", "lbl_acc_balance"}) {
        const QLabel *line = child<QLabel>(name);
        EXPECT_TRUE(QTest::qWaitFor([&] { return line->height() >= line->sizeHint().height(); }, kEventWaitMs)) << name;
    }
    ASSERT_TRUE(waitState(kCallIdle, kEventWaitMs));
}

TEST_F(MainCallsPresenceTest, QuittingDuringACallAsksAndNoKeepsTheCall)
{
    logIn();
    ScriptedMediaServer media(ScriptedMediaServer::Udp);
    scriptMedia(media, 6, 255, {2, 0, 0}, true);
    callBob(media);
    const QString question = BoxText(text("info_quit_while_onphn"));
    // The question waits for the user; the call goes on meanwhile.
    m_prompt.holdBoxes(true);
    for (const char *command : {"tray_pop_leave", "mnu_quit"}) {
        const size_t boxes = m_prompt.boxes().size();
        const size_t before = m_server.lines().size();
        child<QAction>(command)->trigger();
        ASSERT_EQ(m_prompt.boxes().size(), boxes + 1) << command;
        EXPECT_EQ(m_prompt.boxes().back().text, question);
        EXPECT_FALSE(m_prompt.boxes().back().blocking);
        EXPECT_EQ(m_prompt.boxes().back().buttons, PromptService::Buttons::YesNo);
        EXPECT_TRUE(m_prompt.answerHeld(PromptService::Answer::No));
        EXPECT_EQ(m_quits, 0) << command;
        EXPECT_FALSE(m_form->Quitting());
        EXPECT_EQ(state(), kCallOutgoingTalk);
        EXPECT_EQ(lineIndex("<TRANS TYPE=\"8\"", before), -1) << command;
    }
    // The call still carries audio.
    const size_t audio = media.packetsWithCommand(cmd_inOutIPPacket_audio).size();
    EXPECT_TRUE(waitPackets(media, cmd_inOutIPPacket_audio, audio + 5));

    // Yes hangs up (the server hears it) and quits.
    const size_t before = m_server.lines().size();
    child<QAction>("tray_pop_leave")->trigger();
    EXPECT_TRUE(m_prompt.answerHeld(PromptService::Answer::Yes));
    EXPECT_TRUE(QTest::qWaitFor([&] { return lineIndex("<TRANS TYPE=\"8\"", before) >= 0; }, kEventWaitMs));
    EXPECT_EQ(m_quits, 1);
    EXPECT_TRUE(m_form->Quitting());
}

// The update wizard's hand-over from a second start during a call asks as the quit
// command does; the second start has its answer while the question is still open.
TEST_F(MainCallsPresenceTest, TheUpdateHandOverDuringACallAsksAndNoKeepsTheCall)
{
    m_listenForHandOver = true;
    logIn();
    ScriptedMediaServer media(ScriptedMediaServer::Udp);
    scriptMedia(media, 6, 255, {2, 0, 0}, true);
    callBob(media);
    const QString question = BoxText(text("info_quit_while_onphn"));
    m_prompt.holdBoxes(true);
    const size_t boxes = m_prompt.boxes().size();
    const size_t before = m_server.lines().size();
    handOver({"/opt/zelvo/Zelvo", "zelvo://QUIT_FOR_UPDATE"});
    ASSERT_EQ(m_prompt.boxes().size(), boxes + 1);
    EXPECT_EQ(m_prompt.boxes().back().text, question);
    EXPECT_FALSE(m_prompt.boxes().back().blocking);
    EXPECT_EQ(m_prompt.boxes().back().buttons, PromptService::Buttons::YesNo);
    // A second request while the question is open asks nothing more.
    handOver({"/opt/zelvo/Zelvo", "zelvo://QUIT_FOR_UPDATE"});
    EXPECT_EQ(m_prompt.boxes().size(), boxes + 1);

    // No: the call and the client go on.
    EXPECT_TRUE(m_prompt.answerHeld(PromptService::Answer::No));
    EXPECT_EQ(m_quits, 0);
    EXPECT_FALSE(m_form->Quitting());
    EXPECT_EQ(state(), kCallOutgoingTalk);
    EXPECT_EQ(lineIndex("<TRANS TYPE=\"8\"", before), -1);
    const size_t audio = media.packetsWithCommand(cmd_inOutIPPacket_audio).size();
    EXPECT_TRUE(waitPackets(media, cmd_inOutIPPacket_audio, audio + 5, kEventWaitMs));

    // Yes: the server hears the hang-up and the client quits.
    handOver({"/opt/zelvo/Zelvo", "zelvo://QUIT_FOR_UPDATE/"});
    ASSERT_EQ(m_prompt.boxes().size(), boxes + 2);
    EXPECT_EQ(m_prompt.boxes().back().text, question);
    EXPECT_TRUE(m_prompt.answerHeld(PromptService::Answer::Yes));
    EXPECT_TRUE(QTest::qWaitFor([&] { return lineIndex("<TRANS TYPE=\"8\"", before) >= 0; }, kEventWaitMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_quits == 1; }, kEventWaitMs));
    EXPECT_TRUE(m_form->Quitting());
}

TEST_F(MainCallsPresenceTest, QuittingWithoutACallAsksNothing)
{
    logIn();
    const size_t boxes = m_prompt.boxes().size();
    child<QAction>("tray_pop_leave")->trigger();
    EXPECT_EQ(m_prompt.boxes().size(), boxes);
    EXPECT_EQ(m_quits, 1);
}
