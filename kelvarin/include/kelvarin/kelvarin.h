#pragma once
// kelvarin: the peer-to-peer data link between two clients. Sessions are negotiated
// with signalling messages that the program carries through its own service; the
// accepting side listens on an ephemeral port and names its host addresses with the
// session's random credentials, and the data then flows over plain TCP. The credentials
// never go over the link: each side answers the other's fresh challenge with a keyed
// digest of them, the accepting side first, so the initiator sends nothing but its own
// challenge to an endpoint that has not proved it knows them.
//
// One library thread per instance runs every handler. Functions may be called from any
// thread; what they change is guarded, and whatever they have to report is handed to the
// library thread. The kv_* functions of sessions and data work on one process-wide
// instance; tests and benchmarks make further instances with kelvarin::Library.
// Texts go in as pointer and length; texts come back through a buffer whose capacity
// the length variable gives on entry and whose full text length it holds on return
// (at most the capacity is copied, without a terminating NUL).

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

// Session, socket and TCP-wrapper handles of an instance; 0 is never a handle.
typedef uint32_t kv_handle;
struct kv_description;
struct kv_message;
struct kv_response;

typedef void (*kv_log_handler)(const char *text, const char *detail);
typedef void (*kv_session_handler)(kv_handle session);
typedef void (*kv_message_handler)(kv_handle session, kv_message *message);
typedef void (*kv_response_handler)(kv_handle session, kv_response *response);
typedef void (*kv_tcp_handler)(kv_handle wrapper);
typedef void (*kv_tcp_close_handler)(kv_handle wrapper, int32_t code);

// Message types of the signalling; a response repeats the type of its message.
enum : int16_t { kv_msg_initiate = 1, kv_msg_accept = 2, kv_msg_reject = 3, kv_msg_terminate = 4 };
// Close codes handed to the tcp-close handler: an error also when the peer sent bytes
// after this side had closed.
enum : int32_t { kv_close_normal = 0, kv_close_error = 1 };

namespace kelvarin {

// How long an instance waits; tests shorten them.
struct Timeouts {
    // The accepting side waits this long for the initiator's connection.
    std::chrono::milliseconds listen{30000};
    // The initiator's connect and challenge exchange with one candidate.
    std::chrono::milliseconds handshake{10000};
    // A connection to the listener that has not proved itself in this time is closed.
    std::chrono::milliseconds unproved{5000};
    // An open data link on which nothing moved this long ends the session as failed.
    std::chrono::milliseconds idle{60000};
};

// What an instance reports; every member runs on the instance's library thread.
struct Handlers {
    std::function<void(const char *text, const char *detail)> log;
    std::function<void(kv_handle)> sessionCreated;
    std::function<void(kv_handle)> sessionDestroyed;
    std::function<void(kv_handle)> sessionInitiated;
    std::function<void(kv_handle)> sessionInProgress;
    std::function<void(kv_handle)> sessionAccept;
    std::function<void(kv_handle)> sessionTerminate;
    // The message and the response belong to the library; read them during the call.
    std::function<void(kv_handle, kv_message *)> outgoingMessage;
    std::function<void(kv_handle, kv_response *)> outgoingResponse;
    std::function<void(kv_handle)> p2pReady;
    std::function<void(kv_handle)> p2pPacket;
    std::function<void(kv_handle)> tcpOpen;
    std::function<void(kv_handle)> tcpReadable;
    std::function<void(kv_handle)> tcpWriteable;
    std::function<void(kv_handle, int32_t)> tcpClose;
    std::function<void(kv_handle)> tcpDone;
};

class Library {
public:
    Library();
    ~Library(); // stops the library thread and closes every socket
    Library(const Library &) = delete;
    Library &operator=(const Library &) = delete;

    // Set before start(); later changes are ignored.
    void setHandlers(Handlers handlers);
    void setTimeouts(Timeouts timeouts);
    void init(const char *uid, uint32_t length);
    // Starts the library; its thread runs from the first piece of work on. The STUN
    // server is accepted and not used: only host candidates are offered. Returns false
    // when the instance could not be set up.
    bool start(const char *stunAddress, uint16_t stunPort);
    // Stops the library thread: once it returns no handler runs any more, and calls
    // change the table but report nothing. From a handler it only asks the thread to end.
    void stop();
    // Waits until every handler call the work so far has asked for has run (a reject's
    // outgoing message, say), at most timeout; false when that did not happen in time, or
    // when the instance is not started or is stopping. Not from a handler.
    bool flush(std::chrono::milliseconds timeout);

    kv_handle createSession(const char *kind, const char *initiator);
    bool sessionGetId(kv_handle session, char *buffer, uint32_t *length);
    bool sessionGetInitiator(kv_handle session, char *buffer, uint32_t *length);
    // The session's own copies; valid until the session is destroyed.
    kv_description *sessionGetDescription(kv_handle session);
    kv_description *sessionGetRemoteDescription(kv_handle session);
    // The description passes to the library in all three.
    void sessionInitiate(kv_handle session, const char *userName, kv_description *description);
    void acceptSession(kv_handle session, kv_description *description);
    void rejectSession(kv_handle session);
    void sessionTerminate(kv_handle session);

    void handleIncomingMessage(const kv_message *message);
    void handleIncomingResponseMessage(kv_handle session, const kv_response *response);

    kv_handle createSocket(kv_handle session, const char *name);
    // initiator: nonzero on the side that connects.
    kv_handle createTcpWrapper(kv_handle socket, uint32_t bufferSize, int32_t initiator);
    void destroyTcpWrapper(kv_handle wrapper);
    // Bytes taken or received, above 0; -1 when nothing can move now, at the end of the
    // stream or after an error. Never 0.
    int32_t tcpWrapperSend(kv_handle wrapper, const void *data, int32_t count);
    int32_t tcpWrapperRecv(kv_handle wrapper, void *buffer, int32_t capacity);
    // Delivers every byte already taken, then ends the link; what the peer still sends is
    // read and dropped, and makes the close code an error.
    void tcpWrapperClose(kv_handle wrapper);

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

} // namespace kelvarin

extern "C" {

// The process-wide instance.
void kv_init(const char *uid, uint32_t length);
int32_t kv_start(const char *stunAddress, uint16_t stunPort);

void kv_set_log_handler(kv_log_handler handler);
void kv_set_session_created_handler(kv_session_handler handler);
void kv_set_session_destroyed_handler(kv_session_handler handler);
void kv_set_session_initiated_handler(kv_session_handler handler);
void kv_set_session_in_progress_handler(kv_session_handler handler);
void kv_set_session_accept_handler(kv_session_handler handler);
void kv_set_session_terminate_handler(kv_session_handler handler);
void kv_set_outgoing_message_handler(kv_message_handler handler);
void kv_set_outgoing_response_message_handler(kv_response_handler handler);
void kv_set_p2p_ready_handler(kv_session_handler handler);
void kv_set_p2p_packet_handler(kv_session_handler handler);
void kv_set_tcp_open_handler(kv_tcp_handler handler);
void kv_set_tcp_readable_handler(kv_tcp_handler handler);
void kv_set_tcp_writeable_handler(kv_tcp_handler handler);
void kv_set_tcp_close_handler(kv_tcp_close_handler handler);
void kv_set_tcp_done_handler(kv_tcp_handler handler);

kv_handle kv_create_session(const char *kind, const char *initiator);
int32_t kv_session_get_id(kv_handle session, char *buffer, uint32_t *length);
int32_t kv_session_get_initiator(kv_handle session, char *buffer, uint32_t *length);
kv_description *kv_session_get_description(kv_handle session);
kv_description *kv_session_get_remote_description(kv_handle session);
void kv_session_initiate(kv_handle session, const char *userName, kv_description *description);
void kv_accept_session(kv_handle session, kv_description *description);
void kv_reject_session(kv_handle session);
void kv_session_terminate(kv_handle session);
void kv_handle_incoming_message(kv_message *message);
void kv_handle_incoming_response_message(kv_handle session, kv_response *response);
kv_handle kv_create_socket(kv_handle session, const char *name);
kv_handle kv_create_tcp_wrapper(kv_handle socket, uint32_t bufferSize, int32_t initiator);
void kv_destroy_tcp_wrapper(kv_handle wrapper);
int32_t kv_tcp_wrapper_send(kv_handle wrapper, const void *data, int32_t count);
int32_t kv_tcp_wrapper_recv(kv_handle wrapper, void *buffer, int32_t capacity);
void kv_tcp_wrapper_close(kv_handle wrapper);

// Descriptions, messages and responses are plain values of no instance.
kv_description *kv_create_description(void);
void kv_destroy_description(kv_description *description);
void kv_description_set_int1(kv_description *description, int32_t value);
void kv_description_set_int2(kv_description *description, int32_t value);
void kv_description_set_int3(kv_description *description, int32_t value);
int32_t kv_description_get_int1(const kv_description *description);
int32_t kv_description_get_int2(const kv_description *description);
int32_t kv_description_get_int3(const kv_description *description);
void kv_description_set_str1(kv_description *description, const char *text, uint32_t length);
void kv_description_get_str1(const kv_description *description, char *buffer, uint32_t *length);

kv_message *kv_create_message(void);
void kv_destroy_message(kv_message *message);
void kv_message_set_session_id(kv_message *message, const char *text, uint32_t length);
void kv_message_set_session_initiator(kv_message *message, const char *text, uint32_t length);
void kv_message_set_id(kv_message *message, const char *text, uint32_t length);
void kv_message_set_from(kv_message *message, const char *text, uint32_t length);
void kv_message_set_to(kv_message *message, const char *text, uint32_t length);
void kv_message_set_name(kv_message *message, const char *text, uint32_t length);
void kv_message_set_type(kv_message *message, int32_t type);
// The description passes to the message.
void kv_message_set_description(kv_message *message, kv_description *description);
// The message's description, or 0; it stays the message's.
const kv_description *kv_message_get_description(const kv_message *message);
void kv_message_get_session_id(const kv_message *message, char *buffer, uint32_t *length);
void kv_message_get_session_initiator(const kv_message *message, char *buffer, uint32_t *length);
void kv_message_get_id(const kv_message *message, char *buffer, uint32_t *length);
void kv_message_get_from(const kv_message *message, char *buffer, uint32_t *length);
void kv_message_get_to(const kv_message *message, char *buffer, uint32_t *length);
void kv_message_get_name(const kv_message *message, char *buffer, uint32_t *length);
int16_t kv_message_get_type(const kv_message *message);

// At most kv_max_candidates; candidate calls with an index beyond the count do nothing
// (setters) or return empty values (getters).
enum : uint32_t { kv_max_candidates = 32 };
void kv_message_set_nr_of_candidates(kv_message *message, uint32_t count);
uint32_t kv_message_get_nr_of_candidates(const kv_message *message);
void kv_message_candidate_set_name(kv_message *message, uint32_t index, const char *text, uint32_t length);
void kv_message_candidate_set_protocol(kv_message *message, uint32_t index, const char *text, uint32_t length);
void kv_message_candidate_set_address_ip(kv_message *message, uint32_t index, const char *text, uint32_t length);
void kv_message_candidate_set_username(kv_message *message, uint32_t index, const char *text, uint32_t length);
void kv_message_candidate_set_password(kv_message *message, uint32_t index, const char *text, uint32_t length);
void kv_message_candidate_set_type(kv_message *message, uint32_t index, const char *text, uint32_t length);
void kv_message_candidate_set_network_name(kv_message *message, uint32_t index, const char *text, uint32_t length);
void kv_message_candidate_set_address_port(kv_message *message, uint32_t index, int32_t port);
void kv_message_candidate_set_generation(kv_message *message, uint32_t index, int32_t generation);
void kv_message_candidate_set_preference(kv_message *message, uint32_t index, float preference);
void kv_message_candidate_get_name(const kv_message *message, uint32_t index, char *buffer, uint32_t *length);
void kv_message_candidate_get_protocol(const kv_message *message, uint32_t index, char *buffer, uint32_t *length);
void kv_message_candidate_get_address_ip(const kv_message *message, uint32_t index, char *buffer, uint32_t *length);
void kv_message_candidate_get_username(const kv_message *message, uint32_t index, char *buffer, uint32_t *length);
void kv_message_candidate_get_password(const kv_message *message, uint32_t index, char *buffer, uint32_t *length);
void kv_message_candidate_get_type(const kv_message *message, uint32_t index, char *buffer, uint32_t *length);
void kv_message_candidate_get_network_name(const kv_message *message, uint32_t index, char *buffer, uint32_t *length);
uint16_t kv_message_candidate_get_address_port(const kv_message *message, uint32_t index);
float kv_message_candidate_get_preference(const kv_message *message, uint32_t index);
int32_t kv_message_candidate_get_generation(const kv_message *message, uint32_t index);

kv_response *kv_create_response_message(void);
void kv_destroy_response_message(kv_response *response);
void kv_response_message_set_type(kv_response *response, int32_t type);
void kv_response_message_set_error(kv_response *response, int32_t error);
void kv_response_message_set_id(kv_response *response, const char *text, uint32_t length);
void kv_response_message_get_id(const kv_response *response, char *buffer, uint32_t *length);
int16_t kv_response_message_get_type(const kv_response *response);
int16_t kv_response_message_get_error(const kv_response *response);

} // extern "C"
