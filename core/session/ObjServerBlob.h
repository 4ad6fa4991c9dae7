#pragma once
// The per-account settings the server keeps for the user, so that they follow the user
// from one computer to another. Today its only key is "CFORW", the call-forward dialog's
// number cache (itself an ini text). Lives for one signed-in period: asks the server for
// the blob when made and takes in the reply; WriteCForw with save sends the whole blob.
//
// Needs: the hub's event queue (it registers the listener "OBJ_SERVERBLOB" there and
// removes it when destroyed) and the request sender; both must outlive it. It writes
// nothing to local storage. Main thread only.

#include "core/text/StreamIniFile.h"

#include <functional>
#include <string>
#include <string_view>

class TObjEvent;
class TObjEventListener;
class TObjEventQue;
class TObjTransExec;

class TObjServerBlob {
public:
    static constexpr std::string_view kSection = "BLOBSTORE";
    static constexpr std::string_view kCForwKey = "CFORW";

    TObjServerBlob(TObjEventQue &queue, TObjTransExec &trans);
    ~TObjServerBlob();
    TObjServerBlob(const TObjServerBlob &) = delete;
    TObjServerBlob &operator=(const TObjServerBlob &) = delete;

    // The call-forward number cache; empty until the server sent one.
    std::string ReadCForw() const;
    // With save the whole blob goes to the server at once; otherwise it is only marked
    // changed.
    void WriteCForw(std::string_view text, bool save);
    // Set by a write that was not sent.
    bool IsChanged() const { return m_changed; }

    // The blob as it travels (before the field's own Base64): every entry as
    // name=Base64(value), joined by ",", in the store's order.
    std::string GetBlobText() const;

    // After a successful reply was taken in, also when it held nothing.
    std::function<void(TObjServerBlob &sender)> OnLoaded;

private:
    void ServerEvent(const TObjEvent &event);
    void TakeIn(std::string_view blobText);

    TObjEventQue &m_queue;
    TObjTransExec &m_trans;
    TObjEventListener *m_listener; // owned by the queue
    TStreamIniFile m_store;
    bool m_changed = false;
};
