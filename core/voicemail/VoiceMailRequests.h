#pragma once
// The VOICEMAIL_GET requests still waiting for their reply. The server answers a fetch
// and a mark-as-read the same way and in the order they were sent, so the replies are
// matched to the requests by that order: only the reply to a fetch starts a download.

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

class TObjTransExec;

class TVoiceMailRequests {
public:
    enum class Kind { Fetch, MarkRead };
    struct Request {
        Kind kind;
        std::string messageId;
    };
    // More outstanding requests than this means the server stopped answering; the oldest
    // are forgotten.
    static constexpr size_t kMaxOutstanding = 64;

    TVoiceMailRequests(TObjTransExec &trans, std::string number) : m_trans(trans), m_number(std::move(number)) {}

    // MARK_AS_READ 0: the audio follows in the download the reply starts.
    void Fetch(std::string_view messageId);
    // MARK_AS_READ 1: only the read state changes.
    void MarkRead(std::string_view messageId);
    // The request a VOICEMAIL_GET reply answers; empty when none is outstanding.
    std::optional<Request> TakeReply();
    size_t Outstanding() const { return m_outstanding.size(); }

private:
    void remember(Kind kind, std::string_view messageId);

    TObjTransExec &m_trans;
    std::string m_number;
    std::deque<Request> m_outstanding;
};
