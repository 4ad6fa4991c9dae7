// The connection hub; see ObjComm.h.
#include "core/net/ObjComm.h"

#include "core/net/ObjApiServer.h"
#include "core/net/ObjUdpHandler.h"
#include "core/net/PortBinder.h"
#include "core/protocol/EventIds.h"
#include "core/protocol/ObjEvent.h"
#include "core/protocol/ObjEventListener.h"
#include "core/protocol/ObjFeatures.h"
#include "core/protocol/ObjSubscription.h"
#include "core/protocol/TransBuilders.h"
#include "core/runtime/Logger.h"
#include "core/text/NumberText.h"
#include "platform/Crypto.h"
#include "platform/Paths.h"
#include "platform/SocketAddress.h"
#include "platform/SystemInfo.h"

#include <QtGlobal>

#include <array>
#include <cerrno>
#include <limits>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Login reply RESULT values the hub acts on: onLoginReply takes 200 as success, 401 as a refusal
// that ends the connection, and ignores any other value while it goes on waiting.
constexpr int32_t kResultOk = 200;
constexpr int32_t kResultAuthFailed = 401;
constexpr char kDebugLogName[] = "DebugLog.dat";

using Digest = platform::Md5Digest;

// Without libcrypto there is no login: the hello handler's guard logs this and the login
// watch ends the connection.
Digest md5(std::string_view text)
{
    // ChallengeAnswer and MachineFingerprint go through this wrapper, so a missing MD5 shows up as
    // an exception from onHello before any login request is built.
    const std::optional<Digest> digest = platform::md5(text);
    if (!digest)
        throw std::runtime_error("MD5 is not available");
    return *digest;
}

// The first count dot-separated parts of a version text as numbers.
std::optional<std::vector<int32_t>> versionNumbers(std::string_view text, size_t count)
{
    // Example: "2.6.0" with count 2 reads "2", then "6", and stops with {2, 6}; the ".0" is never
    // looked at. "2" with count 2 breaks after one number and yields nothing.
    std::vector<int32_t> numbers;
    while (numbers.size() < count) {
        const size_t dot = text.find('.');
        int32_t value = 0;
        if (!TryStrToInt(text.substr(0, dot), value))
            return std::nullopt;
        numbers.push_back(value);
        // The last part has no dot after it, so substr(0, npos) has already taken the whole rest.
        if (dot == std::string_view::npos)
            break;
        text.remove_prefix(dot + 1);
    }
    if (numbers.size() < count)
        return std::nullopt;
    return numbers;
}

} // namespace

std::string ChallengeAnswer(int32_t rand, std::string_view password)
{
    // std::to_string keeps the sign, so a negative RAND of -5 makes the text start with "-5".
    std::string text = std::to_string(rand);
    text.append(password);
    return platform::upperHex(md5(text));
}

std::string MachineFingerprint(std::string_view text, int32_t rand)
{
    Digest digest = md5(text);
    const auto bits = static_cast<uint32_t>(rand);
    // The shift picks RAND's bytes from the highest down: with RAND 0x01020304, digest bytes 0, 1,
    // 2, 3 are XORed with 01, 02, 03, 04, and that group of four repeats over the whole digest. A
    // negative RAND is XORed as its 32-bit two's-complement bits.
    for (size_t i = 0; i < digest.size(); ++i)
        digest[i] ^= static_cast<unsigned char>(bits >> (24 - 8 * (i % 4)));
    return platform::upperHex(digest);
}

std::optional<bool> ProtocolRequiresUpdate(std::string_view protocol)
{
    const auto server = versionNumbers(protocol, 2);
    const auto client = versionNumbers(kClientProtocolVersion, 2);
    if (!server || !client)
        return std::nullopt;
    // Only the first two numbers count, each compared on its own. Against "2.6.0", a server "2.7"
    // gives true, while "2.6.9" gives false because the third number is never read.
    return (*server)[0] > (*client)[0] || (*server)[1] > (*client)[1];
}

std::optional<bool> ProtocolOffersUpdate(std::string_view protocol)
{
    const auto server = versionNumbers(protocol, 3);
    const auto client = versionNumbers(kClientProtocolVersion, 3);
    if (!server || !client)
        return std::nullopt;
    // The first number is not compared here. Against "2.6.0", a server "2.6.1" gives true (6
    // equals 6, and 1 is greater than 0). A two-part "2.6" gives nothing, so IsUpdateAvailable
    // reports false.
    return (*server)[1] > (*client)[1] || ((*server)[2] > (*client)[2] && (*server)[1] == (*client)[1]);
}

std::optional<StunAddress> SplitStunAddress(std::string_view text)
{
    StunAddress address;
    // With no colon the whole text is the host and the port keeps the struct's default. An empty
    // text gives an empty host with that default port.
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        address.host.assign(text);
        return address;
    }
    address.host.assign(text.substr(0, colon));
    if (!TryStrToInt(text.substr(colon + 1), address.port))
        return std::nullopt;
    return address;
}

TObjComm::TObjComm(Scheduler &scheduler, CommOptions options)
    : m_options(std::move(options)), m_system(m_options.systemInfo ? *m_options.systemInfo : platform::systemInfo()),
      m_scheduler(scheduler)
{
    // The port the login announces for UDP; without one the server is told 0.
    const TPortBinder ports(m_options.portFinderBase);
    // A negative UdpPort means no port was found; it is clamped to 0, which the login then
    // announces.
    m_localUdpPort = std::max(ports.UdpPort(), 0);

    // Every line the socket delivers goes through HandleLine into this parser, and each event it
    // builds lands in the hub's queue.
    m_parser.SetOnEvent([this](std::unique_ptr<TObjEvent> event) { m_queue.Post(std::move(event)); });
    m_internal = std::make_unique<TObjEventInternal>(m_queue);
    m_transExec = std::make_unique<TObjTransExec>(*this);

    // Registered first, so the hub handles every event after all other listeners.
    auto listener = std::make_unique<TObjEventListener>("COMM_OBJ");
    listener->SetOnEvent([this](const TObjEvent &event) { onEvent(event); });
    m_listener = listener.get();
    // The queue takes ownership; m_listener stays only as a handle, so the destructor can take it
    // out of the queue.
    m_queue.Add(listener.release());

    if (m_options.apiPort >= 0) {
        // Subscriptions exist only from a successful login until Disconnect, so the API server is
        // given -1 outside that window.
        m_apiServer =
            std::make_unique<TObjApiServer>(*this, m_scheduler, [this] { return m_subscriptions ? UID() : -1; });
        if (!m_apiServer->Listen(std::to_string(m_options.apiPort))) {
            // Another program holds the port: the client runs on without the local API.
            const QString text = QStringLiteral("Local API server cannot listen on port %1: %2")
                                     .arg(m_options.apiPort)
                                     .arg(QString::fromStdString(m_apiServer->ErrorText()));
            qWarning("%s", qPrintable(text));
            if (TLogger::Instance().Enabled())
                TLogger::Instance().Log(QStringLiteral("API"), text);
            // Without the server object, ApiPort and ApiClientCount report 0.
            m_apiServer.reset();
        }
    }

    // Runs from now on, also while disconnected (the line is then dropped).
    m_keepAlive = m_scheduler.repeatingTimer([this] { SendTrans(BuildKeepAliveTrans()); });
    m_keepAlive->start(m_options.keepAliveMs);
    // A server that never finishes the login (no hello, a version or address we cannot
    // read) is dropped, so the ordinary closed handling and reconnection take over.
    m_loginTimeout = m_scheduler.singleShotTimer([this] { Disconnect(); });
    // The interval is only set here; postState starts the watch on csConnected and stops it once
    // the server decides.
    m_loginTimeout->setInterval(m_options.loginTimeoutMs);

    // One probe for the hub's life, started by each login and stopped with its session.
    m_udp = std::make_unique<TObjUdpHandler>(m_scheduler, m_localUdpPort, kDefaultServerUdpPort);
    m_udp->SetResendInterval(m_options.udpResendMs);
    m_udp->OnReady = [this](int32_t key) { OnUdpKey(key); };

    m_sock = std::make_unique<TObjZelvoSock>(m_scheduler);
    m_sock->SetComm(this);
    m_sock->SetConnectTimeout(m_options.connectTimeoutMs);
    m_sock->OnLine = [this](const std::string &line) { HandleLine(line); };

    // Uses m_loginTimeout, m_udp and m_internal, so it must come after they are made.
    postState(TCommState::csClosed);
}

TObjComm::~TObjComm()
{
    // Set first, so a SendTrans from anything that fires during teardown, such as the keep-alive,
    // returns before it touches the socket.
    m_destroying = true;
    m_keepAlive->stop();
    m_loginTimeout->stop();
    m_udp.reset();
    // The hub's listener leaves the queue before the socket and the API server go, so onEvent is
    // no longer reached during their teardown.
    m_queue.Remove(m_listener);
    m_listener = nullptr;
    m_sock.reset();
    m_apiServer.reset();
    m_queue.Clear();
    m_subscriptions.reset();
    m_features.reset();
}

int TObjComm::AddListener(TObjEventListener *listener) { return m_queue.Add(listener); }

void TObjComm::RemoveListener(TObjEventListener *listener) { m_queue.Remove(listener); }

void TObjComm::PostEvent(std::unique_ptr<TObjEvent> event) { m_queue.Post(std::move(event)); }

void TObjComm::SendTrans(const std::string &text)
{
    if (m_destroying)
        return;
    std::string line = text;
    MakeSingleLine(line);
    m_sock->WriteLine(line);
    // Calling start() with no interval restarts the repeating timer with its set interval, so the
    // keep-alive is pushed back after every line sent.
    m_keepAlive->start();
}

int32_t TObjComm::NewTransId()
{
    // m_lastTransId starts at 0, so the first id is 1; after INT32_MAX the next one is 0.
    m_lastTransId = m_lastTransId == std::numeric_limits<int32_t>::max() ? 0 : m_lastTransId + 1;
    return m_lastTransId;
}

void TObjComm::SetLogin(const std::string &userName, const std::string &password)
{
    m_userName = userName;
    m_password = password;
}

void TObjComm::SetFrontendHost(const std::string &host)
{
    m_frontendHost = host;
    m_host = host;
}

void TObjComm::SetFrontendPort(int port)
{
    m_frontendPort = port;
    m_port = port;
}

void TObjComm::Connect()
{
    if (m_userName.empty() || m_password.empty()) {
        postState(TCommState::csClosed);
        return;
    }
    // A login reply is acted on only after this connection's hello has sent a login, so any reply
    // still pending from before is ignored.
    m_awaitingLoginReply = false;
    m_sock->Connect(m_host, m_port, -1);
}

void TObjComm::Disconnect()
{
    m_loginTimeout->stop();
    m_awaitingLoginReply = false;
    // Before the states go out, so a listener that reconnects at once keeps its new session.
    stopProbe();
    m_features.reset();
    m_subscriptions.reset();
    // When the socket reports false, it has nothing to close, so the hub posts csClosed itself; in
    // the other case the closing is left to the socket.
    if (!m_sock->Disconnect(true))
        postState(TCommState::csClosed);
}

void TObjComm::stopProbe()
{
    if (m_udp)
        m_udp->Stop();
}

void TObjComm::Subscribe(int32_t uid)
{
    // UID() is -1 outside a session, but m_subscriptions is null then anyway, so nothing is added.
    if (m_subscriptions && uid != UID())
        m_subscriptions->Add(uid);
}

void TObjComm::Unsubscribe(int32_t uid)
{
    if (m_subscriptions && uid != UID())
        m_subscriptions->Release(uid);
}

bool TObjComm::IsUpdateAvailable() const
{
    // value_or(false) turns a PROTOCOL that cannot be read into "no update".
    return m_session && !m_session->protocol.empty() && ProtocolOffersUpdate(m_session->protocol).value_or(false);
}

bool TObjComm::IsUpdateRequired() const
{
    return m_session && !m_session->protocol.empty() && ProtocolRequiresUpdate(m_session->protocol).value_or(false);
}

void TObjComm::WriteDebugLog(const std::string &text)
{
    if (!m_debugMode)
        return;
    std::string path = m_options.debugLogPath;
    if (path.empty()) {
        const std::string folder = platform::configDir();
        if (folder.empty())
            return;
        // The folder text is joined directly with the file name, with no separator added.
        path = folder + kDebugLogName;
    }
    std::string line = text;
    MakeSingleLine(line);
    line += '\n';
    // O_APPEND adds the line at the end, O_NOFOLLOW refuses a final path part that is a symbolic
    // link, and 0600 applies only when the file is created.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    size_t written = 0;
    // write may take fewer bytes than asked, so the loop goes on from where it stopped. An
    // interrupted call is retried, but any other error or a zero return gives up and may leave the
    // line half written.
    while (written < line.size()) {
        const ssize_t n = ::write(fd, line.data() + written, line.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += static_cast<size_t>(n);
    }
    ::close(fd);
}

void TObjComm::HandleLine(const std::string &line) { m_parser.Parse(line); }

void TObjComm::OnUdpKey(int32_t key)
{
    // OnUpdReady fires before the key goes back over the session.
    if (OnUpdReady)
        OnUpdReady(*this);
    m_transExec->SendUdpKey(key);
}

void TObjComm::SetVoiceMailActive(bool active)
{
    if (m_user)
        m_user->vmEnabled = active ? 1 : 0;
}

std::string TObjComm::WebUrl() const
{
    if (!m_user || m_user->webUrl.empty())
        return {};
    // An address "a/b" comes back as "a/b/"; one that already ends with "/" is returned unchanged.
    if (m_user->webUrl.back() == '/')
        return m_user->webUrl;
    return m_user->webUrl + '/';
}

int TObjComm::ApiPort() const { return m_apiServer ? m_apiServer->Port() : 0; }

int TObjComm::ApiClientCount() const { return m_apiServer ? m_apiServer->ClientCount() : 0; }

void TObjComm::PostNewState(TCommState state) { postState(state); }

void TObjComm::postState(TCommState state)
{
    // The login watch runs from the connection until the server decides.
    switch (state) {
    case TCommState::csConnected: m_loginTimeout->start(); break;
    case TCommState::csAuthenticated:
    case TCommState::csAuthFailed:
    case TCommState::csNeedUpdate: m_loginTimeout->stop(); break;
    case TCommState::csClosed:
        m_loginTimeout->stop();
        // Besides csClosed posted by the hub itself, this also covers a closed state posted
        // through PostNewState, so a late login reply is ignored after any close.
        m_awaitingLoginReply = false;
        // No probe outlives its connection.
        stopProbe();
        break;
    default: break;
    }
    m_internal->PostNewState(state);
}

void TObjComm::onEvent(const TObjEvent &event)
{
    if (event.Id() == EventId::kHello)
        onHello(event);
    else if (event.Id() == EventId::kLoginReply && m_awaitingLoginReply)
        onLoginReply(event);
}

void TObjComm::onHello(const TObjEvent &event)
{
    if (event.GetBool("REDIRECT")) {
        // A redirect hello sets no session and sends no login; the next hello from the new server
        // does that.
        redirect(event.GetStr("HOST"), event.GetInt("PORT"), event.GetInt("ALT_PORT"));
        return;
    }
    SessionData session;
    session.protocol = event.GetStr("PROTOCOL");
    session.version = event.GetStr("VERSION");
    session.timestamp = event.GetInt("TIMESTAMP");
    session.rand = event.GetInt("RAND");
    session.udpPort = event.GetInt("UDP_PORT");
    session.cookie = event.GetInt("COOKIE");
    // Each hello replaces the previous session data, including RAND and the server's UDP port.
    m_session = std::move(session);

    // An empty PROTOCOL skips the version test and goes on to the login.
    if (!m_session->protocol.empty()) {
        const std::optional<bool> required = ProtocolRequiresUpdate(m_session->protocol);
        // A version we cannot read gets no login; the login watch ends the connection.
        if (!required)
            return;
        if (*required) {
            // csNeedUpdate is posted before Disconnect, so listeners see it before csClosed.
            postState(TCommState::csNeedUpdate);
            Disconnect();
            return;
        }
    }

    const int32_t rand = m_session->rand;
    m_authKey = ChallengeAnswer(rand, m_password);
    m_fingerprint1 = MachineFingerprint(m_system.macAddressText(), rand);
    m_fingerprint2 = MachineFingerprint(m_system.userIdText(), rand);

    postState(TCommState::csAuthenticating);

    LoginRequest request;
    request.userName = m_userName;
    request.key = m_authKey;
    request.version = std::string(kClientProtocolVersion);
    request.localAddress = m_system.localIp();
    request.replyPort = 0;
    request.udpPort = m_localUdpPort;
    request.modem = m_system.isModemConnection() ? 1 : 0;
    request.cpu = m_system.cpuMhz();
    request.osText = m_system.osText();
    request.cookie1 = m_fingerprint1;
    request.cookie2 = m_fingerprint2;
    request.partnerId = m_extPartnerId;
    // Set before the request goes out, so the reply is accepted whenever the queue delivers it.
    m_awaitingLoginReply = true;
    SendTrans(BuildLoginTrans(request));
}

void TObjComm::redirect(const std::string &host, int port, int fallbackPort)
{
    if (OnMessage)
        OnMessage("Redirecting to " + host + ":" + std::to_string(port));
    postState(TCommState::csRedirecting);
    // Only m_host and m_port change, while the frontend values stay. A later Connect goes to the
    // redirected server until SetFrontendHost or SetFrontendPort set them back.
    m_host = host;
    m_port = port;
    m_sock->Disconnect(false);
    m_sock->Connect(host, port, fallbackPort);
}

void TObjComm::onLoginReply(const TObjEvent &event)
{
    const int32_t result = event.GetInt("RESULT");
    if (result == kResultAuthFailed) {
        m_awaitingLoginReply = false;
        postState(TCommState::csAuthFailed);
        Disconnect();
        return;
    }
    // Any other result keeps m_awaitingLoginReply set, so a later 200 or 401 is still taken; until
    // then the login watch keeps running.
    if (result != kResultOk)
        return;
    m_awaitingLoginReply = false;

    UserData user;
    user.userName = event.GetStrB64("USERNAME", true);
    user.webUrl = event.GetStrB64("WEB_URL", true);
    user.uid = event.GetInt("UID");
    user.zelvoId = event.GetInt("ZELVO_ID");
    user.age = event.GetInt("AGE");
    user.gender = event.GetInt("GENDER");
    user.vmEnabled = event.GetInt("VM_ENABLED");
    user.vmHost = event.GetStr("VMHOST");
    user.vmPort = event.GetInt("VMPORT");
    user.partnerId = event.GetInt("PARTNER_ID");
    user.productName = event.GetStr("PRODUCT_NAME");
    user.features = event.GetStrB64("FEATURES", true);
    user.motdUrl = event.GetStr("MOTD_URL");
    const std::optional<StunAddress> stun = SplitStunAddress(event.GetStrB64("STUN", true));
    if (stun) {
        user.stunHost = stun->host;
        user.stunPort = stun->port;
    }
    m_user = std::move(user);
    // The user data and features are kept even when the STUN address below fails, but no
    // subscriptions or probe are made then.
    m_features = std::make_unique<TObjFeatures>(m_user->features);
    // A STUN port we cannot read ends the login here; the login watch then drops it.
    if (!stun)
        return;

    // The session's parts stand before the state goes out, so listeners of
    // "csAuthenticated" can subscribe at once, and one that disconnects ends them all.
    m_subscriptions = std::make_unique<TObjSubscription>(*m_transExec);
    // m_session is set by the hello that sent this login; the default port covers the case where
    // it is not.
    m_udp->SetServerPort(m_session ? m_session->udpPort : kDefaultServerUdpPort);
    // The probe goes where the connection went: of a name's addresses, others may lead
    // nowhere or to another machine.
    if (const std::optional<platform::SocketAddress> server = m_sock->PeerAddress())
        m_udp->Start(*server, m_user->uid, m_session ? m_session->cookie : 0);

    postState(TCommState::csAuthenticated);
}
