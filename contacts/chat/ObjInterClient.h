#pragma once
// TObjInterClient: routes the messages other clients send through the server (event 70)
// by their ITYPE to the events the chat windows and the file transfers listen for.
// Channel events carry the sender's UID as a last tag "UID", so that a window can check
// the sender against the user the message names; a member's name and a topic reach them
// as the code page's bytes. Passive; one per login, main thread.

#include <cstdint>

class ClientTransferSink;
class TObjEvent;
class TObjEventListener;
struct ContactsContext;

class TObjInterClient {
public:
    explicit TObjInterClient(const ContactsContext &context);
    ~TObjInterClient();
    TObjInterClient(const TObjInterClient &) = delete;
    TObjInterClient &operator=(const TObjInterClient &) = delete;

    // Receives ITYPE 10 and 2 from now on; null (the start) only logs them. The sink
    // must outlive this router or be taken back first.
    void SetTransferSink(ClientTransferSink *sink) { m_transferSink = sink; }

private:
    void onEvent(const TObjEvent &event);

    const ContactsContext &m_context;
    TObjEventListener *m_listener = nullptr; // owned by the queue
    ClientTransferSink *m_transferSink = nullptr;
};
