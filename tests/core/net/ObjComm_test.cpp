// The connection hub: login digests and version tests, then whole sessions against a scripted server.
#include "core/net/ObjComm.h"

#include "core/net/ObjUdpHandler.h"
#include "core/protocol/ObjEvent.h"
#include "core/protocol/ObjEventListener.h"
#include "core/protocol/ObjFeatures.h"
#include "core/session/ObjServerBlob.h"
#include "core/text/AesText.h"
#include "core/text/TextCodec.h"
#include "platform/Crypto.h"
#include "platform/FileIo.h"
#include "platform/Paths.h"
#include "platform/SystemInfo.h"
#include "tests/support/FaultLog.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/ScriptedUdpPeer.h"
#include "tests/support/TempHome.h"
#include "tests/support/Waits.h"

#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// -- Pure parts ---------------------------------------------------------------------

TEST(CommLogin, ChallengeAnswerIsUpperHexMd5OfRandAndPassword)
{
    EXPECT_EQ(ChallengeAnswer(12345, "secret"), "D6005E389D50A5A22C04E5479B6C79D5"); // MD5("12345secret")
    EXPECT_EQ(ChallengeAnswer(-1, "secret"), "A94666DDF7DA2411DE3844B1D891CAD1");    // a hello without RAND
    EXPECT_EQ(ChallengeAnswer(0, "pw"), "E9FBDFAE2ED0204597321531E98749AD");
}

TEST(CommLogin, FingerprintXorsEachGroupWithRand)
{
    const std::string mac = "00-1A-2B-3C-4D-5E";
    const std::string digest = "3542869C3B6EC293A0013A9484664E4D"; // MD5 of the text
    // With rand 0 the fingerprint is the digest itself; otherwise each eight-digit group is XORed
    // with rand. For 0x01020304 the first group 3542869C becomes 34408598; for 12345 (0x3039) it
    // becomes 3542B6A5, and the second group 3B6EC293 becomes 3B6EF2AA.
    EXPECT_EQ(MachineFingerprint(mac, 0), digest);
    EXPECT_EQ(MachineFingerprint(mac, -1), "CABD7963C4913D6C5FFEC56B7B99B1B2"); // every bit inverted
    EXPECT_EQ(MachineFingerprint(mac, 0x01020304), "344085983A6CC197A103399085644D49");
    EXPECT_EQ(MachineFingerprint(mac, 12345), "3542B6A53B6EF2AAA0010AAD84667E74");
}

TEST(CommLogin, VersionTable)
{
    struct Case {
        const char *protocol;
        std::optional<bool> required;
        std::optional<bool> offered;
    };
    const Case cases[] = {
        {"2.6.0", false, false},
        {"2.7.0", true, true},
        {"3.0.0", true, false},
        {"1.9.0", true, true},
        {"2.6.1", false, true},
        {"3.6.1", true, true},
        {"2.5.9", false, false},
        {"2.6.0.7", false, false},
        {"2.6", false, std::nullopt},
        {"2.x.0", std::nullopt, std::nullopt},
        {"2", std::nullopt, std::nullopt},
        {"2.6.a", false, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.protocol);
        EXPECT_EQ(ProtocolRequiresUpdate(c.protocol), c.required);
        EXPECT_EQ(ProtocolOffersUpdate(c.protocol), c.offered);
    }
}

TEST(CommLogin, StunAddressSplit)
{
    struct Case {
        const char *text;
        bool valid;
        const char *host;
        int32_t port;
    };
    // Without a colon the port defaults to 3478, even for an empty text; a colon with no digits,
    // or a port containing a letter, is refused outright.
    const Case cases[] = {
        {"192.0.2.7:3479", true, "192.0.2.7", 3479},
        {"192.0.2.7", true, "192.0.2.7", 3478},
        {"stun.example.net:19302", true, "stun.example.net", 19302},
        {"", true, "", 3478},
        {"192.0.2.7:", false, "", 0},
        {"192.0.2.7:34x", false, "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const auto address = SplitStunAddress(c.text);
        ASSERT_EQ(address.has_value(), c.valid);
        if (address) {
            EXPECT_EQ(address->host, c.host);
            EXPECT_EQ(address->port, c.port);
        }
    }
}

// -- The hub ------------------------------------------------------------------------

constexpr int32_t kRand = 12345;
constexpr char kPassword[] = "secret";

// RAND is always kRand, so every login answer is computed against 12345. The UDP test passes its
// peer's port and cookie -1 instead of the defaults.
std::string hello(const std::string &protocol = "2.6.0", int udpPort = 1066, int cookie = 0x01020304)
{
    return "<TRANS TYPE=\"0\"><PROTOCOL>" + protocol
           + "</PROTOCOL><VERSION>srv-1</VERSION><TIMESTAMP>1700000000"
             "</TIMESTAMP><RAND>"
           + std::to_string(kRand) + "</RAND><COOKIE>" + std::to_string(cookie) + "</COOKIE><UDP_PORT>"
           + std::to_string(udpPort) + "</UDP_PORT></TRANS>";
}

// The two fields that a test case may vary in the login reply; both are base64-encoded into it.
struct Reply {
    std::string webUrl = "http://example.com/x";
    std::string stun = "192.0.2.7:3479";
};

// UID 258 and ZELVO_ID 9001 are the values the login test reads back; 258 is also the uid that the
// subscription and UDP tests expect.
std::string loginOk(const Reply &reply = Reply())
{
    // FEATURES: "use=cnNz,rss=aHR0cDovL2V4YW1wbGUuY29tL2ZlZWQ=" (news on, one feed).
    return "<TRANS TYPE=\"-1\"><RESULT>200</RESULT><USERNAME>QW5uIEFsaWFz</USERNAME><WEB_URL>"
           + StrToBase64(reply.webUrl)
           + "</WEB_URL><UID>258</UID><ZELVO_ID>9001</ZELVO_ID><AGE>30</AGE>"
             "<GENDER>1</GENDER><VM_ENABLED>1</VM_ENABLED><VMHOST>vm.example.com</VMHOST><VMPORT>1090</VMPORT>"
             "<PARTNER_ID>12</PARTNER_ID><PRODUCT_NAME>Zelvo Home</PRODUCT_NAME>"
             "<FEATURES>dXNlPWNuTnoscnNzPWFIUjBjRG92TDJWNFlXMXdiR1V1WTI5dEwyWmxaV1E9</FEATURES>"
             "<MOTD_URL>http://example.com/motd</MOTD_URL><STUN>"
           + StrToBase64(reply.stun) + "</STUN></TRANS>";
}

const std::string kLoginRefused = "<TRANS TYPE=\"-1\"><RESULT>401</RESULT></TRANS>";
// What the hub sends after keepAliveMs of silence on an authenticated session.
const std::string kKeepAlive = "<TRANS TYPE=\"255\"></TRANS>";

class HubTest : public TempHomeTest {
protected:
    HubTest()
    {
        // Fixed machine facts make the login line exact to the byte; the mac also feeds the
        // fingerprint in COOKIE.
        m_facts.ip = "192.0.2.10";
        m_facts.mhz = 2400;
        m_facts.os = "Linux (version 6.1.0-test)";
        m_facts.mac = "00-1A-2B-3C-4D-5E";
        m_facts.userId = "user-1000";
        m_options.systemInfo = &m_facts;
        // -1 here; the API server test sets 0 to get a listening port.
        m_options.apiPort = -1;
    }

    TObjComm &hub()
    {
        // Made on first use, so a test can set m_options before the hub is created; the states the
        // hub reports while it is being built therefore reach no listener.
        if (!m_hub) {
            m_hub = std::make_unique<TObjComm>(m_scheduler, m_options);
            auto *listener = new TObjEventListener("TEST");
            // State changes (event 1000) go to m_states as their NEW_STATE text; the id of every
            // other event goes to m_events.
            listener->SetOnEvent([this](const TObjEvent &event) {
                if (event.Id() == 1000)
                    m_states.push_back(event.GetStr("NEW_STATE"));
                else
                    m_events.push_back(event.Id());
            });
            m_hub->AddListener(listener);
        }
        return *m_hub;
    }

    void connectAs(const std::string &user = "ann", const std::string &password = kPassword)
    {
        // Aims the hub at this fixture's server; the timeout cases aim it at servers of their own.
        hub().SetFrontendHost(m_server.host());
        hub().SetFrontendPort(m_server.port());
        hub().SetLogin(user, password);
        hub().Connect();
    }

    size_t count(const std::string &state) const { return std::count(m_states.begin(), m_states.end(), state); }
    // Counts occurrences, so n lets a test wait for a second report of the same state.
    bool waitForState(const std::string &state, size_t n = 1)
    {
        return QTest::qWaitFor([&] { return count(state) >= n; }, kEventWaitMs);
    }
    // The states from the first "csConnected" on.
    Lines statesFromConnected() const
    {
        // An empty list if the hub never connected.
        const auto it = std::find(m_states.begin(), m_states.end(), "csConnected");
        return Lines(it, m_states.end());
    }

    std::string expectedLogin() const
    {
        // COOKIE begins with MachineFingerprint(mac, kRand), the same value as the 12345 case
        // above, and PARTNER_ID is the 7 set by SetExtPartnerId. This reads m_hub directly, so it
        // may only be called once the hub exists.
        return "<TRANS TYPE=\"1\"><VERSION>2.6.0</VERSION><NAME>YW5u</NAME>"
               "<PASS>RDZCRjc1MjNBODQwNzY5NkJCOTQ0OEQwRDBGRUNDQTg=</PASS><LOCAL_IP>192.0.2.10</LOCAL_IP>"
               "<RP_PORT>0</RP_PORT><UDP_PORT>"
               + std::to_string(m_hub->LocalUdpPort())
               + "</UDP_PORT>"
                 "<MODEM>0</MODEM><CPU>2400</CPU><OS>TGludXggKHZlcnNpb24gNi4xLjAtdGVzdCk=</OS>"
                 "<DEVICE>UEMvV2luZG93cw==</DEVICE><COOKIE>3542B6A53B6EF2AAA0010AAD84667E74"
                 "D51A9FFEF08233986A05FB642CC7281D</COOKIE><CAPABILITIES>3</CAPABILITIES>"
                 "<PARTNER_ID>7</PARTNER_ID></TRANS>";
    }

    platform::FixedSystemInfo m_facts;
    // The hub's timers move only when a test advances this clock.
    ManualScheduler m_scheduler;
    CommOptions m_options;
    ScriptedServer m_server;
    Lines m_states;
    std::vector<int32_t> m_events;
    std::unique_ptr<TObjComm> m_hub;
};

TEST_F(HubTest, CreationPostsClosedAndHasNoSession)
{
    hub();
    // The hub's own state at creation goes out before anyone listens.
    EXPECT_TRUE(m_states.empty());
    EXPECT_EQ(hub().UID(), -1);
    EXPECT_EQ(hub().ZID(), 0);
    EXPECT_EQ(hub().Gender(), -1);
    EXPECT_EQ(hub().StunPort(), 0);
    EXPECT_EQ(hub().WebUrl(), "");
    EXPECT_EQ(hub().Features(), nullptr);
    EXPECT_FALSE(hub().IsUpdateAvailable());
    // The local UDP port is fixed at creation, at 17800 or above.
    EXPECT_GE(hub().LocalUdpPort(), 17800);
}

TEST_F(HubTest, ConnectWithoutPasswordOpensNothing)
{
    connectAs("ann", "");
    EXPECT_EQ(m_states, Lines{"csClosed"}); // no resolving, no connecting
    hub().Disconnect();                     // nothing to end: the hub reports it closed itself
    EXPECT_EQ(m_states, (Lines{"csClosed", "csClosed"}));
}

TEST_F(HubTest, LoginWithHelloInThreeSegments)
{
    // The server answers the login line (the one containing TYPE="1") with loginOk; the hello is
    // sent by hand below.
    m_server.answer("TYPE=\"1\"", {loginOk()});
    hub().SetExtPartnerId(7);
    connectAs();
    ASSERT_TRUE(m_server.waitForConnection());
    // Pieces of 20 and 40 bytes and then the rest: the reader has to join them before the final
    // newline completes the hello.
    m_server.sendPieces({hello().substr(0, 20), hello().substr(20, 40), hello().substr(60) + "\n"});
    ASSERT_TRUE(waitForState("csAuthenticated"));

    EXPECT_EQ(m_states, (Lines{"csResolving", "csConnecting", "csConnected", "csAuthenticating", "csAuthenticated"}));
    ASSERT_TRUE(m_server.waitForLine(0));
    EXPECT_EQ(m_server.line(0), expectedLogin());
    // The same value as ChallengeAnswer(kRand, kPassword) in the first test.
    EXPECT_EQ(hub().AuthKey(), "D6005E389D50A5A22C04E5479B6C79D5");
    EXPECT_EQ(hub().Password(), kPassword);

    EXPECT_EQ(hub().UID(), 258);
    EXPECT_EQ(hub().ZID(), 9001);
    EXPECT_EQ(hub().Gender(), 1);
    EXPECT_EQ(hub().Alias(), "Ann Alias");
    // A slash is appended to the web URL from the reply.
    EXPECT_EQ(hub().WebUrl(), "http://example.com/x/");
    EXPECT_EQ(hub().PartnerID(), 12);
    EXPECT_EQ(hub().ProductName(), "Zelvo Home");
    EXPECT_EQ(hub().MotdURL(), "http://example.com/motd");
    EXPECT_EQ(hub().StunIp(), "192.0.2.7");
    EXPECT_EQ(hub().StunPort(), 3479);
    EXPECT_EQ(hub().ExternalIp(), "");
    EXPECT_FALSE(hub().CanCloseMotd());
    EXPECT_TRUE(hub().VoiceMailActive());
    hub().SetVoiceMailActive(false);
    EXPECT_FALSE(hub().VoiceMailActive());
    ASSERT_NE(hub().Features(), nullptr);
    EXPECT_TRUE(hub().Features()->UseRss());
    EXPECT_EQ(hub().Features()->RssUrls(), Lines{"http://example.com/feed"});

    // Presence subscriptions of the session; never of the own user.
    hub().Subscribe(258);
    hub().Subscribe(42);
    ASSERT_TRUE(m_server.waitForLine(1));
    // The own uid 258 is left out, so 42 is the only subscription line.
    EXPECT_EQ(m_server.line(1), "<TRANS TYPE=\"200\"><UID TYPE=\"202\">42</UID></TRANS>");

    hub().Disconnect();
    // Features belong to the session and go with it.
    EXPECT_EQ(hub().Features(), nullptr);
    EXPECT_EQ(hub().UID(), 258); // the user record outlives the connection
    EXPECT_EQ(m_states.back(), "csClosed");
    ASSERT_TRUE(m_server.waitForClientClose());
    hub().Subscribe(43); // outside a session: nothing
    // Still just the login and the one subscription.
    EXPECT_EQ(m_server.lines().size(), 2u);
}

TEST_F(HubTest, HelloAndReplyInOneSegment)
{
    connectAs();
    ASSERT_TRUE(m_server.waitForConnection());
    // The hello and the reply arrive in one read; the reader has to split them.
    m_server.sendRaw(hello() + "\n" + loginOk() + "\n");
    ASSERT_TRUE(waitForState("csAuthenticated"));
    EXPECT_EQ(statesFromConnected(), (Lines{"csConnected", "csAuthenticating", "csAuthenticated"}));

    // A chat delivery report shares the login reply's event id; it is no second login.
    hub().HandleLine("<TRANS TYPE=\"-4\"><RESULT>200</RESULT><CHANNEL>c1</CHANNEL><DELIVERED>1</DELIVERED></TRANS>");
    EXPECT_EQ(hub().UID(), 258);
    EXPECT_EQ(count("csAuthenticated"), 1u);

    // Whatever is sent goes out as one line.
    hub().SendTrans("<TRANS TYPE=\"4\"><TEXT>a\r\nb</TEXT></TRANS>");
    ASSERT_TRUE(m_server.waitForLine(1));
    // CR and LF each become a space, so "a\r\nb" turns into two spaces.
    EXPECT_EQ(m_server.line(1), "<TRANS TYPE=\"4\"><TEXT>a  b</TEXT></TRANS>");
}

TEST_F(HubTest, RedirectMovesTheLoginToTheNewConnection)
{
    ScriptedServer target;
    // The target behaves like a normal server: it greets at once and answers the login.
    target.greet({hello()});
    target.answer("TYPE=\"1\"", {loginOk()});
    // The first server greets with a redirect only, so it never receives a login.
    m_server.greet({"<TRANS TYPE=\"0\"><REDIRECT>1</REDIRECT><HOST>127.0.0.1</HOST><PORT>"
                    + std::to_string(target.port()) + "</PORT><ALT_PORT>-1</ALT_PORT></TRANS>"});
    std::vector<std::string> messages;
    hub().OnMessage = [&](const std::string &text) { messages.push_back(text); };
    connectAs();
    ASSERT_TRUE(waitForState("csAuthenticated"));

    EXPECT_EQ(messages, Lines{"Redirecting to 127.0.0.1:" + std::to_string(target.port())});
    // The redirect takes the first connection through csDisconnecting and csClosed before
    // resolving the target.
    EXPECT_EQ(statesFromConnected(),
              (Lines{"csConnected", "csRedirecting", "csDisconnecting", "csClosed", "csResolving", "csConnecting",
                     "csConnected", "csAuthenticating", "csAuthenticated"}));
    EXPECT_TRUE(m_server.waitForClientClose(0));
    EXPECT_TRUE(m_server.lines().empty());
    ASSERT_TRUE(target.waitForLine(0));
    EXPECT_EQ(target.line(0).rfind("<TRANS TYPE=\"1\">", 0), 0u);
    EXPECT_EQ(count("csClosed"), 1u); // the first connection's end leaves no stray report
}

TEST_F(HubTest, RequiredUpdateSendsNoLogin)
{
    // 3.0.0 requires an update according to the version table, so the hub closes without sending a
    // login.
    m_server.greet({hello("3.0.0")});
    connectAs();
    ASSERT_TRUE(waitForState("csClosed"));
    EXPECT_EQ(statesFromConnected(), (Lines{"csConnected", "csNeedUpdate", "csDisconnecting", "csClosed"}));
    EXPECT_TRUE(m_server.waitForClientClose());
    EXPECT_TRUE(m_server.lines().empty());
    EXPECT_TRUE(hub().IsUpdateRequired());
}

TEST_F(HubTest, RefusedLoginDisconnects)
{
    // 2.6.1 offers an update without requiring one, as the checks on the update flags show.
    m_server.greet({hello("2.6.1")});
    m_server.answer("TYPE=\"1\"", {kLoginRefused});
    connectAs();
    ASSERT_TRUE(waitForState("csClosed"));
    EXPECT_EQ(statesFromConnected(),
              (Lines{"csConnected", "csAuthenticating", "csAuthFailed", "csDisconnecting", "csClosed"}));
    EXPECT_TRUE(m_server.waitForClientClose());
    // After a refused login the uid stays -1.
    EXPECT_EQ(hub().UID(), -1);
    EXPECT_TRUE(hub().IsUpdateAvailable());
    EXPECT_FALSE(hub().IsUpdateRequired());
}

TEST_F(HubTest, UnfinishedLoginIsDroppedAfterTheLoginTimeOut)
{
    // Set before hub() first runs inside the loop, so the hub is created with a 300 ms login
    // watch.
    m_options.loginTimeoutMs = 300;
    struct Case {
        const char *name;
        Lines greeting;
        std::string reply;
    };
    // Each case leaves the login unfinished in its own way: nothing arrives after connecting, the
    // hello's protocol cannot be read, or the reply's STUN port fails the split.
    const Case cases[] = {
        {"no hello", {}, ""},
        {"unreadable protocol", {hello("2.x.0")}, ""},
        {"STUN port not a number", {hello()}, loginOk({"http://example.com/", "192.0.2.7:x"})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a server of its own; the single hub is reused and pointed at it.
        ScriptedServer server;
        server.greet(c.greeting);
        if (!c.reply.empty())
            server.answer("TYPE=\"1\"", {c.reply});
        m_states.clear();
        hub().SetFrontendHost(server.host());
        hub().SetFrontendPort(server.port());
        hub().SetLogin("ann", kPassword);
        hub().Connect();
        ASSERT_TRUE(waitForState("csConnected"));
        if (!c.reply.empty()) { // the reply is read before the watch runs out
            // Features being set shows the reply was read, even though its STUN text keeps the
            // login from completing.
            ASSERT_TRUE(QTest::qWaitFor([&] { return hub().Features() != nullptr; }, kEventWaitMs));
        }
        // The watch fires only when the manual clock reaches loginTimeoutMs.
        m_scheduler.advance(m_options.loginTimeoutMs);
        ASSERT_TRUE(waitForState("csClosed"));
        EXPECT_EQ(count("csAuthenticated"), 0u);
        EXPECT_EQ(m_states.back(), "csClosed");
        EXPECT_TRUE(server.waitForClientClose());
    }
}

// A machine whose libcrypto lacks the digest functions. This runs only in the child that
// the next test starts, whose loader finds a stand-in libcrypto without them first.
TEST_F(HubTest, WithoutADigestNoLoginIsSentAndTheWatchEndsTheConnection)
{
    // Outside the child the real libcrypto is loaded, so the test skips.
    if (qEnvironmentVariableIsEmpty("ZELVO_NO_CRYPTO_CHILD"))
        GTEST_SKIP() << "runs in the child of CommLogin.WithoutLibcryptoTheLoginFailsLikeAnUnansweredOne";
    // md5 gives an empty result, and both text helpers throw, when the functions they need cannot
    // be found.
    EXPECT_FALSE(platform::md5("x"));
    EXPECT_THROW(ChallengeAnswer(1, kPassword), std::runtime_error);
    EXPECT_THROW(AesEncryptText("key", "a chat line"), AesTextError);

    FaultLog faults;
    m_options.loginTimeoutMs = 300;
    m_server.greet({hello()});
    connectAs();
    // Waiting for the fault shows that the hello was read and its challenge could not be answered.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !faults.faults().isEmpty(); }, kEventWaitMs));
    EXPECT_TRUE(faults.faults().join(u' ').contains(QLatin1String("MD5 is not available")))
        << faults.faults().join(u' ').toStdString();
    m_scheduler.advance(m_options.loginTimeoutMs);
    ASSERT_TRUE(waitForState("csClosed"));
    // No csAuthenticating: the login never started.
    EXPECT_EQ(count("csAuthenticating"), 0u);
    EXPECT_EQ(m_states.back(), "csClosed");
    EXPECT_TRUE(m_server.waitForClientClose());
    EXPECT_TRUE(m_server.lines().empty()); // no login with a made-up key
}

TEST(CommLogin, WithoutLibcryptoTheLoginFailsLikeAnUnansweredOne)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The changed loader path and the flag apply only to the child's environment.
    env.insert(QStringLiteral("LD_LIBRARY_PATH"), QString::fromStdString(AbsoluteTestPath(ZELVO_NO_CRYPTO_DIR)));
    env.insert(QStringLiteral("ZELVO_NO_CRYPTO_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Starts this same test binary again, filtered to the one test; /proc/self/exe resolves to the
    // running binary.
    child.start(QString::fromStdString(std::filesystem::canonical("/proc/self/exe").string()),
                {QStringLiteral("--gtest_filter=HubTest.WithoutADigestNoLoginIsSentAndTheWatchEndsTheConnection")});
    // A child that hangs fails here after 120 s.
    ASSERT_TRUE(child.waitForFinished(120000));
    const std::string output = child.readAll().toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output;
    EXPECT_EQ(child.exitCode(), 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output; // run, not skipped
}

TEST_F(HubTest, KeepAliveAfterSilence)
{
    // A short keep-alive interval, so that the manual clock reaches it.
    m_options.keepAliveMs = 150;
    m_server.greet({hello()});
    m_server.answer("TYPE=\"1\"", {loginOk()});
    connectAs();
    ASSERT_TRUE(waitForState("csAuthenticated"));
    ASSERT_TRUE(m_server.waitForLine(0));
    // After 150 ms of silence one keep-alive goes out, and after the next 150 ms another.
    m_scheduler.advance(150);
    ASSERT_TRUE(m_server.waitForLine(1));
    m_scheduler.advance(150);
    ASSERT_TRUE(m_server.waitForLine(2));
    EXPECT_EQ(m_server.line(1), kKeepAlive);
    EXPECT_EQ(m_server.line(2), kKeepAlive);
}

TEST_F(HubTest, ServerClosingMidLineDropsThePartialLine)
{
    m_server.greet({hello()});
    m_server.answer("TYPE=\"1\"", {loginOk()});
    connectAs();
    ASSERT_TRUE(waitForState("csAuthenticated"));
    // One complete line and one cut in the middle of its closing tag; only the complete one yields
    // an event (id 2).
    m_server.sendRaw("<TRANS TYPE=\"202\"><UID>5</UID><STATUS>1</STATUS></TRANS>\n"
                     "<TRANS TYPE=\"202\"><UID>6</UID><STATUS>1</STATUS></TR");
    m_server.close();
    ASSERT_TRUE(waitForState("csClosed"));
    EXPECT_EQ(std::count(m_events.begin(), m_events.end(), 2), 1);
    EXPECT_EQ(m_states.back(), "csClosed");
}

TEST_F(HubTest, UdpProbeResendsAndTakesOnlyEightBytesFromTheServer)
{
    m_options.udpResendMs = 300;
    ScriptedUdpPeer udp;
    // Nine bytes, one more than an answer may have, so this first answer is not taken and the
    // probe counts as unanswered.
    udp.answerWith(std::string("KEY!\x11\x11\x11\x11!", 9)); // one byte too many
    // The peer's port and cookie -1 go into the hello, so the hub probes this peer.
    m_server.greet({hello("2.6.0", udp.port(), -1)});
    m_server.answer("TYPE=\"1\"", {loginOk()});
    int ready = 0;
    hub().OnUpdReady = [&](TObjComm &sender) {
        EXPECT_EQ(&sender, m_hub.get());
        ++ready;
    };
    connectAs();
    ASSERT_TRUE(udp.waitForDatagrams(1));
    EXPECT_EQ(udp.datagrams()[0].data, BuildUdpProbe(-1, 258));
    // The eight-byte tag, then the cookie and the uid as big-endian 32-bit numbers: -1 gives four
    // 0xFF bytes and 258 gives 00 00 01 02.
    EXPECT_EQ(udp.datagrams()[0].data, std::string("ZelvoMgc\xFF\xFF\xFF\xFF\x00\x00\x01\x02", 16));

    // Eight bytes, but from another address: not the server.
    ScriptedUdpPeer stranger(QHostAddress(QStringLiteral("127.0.0.2")));
    stranger.sendTo(udp.datagrams()[0].senderPort, std::string("KEY!\x00\x00\x00\x07", 8));
    udp.answerWith(std::string("KEY!\x80\x00\x00\x01", 8));
    // Reaching udpResendMs makes the hub send the probe again; this time the peer answers with
    // exactly eight bytes.
    m_scheduler.advance(m_options.udpResendMs);

    ASSERT_TRUE(m_server.waitForLine(1));
    // The four bytes after the tag, 80 00 00 01, are read as a signed big-endian number:
    // 0x80000001 minus 2^32 is -2147483647.
    EXPECT_EQ(m_server.line(1), "<TRANS TYPE=\"251\"><KEY>-2147483647</KEY></TRANS>");
    // Only the accepted answer reports readiness; the nine-byte and stranger datagrams did not.
    EXPECT_EQ(ready, 1);
    EXPECT_GE(udp.datagrams().size(), 2u); // the unanswered probe went out again
}

TEST_F(HubTest, NewTransIdCounts)
{
    const int32_t first = hub().NewTransId();
    // Ids start at zero or above and rise by one on each call.
    EXPECT_GE(first, 0);
    EXPECT_EQ(hub().NewTransId(), first + 1);
    EXPECT_EQ(hub().NewTransId(), first + 2);
}

TEST_F(HubTest, DebugLogAppendsSingleLinesInTheConfigFolder)
{
    const std::string path = platform::configDir() + "DebugLog.dat";
    hub().WriteDebugLog("while off");
    // While debug mode is off nothing is written, not even an empty file.
    EXPECT_FALSE(platform::readFile(path));
    hub().SetDebugMode(true);
    hub().WriteDebugLog("first");
    hub().WriteDebugLog("two\nlines");
    // Each entry becomes one line: the inner newline turns into a space, and every entry ends in
    // "\n".
    EXPECT_EQ(platform::readFile(path).value_or(""), "first\ntwo lines\n");
}

TEST_F(HubTest, LocalApiServerRunsOnLoopbackAndABusyPortLeavesItOut)
{
    // Port 0 lets the system pick one; ApiPort reports the port that was taken.
    m_options.apiPort = 0;
    TObjComm first(m_scheduler, m_options);
    ASSERT_GT(first.ApiPort(), 0);
    m_options.apiPort = first.ApiPort();
    TObjComm second(m_scheduler, m_options); // the port is taken: this hub runs without the API
    EXPECT_EQ(second.ApiPort(), 0);
}

} // namespace

namespace {

// The server-stored settings travel on a real session: the blob asks for them once the
// session stands, the server's reply arrives as event 601, and a save goes out as one
// TRANS 521 line carrying the whole blob.
TEST_F(HubTest, ServerBlobLoadsAndSavesOverTheSession)
{
    // The stored blob holds two fields, A and CFORW; the server sends it base64-encoded once more
    // inside DATA.
    const std::string stored = "A=MQ==,CFORW=" + StrToBase64("[NUMBERCACHE]\r\n070=\r\n");
    m_server.answer("TYPE=\"1\"", {loginOk()});
    // Answers the blob's request line (TYPE 520) with the stored data.
    m_server.answer("TYPE=\"520\"",
                    {"<TRANS TYPE=\"-520\"><SUCCESS>1</SUCCESS><DATA>" + StrToBase64(stored) + "</DATA></TRANS>"});
    connectAs();
    ASSERT_TRUE(m_server.waitForConnection());
    // Here nothing greets; the hello goes out as a plain line once the connection is up.
    m_server.sendLine(hello());
    ASSERT_TRUE(waitForState("csAuthenticated"));

    // Made only after authentication, yet it still asks for and receives the stored data through
    // the hub's event queue and sender.
    TObjServerBlob blob(hub().EventQue(), hub().TransExec());
    int loaded = 0;
    blob.OnLoaded = [&](TObjServerBlob &) { ++loaded; };
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded == 1; }, kEventWaitMs));
    EXPECT_EQ(blob.ReadCForw(), "[NUMBERCACHE]\r\n070=\r\n");
    // The server's reply reached the listeners exactly once, as event 601.
    EXPECT_TRUE(std::count(m_events.begin(), m_events.end(), 601) == 1);

    // The index of the save line, since the login and the blob request came before it.
    const size_t before = m_server.lines().size();
    // The save keeps field A as it was, replaces CFORW, and sends the whole blob base64-encoded
    // once more.
    blob.WriteCForw("[NUMBERCACHE]\r\n071=\r\n", true);
    ASSERT_TRUE(m_server.waitForLine(before));
    EXPECT_EQ(m_server.line(before), "<TRANS TYPE=\"521\"><DATA>"
                                         + StrToBase64("A=MQ==,CFORW=" + StrToBase64("[NUMBERCACHE]\r\n071=\r\n"))
                                         + "</DATA></TRANS>");
}

} // namespace
