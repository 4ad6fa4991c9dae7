// The server-stored settings blob; see ObjServerBlob.h.
#include "core/session/ObjServerBlob.h"

#include "core/brand/ObjSimpleDat.h"
#include "core/protocol/EventIds.h"
#include "core/protocol/ObjEvent.h"
#include "core/protocol/ObjEventQue.h"
#include "core/protocol/ObjTransExec.h"
#include "core/text/StrUtils.h"
#include "core/text/TextCodec.h"

#include <vector>

TObjServerBlob::TObjServerBlob(TObjEventQue &queue, TObjTransExec &trans)
    : m_queue(queue), m_trans(trans), m_listener(new TObjEventListener("OBJ_SERVERBLOB"))
{
    m_listener->SetOnEvent([this](const TObjEvent &event) { ServerEvent(event); });
    m_queue.Add(m_listener);
    // Asked for once, at construction; the reply comes back through ServerEvent.
    m_trans.RequestServerBlob();
}

TObjServerBlob::~TObjServerBlob() { m_queue.Remove(m_listener); }

std::string TObjServerBlob::ReadCForw() const { return m_store.ReadString(kSection, kCForwKey, ""); }

void TObjServerBlob::WriteCForw(std::string_view text, bool save)
{
    m_store.WriteString(kSection, kCForwKey, text);
    // Without save, the value sits only in the local store until a later write with save sends the
    // whole blob.
    if (!save) {
        m_changed = true;
        return;
    }
    // The whole section is sent, not just CFORW, so every key an earlier reply brought goes back
    // to the server with it.
    m_trans.SaveServerBlob(GetBlobText());
    m_changed = false;
}

// Entries a=x and b=y give "a=Base64(x),b=Base64(y)"; an empty section gives an empty text.
std::string TObjServerBlob::GetBlobText() const
{
    std::string text;
    for (const std::string &name : m_store.ReadSection(kSection)) {
        if (!text.empty())
            text += ',';
        text += name;
        text += '=';
        text += StrToBase64(m_store.ReadString(kSection, name, ""));
    }
    return text;
}

void TObjServerBlob::ServerEvent(const TObjEvent &event)
{
    // A failed reply is dropped without OnLoaded, and the store keeps what it had.
    if (event.Id() != EventId::kServerBlob || event.GetInt("SUCCESS") != 1)
        return;
    TakeIn(event.GetStrB64("DATA", true));
    // Last: the handler may end the session and free this object.
    if (OnLoaded)
        OnLoaded(*this);
}

void TObjServerBlob::TakeIn(std::string_view blobText)
{
    // An empty DATA changes nothing, but ServerEvent still reports OnLoaded afterwards.
    if (blobText.empty())
        return;
    std::vector<std::string> pieces;
    SplitByChar(blobText, ',', pieces);
    std::vector<std::string> seen;
    // The store is not cleared first, so keys missing from the reply keep their local values.
    for (const std::string &piece : pieces) {
        auto [name, value] = SplitKeyValue(piece);
        bool known = false;
        // Names compare with SameText, so "cforw" after "CFORW" counts as the same name and is
        // skipped.
        for (const std::string &other : seen)
            known = known || SameText(other, name);
        if (known)
            continue; // the first piece of a name wins
        seen.push_back(name);
        m_store.WriteString(kSection, name, Base64ToStr(value));
    }
}
