#pragma once
// Where the client-to-client router hands the file-transfer messages it does not turn
// into events itself: the peer-to-peer signalling (ITYPE 10) and direct file offers
// (ITYPE 2). The main window gives one to the router; both calls run on the main thread
// with the message as the server sent it (UID is the sender, set by the server).

class TObjEvent;

class ClientTransferSink {
public:
    virtual void PeerTransferMessage(const TObjEvent &event) = 0;
    virtual void DirectFileOffer(const TObjEvent &event) = 0;

protected:
    ~ClientTransferSink() = default;
};
