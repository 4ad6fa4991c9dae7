// Outstanding voice-mail requests; see VoiceMailRequests.h.
#include "core/voicemail/VoiceMailRequests.h"

#include "core/protocol/ObjTransExec.h"

void TVoiceMailRequests::remember(Kind kind, std::string_view messageId)
{
    // At kMaxOutstanding the oldest request is dropped before the new one is added, so the queue
    // never holds more than that.
    if (m_outstanding.size() >= kMaxOutstanding)
        m_outstanding.pop_front();
    m_outstanding.push_back({kind, std::string(messageId)});
}

void TVoiceMailRequests::Fetch(std::string_view messageId)
{
    remember(Kind::Fetch, messageId);
    m_trans.GetVoiceMail(m_number, messageId);
}

void TVoiceMailRequests::MarkRead(std::string_view messageId)
{
    remember(Kind::MarkRead, messageId);
    m_trans.GetVoiceMailEx(m_number, messageId, 1);
}

std::optional<TVoiceMailRequests::Request> TVoiceMailRequests::TakeReply()
{
    if (m_outstanding.empty())
        return std::nullopt;
    // Replies take requests from the front, in the order they were sent.
    Request request = std::move(m_outstanding.front());
    m_outstanding.pop_front();
    return request;
}
