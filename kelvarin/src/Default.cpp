// The kv_* functions of sessions and data, on the process-wide instance. Handlers are
// gathered until kv_start hands them to the instance.

#include "kelvarin/kelvarin.h"

namespace {

// Every kv_* function below goes through this one instance. It is made on the first call and
// destroyed when the process exits.
kelvarin::Library &kvDefaultLibrary()
{
    static kelvarin::Library library;
    return library;
}

// The kv_set_* setters store handlers here, not in the instance. They take effect only when
// kv_start copies them in. Setters called after kv_start change this copy alone, because
// setHandlers ignores handlers once the instance has started.
kelvarin::Handlers &kvDefaultHandlers()
{
    static kelvarin::Handlers handlers;
    return handlers;
}

} // namespace

extern "C" {

// A null uid gives "-1". Otherwise exactly length bytes are taken, so the text need not end in a
// zero byte.
void kv_init(const char *uid, uint32_t length) { kvDefaultLibrary().init(uid, length); }
int32_t kv_start(const char *stunAddress, uint16_t stunPort)
{
    // The handlers must be passed before start, because setHandlers is ignored once started. A
    // second kv_start therefore keeps the first set of handlers.
    kvDefaultLibrary().setHandlers(kvDefaultHandlers());
    // The STUN address and port are ignored by Library::start. Failure, returned as -1, comes only
    // from the wake pipe not having been made.
    return kvDefaultLibrary().start(stunAddress, stunPort) ? 0 : -1;
}

// A null handler clears the slot, so the library treats that report as absent and queues nothing
// for it.
#define KV_SETTER(function, member, type)                                                                              \
    void function(type handler)                                                                                        \
    {                                                                                                                  \
        if (handler)                                                                                                   \
            kvDefaultHandlers().member = handler;                                                                      \
        else                                                                                                           \
            kvDefaultHandlers().member = nullptr;                                                                      \
    }
KV_SETTER(kv_set_log_handler, log, kv_log_handler)
KV_SETTER(kv_set_session_created_handler, sessionCreated, kv_session_handler)
KV_SETTER(kv_set_session_destroyed_handler, sessionDestroyed, kv_session_handler)
KV_SETTER(kv_set_session_initiated_handler, sessionInitiated, kv_session_handler)
KV_SETTER(kv_set_session_in_progress_handler, sessionInProgress, kv_session_handler)
KV_SETTER(kv_set_session_accept_handler, sessionAccept, kv_session_handler)
KV_SETTER(kv_set_session_terminate_handler, sessionTerminate, kv_session_handler)
KV_SETTER(kv_set_outgoing_message_handler, outgoingMessage, kv_message_handler)
KV_SETTER(kv_set_outgoing_response_message_handler, outgoingResponse, kv_response_handler)
KV_SETTER(kv_set_p2p_ready_handler, p2pReady, kv_session_handler)
KV_SETTER(kv_set_p2p_packet_handler, p2pPacket, kv_session_handler)
KV_SETTER(kv_set_tcp_open_handler, tcpOpen, kv_tcp_handler)
KV_SETTER(kv_set_tcp_readable_handler, tcpReadable, kv_tcp_handler)
KV_SETTER(kv_set_tcp_writeable_handler, tcpWriteable, kv_tcp_handler)
KV_SETTER(kv_set_tcp_close_handler, tcpClose, kv_tcp_close_handler)
KV_SETTER(kv_set_tcp_done_handler, tcpDone, kv_tcp_handler)
#undef KV_SETTER

kv_handle kv_create_session(const char *kind, const char *initiator)
{
    // This side becomes the initiator of the new session. The sessionCreated report is queued
    // before the handle is returned.
    return kvDefaultLibrary().createSession(kind, initiator);
}
int32_t kv_session_get_id(kv_handle session, char *buffer, uint32_t *length)
{
    // The result is 0 for any handle still in the table, including an ended session whose
    // destroyed report has not yet run. For an unknown handle, an empty text is copied out and the
    // result is -1.
    return kvDefaultLibrary().sessionGetId(session, buffer, length) ? 0 : -1;
}
int32_t kv_session_get_initiator(kv_handle session, char *buffer, uint32_t *length)
{
    return kvDefaultLibrary().sessionGetInitiator(session, buffer, length) ? 0 : -1;
}
kv_description *kv_session_get_description(kv_handle session)
{
    // The description stays owned by the session. The pointer is valid only until the session
    // leaves the table after its destroyed report.
    return kvDefaultLibrary().sessionGetDescription(session);
}
kv_description *kv_session_get_remote_description(kv_handle session)
{
    return kvDefaultLibrary().sessionGetRemoteDescription(session);
}
void kv_session_initiate(kv_handle session, const char *userName, kv_description *description)
{
    // The library takes ownership of description even when the call is ignored, in which case it
    // deletes it.
    kvDefaultLibrary().sessionInitiate(session, userName, description);
}
void kv_accept_session(kv_handle session, kv_description *description)
{
    // As with initiate, description is owned by the library from here on, whether or not the
    // session can be accepted.
    kvDefaultLibrary().acceptSession(session, description);
}
void kv_reject_session(kv_handle session) { kvDefaultLibrary().rejectSession(session); }
void kv_session_terminate(kv_handle session) { kvDefaultLibrary().sessionTerminate(session); }
void kv_handle_incoming_message(kv_message *message) { kvDefaultLibrary().handleIncomingMessage(message); }
void kv_handle_incoming_response_message(kv_handle session, kv_response *response)
{
    kvDefaultLibrary().handleIncomingResponseMessage(session, response);
}
kv_handle kv_create_socket(kv_handle session, const char *name)
{
    return kvDefaultLibrary().createSocket(session, name);
}
kv_handle kv_create_tcp_wrapper(kv_handle socket, uint32_t bufferSize, int32_t initiator)
{
    // bufferSize is ignored. A nonzero initiator makes this side the one that connects to the
    // peer's candidates.
    return kvDefaultLibrary().createTcpWrapper(socket, bufferSize, initiator);
}
void kv_destroy_tcp_wrapper(kv_handle wrapper) { kvDefaultLibrary().destroyTcpWrapper(wrapper); }
int32_t kv_tcp_wrapper_send(kv_handle wrapper, const void *data, int32_t count)
{
    // The result is the count of bytes sent, or -1. A -1 because the socket would block arranges a
    // later tcp_writeable report.
    return kvDefaultLibrary().tcpWrapperSend(wrapper, data, count);
}
int32_t kv_tcp_wrapper_recv(kv_handle wrapper, void *buffer, int32_t capacity)
{
    // -1 also means nothing could be read yet. The end of the stream arrives as a tcp_close report
    // instead.
    return kvDefaultLibrary().tcpWrapperRecv(wrapper, buffer, capacity);
}
// This ends only our sending side. The close report follows once the peer ends its side or the
// close timeout passes.
void kv_tcp_wrapper_close(kv_handle wrapper) { kvDefaultLibrary().tcpWrapperClose(wrapper); }

} // extern "C"
