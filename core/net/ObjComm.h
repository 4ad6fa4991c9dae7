#pragma once
// The connection hub: the one object through which the client talks to the service. It
// owns the server connection, the line parser, the event queue, the internal event
// poster, the request operations, the local API server and, per session, the presence
// subscriptions, the feature list and the UDP probe. It runs the login dialogue (hello,
// redirect, protocol version, challenge answer, machine fingerprints, login reply),
// keeps the session alive and posts every change of connection state as event 1000.
// Reconnecting is left to the main window, which follows those events. Main thread only.

#include "core/net/ObjZelvoSock.h"
#include "core/protocol/CommState.h"
#include "core/protocol/EventPoster.h"
#include "core/protocol/ObjEventInternal.h"
#include "core/protocol/ObjEventQue.h"
#include "core/protocol/ObjTransExec.h"
#include "core/protocol/TransParser.h"
#include "core/protocol/TransSender.h"
#include "core/runtime/Scheduler.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {
class SystemInfo;
}
class TObjApiServer;
class TObjEvent;
class TObjEventListener;
class TObjFeatures;
class TObjSubscription;
class TObjUdpHandler;

// The protocol version this client speaks; the server's PROTOCOL is compared with it.
constexpr std::string_view kClientProtocolVersion = "2.6.0";
// Server UDP port while no hello has been seen; STUN port when the address names none.
constexpr int32_t kDefaultServerUdpPort = 1066;
constexpr int32_t kDefaultStunPort = 3478;

// The challenge answer: MD5 of the decimal RAND directly followed by the password, as
// 32 upper-case hex digits.
std::string ChallengeAnswer(int32_t rand, std::string_view password);
// A machine fingerprint: the MD5 of text with each 4-byte group XORed with RAND
// (big-endian), as 32 upper-case hex digits.
std::string MachineFingerprint(std::string_view text, int32_t rand);

// Version tests of a server PROTOCOL against kClientProtocolVersion. Nothing when the
// text lacks the numbers a test reads or holds a part that is not a number.
std::optional<bool> ProtocolRequiresUpdate(std::string_view protocol);
std::optional<bool> ProtocolOffersUpdate(std::string_view protocol);

// A STUN address "host" or "host:port" (port 3478 when none); nothing when the port is
// not a number.
struct StunAddress {
    std::string host;
    int32_t port = kDefaultStunPort;
};
std::optional<StunAddress> SplitStunAddress(std::string_view text);

// What a test or a special start changes in the hub; the defaults are the real ones.
struct CommOptions {
    // Machine facts for the login; null means the running machine.
    const platform::SystemInfo *systemInfo = nullptr;
    // Port of the local API server on 127.0.0.1; 0 picks a free one, -1 runs without it.
    int apiPort = 7070;
    // First port the port finder tries.
    int portFinderBase = 17800;
    int keepAliveMs = 60000;
    // A connected session that is neither authenticated nor refused by then is dropped.
    int loginTimeoutMs = 30000;
    // How long the UDP probe waits for an answer before it sends again.
    int udpResendMs = 5000;
    int connectTimeoutMs = TObjZelvoSock::kDefaultConnectTimeoutMs;
    // The debug log file; empty means "DebugLog.dat" in the per-user config folder.
    std::string debugLogPath;
};

class TObjComm final : public TransSender, public EventPoster, private ZelvoSockHost {
public:
    // The hub's timers (keep-alive, login watch, the socket's and the probe's) come from
    // scheduler, which must outlive the hub.
    explicit TObjComm(Scheduler &scheduler, CommOptions options = CommOptions());
    ~TObjComm() override;
    TObjComm(const TObjComm &) = delete;
    TObjComm &operator=(const TObjComm &) = delete;

    // Listeners and events: the hub's queue takes ownership of every listener added.
    int AddListener(TObjEventListener *listener);
    void RemoveListener(TObjEventListener *listener);
    void PostEvent(std::unique_ptr<TObjEvent> event) override;
    TObjEventQue &EventQue() { return m_queue; }

    // Requests: writes the text as one line on the session (lost while offline) and
    // restarts the keep-alive, so the next one comes a full interval after this line.
    void SendTrans(const std::string &text) override;
    // 1, 2, 3, ... (back to 0 after the largest 32-bit value); never negative.
    int32_t NewTransId() override;
    TObjTransExec &TransExec() { return *m_transExec; }
    TObjEventInternal &InternalEvent() { return *m_internal; }

    // Login: the main window sets FrontendHost and FrontendPort, then SetLogin, then
    // calls Connect; "csClosed" at once when the user name or the password is empty.
    void SetLogin(const std::string &userName, const std::string &password);
    void Connect();
    // Ends the connection (also one still being made) and the session's features,
    // subscriptions and UDP probe; "csClosed" follows in every case.
    void Disconnect();
    // Presence subscriptions of the session; ignored for the own UID and outside a session.
    void Subscribe(int32_t uid);
    void Unsubscribe(int32_t uid);

    // Soft and hard version tests against the last hello's PROTOCOL; false without a
    // hello, with an empty PROTOCOL or with one that cannot be read.
    bool IsUpdateAvailable() const;
    bool IsUpdateRequired() const;

    // Appends text as one line to the debug log, only while DebugMode is on. Callers
    // must not hand it request lines or secrets.
    void WriteDebugLog(const std::string &text);

    // Each received line, as the socket hands it over.
    void HandleLine(const std::string &line);
    // The UDP probe's answer: fires OnUpdReady and sends the key back over the session.
    void OnUdpKey(int32_t key);

    // Properties.
    bool DebugMode() const { return m_debugMode; }
    void SetDebugMode(bool on) { m_debugMode = on; }
    const std::string &FrontendHost() const { return m_frontendHost; }
    void SetFrontendHost(const std::string &host);
    int FrontendPort() const { return m_frontendPort; }
    void SetFrontendPort(int port);
    // The current session's feature list; null before the first login and after Disconnect.
    const TObjFeatures *Features() const { return m_features.get(); }
    int32_t UID() const { return m_user ? m_user->uid : -1; }
    int32_t ZID() const { return m_user ? m_user->zelvoId : 0; }
    int32_t Gender() const { return m_user ? m_user->gender : -1; }
    std::string Alias() const { return m_user ? m_user->userName : std::string(); }
    const std::string &Password() const { return m_password; }
    // After the server accepted a new password: later checks and logins use it.
    void SetPassword(const std::string &password) { m_password = password; }
    const std::string &AuthKey() const { return m_authKey; }
    // No reply field fills it.
    std::string ExternalIp() const { return m_user ? m_user->externalIp : std::string(); }
    bool VoiceMailActive() const { return m_user && m_user->vmEnabled == 1; }
    // No effect before the first login.
    void SetVoiceMailActive(bool active);
    // Ends with "/"; empty before the first login or when the reply named no address.
    std::string WebUrl() const;
    int32_t PartnerID() const { return m_user ? m_user->partnerId : 0; }
    std::string ProductName() const { return m_user ? m_user->productName : std::string(); }
    int32_t ExtPartnerId() const { return m_extPartnerId; }
    void SetExtPartnerId(int32_t id) { m_extPartnerId = id; }
    std::string MotdURL() const { return m_user ? m_user->motdUrl : std::string(); }
    bool CanCloseMotd() const { return false; }
    std::string StunIp() const { return m_user ? m_user->stunHost : std::string(); }
    int32_t StunPort() const { return m_user ? m_user->stunPort : 0; }
    // The local UDP port announced in the login request (0 when none was found).
    int32_t LocalUdpPort() const { return m_localUdpPort; }
    // The local API server's port on 127.0.0.1; 0 when it does not run.
    int ApiPort() const;
    // The local API connections kept open.
    int ApiClientCount() const;

    // Fired when the UDP probe got its answer.
    std::function<void(TObjComm &sender)> OnUpdReady;
    // Fired with "Redirecting to host:port" when the server redirects.
    std::function<void(const std::string &text)> OnMessage;

private:
    // Made from each server hello.
    struct SessionData {
        std::string protocol;
        std::string version;
        int32_t timestamp = -1;
        int32_t rand = -1;
        int32_t udpPort = -1;
        int32_t cookie = -1;
    };
    // Made from each successful login reply.
    struct UserData {
        std::string userName;
        std::string webUrl;
        int32_t uid = -1;
        int32_t zelvoId = 0;
        int32_t age = -1;
        int32_t gender = -1;
        int32_t vmEnabled = 0;
        std::string vmHost;
        int32_t vmPort = 0;
        int32_t partnerId = 0;
        std::string productName;
        std::string externalIp;
        std::string features;
        std::string motdUrl;
        std::string stunHost;
        int32_t stunPort = 0;
    };

    void PostNewState(TCommState state) override;
    void postState(TCommState state);
    void onEvent(const TObjEvent &event);
    void onHello(const TObjEvent &event);
    void onLoginReply(const TObjEvent &event);
    void redirect(const std::string &host, int port, int fallbackPort);
    void stopProbe();

    CommOptions m_options;
    const platform::SystemInfo &m_system;
    bool m_destroying = false;
    bool m_debugMode = false;
    std::string m_frontendHost;
    int m_frontendPort = -1;
    std::string m_host;
    int m_port = -1;
    std::string m_userName;
    std::string m_password;
    std::string m_authKey;
    std::string m_fingerprint1;
    std::string m_fingerprint2;
    int32_t m_localUdpPort = 0;
    int32_t m_extPartnerId = 0;
    int32_t m_lastTransId = 0;
    bool m_awaitingLoginReply = false;
    std::optional<SessionData> m_session;
    std::optional<UserData> m_user;

    TObjEventQue m_queue;
    TTransParser m_parser;
    std::unique_ptr<TObjEventInternal> m_internal;
    std::unique_ptr<TObjTransExec> m_transExec;
    TObjEventListener *m_listener = nullptr; // owned by m_queue
    std::unique_ptr<TObjApiServer> m_apiServer;
    Scheduler &m_scheduler;
    std::unique_ptr<Scheduler::Timer> m_keepAlive;
    std::unique_ptr<Scheduler::Timer> m_loginTimeout;
    std::unique_ptr<TObjZelvoSock> m_sock;
    std::unique_ptr<TObjFeatures> m_features;
    std::unique_ptr<TObjSubscription> m_subscriptions;
    std::unique_ptr<TObjUdpHandler> m_udp;
};
