// The chat window's rules; see ChatModel.h.
#include "contacts/chat/ChatModel.h"

#include "contacts/chat/ChatHost.h"
#include "core/protocol/EventIds.h"
#include "core/protocol/ObjEvent.h"
#include "core/protocol/ObjTransExec.h"
#include "core/text/AesText.h"
#include "core/text/ShownDateTime.h"
#include "core/text/StrUtils.h"
#include "core/text/TextCodec.h"

#include <algorithm>
#include <cctype>

// Each timer is tied to one member step: the typing period ends typing, the send lock's end
// re-enables the send button, and the shake moves the window while its length timer runs. When no
// lines object is passed, a default one is made, so m_lines is not null after construction.
TChatModel::TChatModel(ChatHost &host, TObjTransExec &trans, Scheduler &scheduler, std::unique_ptr<TObjConvLines> lines)
    : m_host(host), m_trans(trans), m_lines(std::move(lines))
{
    if (!m_lines)
        m_lines = std::make_unique<TObjConvLines>();
    m_typingTimer = scheduler.singleShotTimer([this] { endTyping(); });
    m_sendLock = scheduler.singleShotTimer([this] { updateSendButton(); });
    // Each tick moves the window by (5, 5), then (-5, -5), and so on. The phase flips before the
    // next tick.
    m_shakeStep = scheduler.repeatingTimer([this] {
        const int delta = m_shakePhase ? -5 : 5;
        m_shakePhase = !m_shakePhase;
        m_host.ShakeStep(delta, delta);
    });
    // The length timer only stops the step timer. IsShaking reads the length timer, so a new shake
    // can start only after it has run out.
    m_shakeLength = scheduler.singleShotTimer([this] { m_shakeStep->stop(); });
    // Lines wait to be written to the history instead of being written as they come. writeHistory
    // writes what waits, and m_historyPace spaces those writes out.
    m_lines->WriteLater = true;
    m_historyPace = scheduler.singleShotTimer([this] { writeHistory(); });
}

TChatModel::~TChatModel()
{
    // Reports for a window that is gone go nowhere.
    const auto last = s_lastLineOn.find(m_sentOn);
    // The entry goes only while it still holds this window's own number. A later line from another
    // window on the same channel has replaced it and must stay. An m_sentAt of 0 means this window
    // never sent.
    if (m_sentAt != 0 && last != s_lastLineOn.end() && last->second == m_sentAt)
        s_lastLineOn.erase(last);
}

void TChatModel::AddParticipant(int32_t uid, std::string userName)
{
    ChatParticipant participant;
    participant.UID = uid;
    participant.Username = std::move(userName);
    // A name-only participant keeps the defaults of ChatParticipant: age and gender -1, status 0.
    AddParticipant(participant);
}

void TChatModel::AddParticipant(const ChatParticipant &participant)
{
    const int32_t uid = participant.UID;
    // Duplicates and the own user are ignored, so m_participants and m_info stay in step: same
    // users, same order, same index.
    if (isParticipant(uid) || uid == m_host.OwnUID())
        return;
    if (!m_host.IsContact(uid))
        m_host.Subscribe(uid);
    // The first participant added becomes the owner whose channel Start joins.
    if (m_participants.empty())
        m_owner = uid;
    m_participants.push_back(uid);
    m_info.push_back(participant);
    m_host.RowAdded(participant);
    m_host.CaptionChanged();
    m_host.ButtonsChanged();
}

void TChatModel::RemoveParticipant(int32_t uid)
{
    const auto it = std::find(m_participants.begin(), m_participants.end(), uid);
    if (it != m_participants.end()) {
        // m_info is erased at the same index before the iterator into m_participants is
        // invalidated by its own erase.
        m_info.erase(m_info.begin() + (it - m_participants.begin()));
        m_participants.erase(it);
        if (!m_host.IsContact(uid))
            m_host.Unsubscribe(uid);
    }
    // The host hears of the removal, and redraws caption and buttons, even when the uid was not a
    // participant.
    m_host.RowRemoved(uid);
    m_host.CaptionChanged();
    m_host.ButtonsChanged();
}

bool TChatModel::isParticipant(int32_t uid) const
{
    return std::find(m_participants.begin(), m_participants.end(), uid) != m_participants.end();
}

const ChatParticipant *TChatModel::Participant(int32_t uid) const
{
    for (const ChatParticipant &participant : m_info) {
        if (participant.UID == uid)
            return &participant;
    }
    return nullptr;
}

std::string TChatModel::ParticipantName(int32_t uid) const
{
    const ChatParticipant *participant = Participant(uid);
    return participant ? participant->Username : std::string();
}

void TChatModel::Start() { m_trans.SendChannelJoin(m_owner, m_channel); }

void TChatModel::sendUserAdded(int32_t to, const ChatParticipant &user, bool requestAnswer)
{
    m_trans.SendChannelUserAdded(to, m_host.OwnUID(), m_channel, user.UID, user.Age, user.Gender, user.Status,
                                 user.Username, requestAnswer);
}

void TChatModel::Invite(const ChatParticipant &user, const std::string &channelId)
{
    // The channel id is taken only when the window has none, so a window in a channel keeps it.
    if (isParticipant(user.UID) || user.UID == m_host.OwnUID())
        return;
    if (m_channel.empty())
        m_channel = channelId;
    AddParticipant(user);
    // With one participant after adding, the window is one-to-one and nothing goes out. For
    // example, inviting B to a window with A sends A and B the news of B, then sends B the news of
    // A with requestAnswer set.
    if (m_participants.size() < 2)
        return;
    // Everyone learns of the new user, the new user himself too (his window with us takes
    // the channel over); he also learns who else is here.
    for (const int32_t uid : m_participants)
        sendUserAdded(uid, user, false);
    for (const ChatParticipant &other : m_info) {
        if (other.UID != user.UID)
            sendUserAdded(user.UID, other, true);
    }
}

bool TChatModel::SetTopic(const std::string &topic)
{
    // An unchanged topic sends nothing and returns false. Otherwise each participant is told,
    // without a request to answer.
    if (topic == m_topic)
        return false;
    m_topic = topic;
    for (const int32_t uid : m_participants)
        m_trans.SendChannelTopic(uid, m_host.OwnUID(), m_channel, m_topic, false);
    m_host.CaptionChanged();
    return true;
}

std::string TChatModel::Caption() const
{
    std::string text = m_topic;
    // Without a topic, the names are joined by ", " (for example "Ann, Bob") and put in place of
    // [TEXT] in the language text.
    if (text.empty()) {
        for (const ChatParticipant &participant : m_info)
            text += (text.empty() ? "" : ", ") + participant.Username;
    }
    return ReplaceAll(m_host.LangText("WinCap"), "[TEXT]", text, true);
}

TChatModel::AwayNotice TChatModel::GetAwayNotice() const
{
    AwayNotice notice;
    // The notice is only for a window with exactly one other user. With more or fewer, the notice
    // stays hidden and its defaults stand.
    if (m_info.size() != 1)
        return notice;
    const ChatParticipant &peer = m_info.front();
    const bool blocked = m_host.IsBlocked(peer.UID);
    notice.inputEnabled = !blocked;
    // An online peer (status 1) who is not blocked needs no notice. A blocked peer is shown with
    // status 5 and the blocked text, whatever his own status.
    if (peer.Status == 1 && !blocked)
        return notice;
    notice.visible = true;
    notice.status = blocked ? 5 : peer.Status;
    notice.gender = peer.Gender;
    // Status and name are HTML-escaped before they go into the language text, since the notice is
    // put into the view as markup.
    const std::string stat =
        "<B>" + EscapeHtml(blocked ? m_host.LangText("fld_olstat_6") : m_host.StatusText(peer.Status)) + "</B>";
    notice.html = ReplaceAll(ReplaceAll(m_host.LangText(blocked ? "fld_blk_stat_text" : "fld_aw_stat_text"), "[NAME]",
                                        EscapeHtml(peer.Username), true),
                             "[STAT]", stat, true);
    return notice;
}

TChatModel::Buttons TChatModel::GetButtons() const
{
    Buttons buttons;
    // Sending files and inviting need at least one participant with a status above 0.
    buttons.sendFile = std::any_of(m_info.begin(), m_info.end(), [](const ChatParticipant &p) { return p.Status > 0; });
    buttons.invite = buttons.sendFile;
    const bool idle = m_host.IsPhoneIdle();
    // Calling needs an idle phone and is refused only for a single peer with status 0 or below.
    // Two participants both at status 0 can still be called. Hanging up is offered whenever the
    // phone is not idle.
    buttons.call = idle && !(m_info.size() == 1 && m_info.front().Status <= 0);
    buttons.hangUp = !idle;
    return buttons;
}

void TChatModel::notice(const std::string &text)
{
    m_lines->AddNotice(chatline::NoticeFrame(text));
    lineAppended();
}

void TChatModel::lineAppended()
{
    // A flood of lines costs the window one line's work each, and no more than the
    // newest lines stay in it.
    m_lines->KeepNewest(kShownLines);
    m_host.LineAppended();
}

void TChatModel::updateSendButton()
{
    const bool enabled = !m_input.empty() && !m_sendLock->isActive();
    // The host hears only of a change, so repeated input events do not redraw the button.
    if (enabled != m_sendEnabled) {
        m_sendEnabled = enabled;
        m_host.SendButtonChanged(enabled);
    }
}

void TChatModel::InputChanged(std::string_view input)
{
    // The input is cut to the line limit before the comparison, so text beyond 1,024 characters
    // changes nothing and does not count as typing.
    input = input.substr(0, std::min<size_t>(input.size(), chatline::kMaxLineLength));
    // Only a change of what the input holds is typing: the input emptied by sending (the
    // line has gone, and so has our text here) is not.
    const bool changed = input != m_input;
    m_input = std::string(input);
    updateSendButton();
    // While the typing timer runs, no new "typing" state goes out: at most one per
    // kTypingPeriodMs.
    if (changed && !m_typingTimer->isActive())
        startTyping();
}

void TChatModel::startTyping()
{
    // The typing state goes to each participant by UID as text, on the window's channel, which is
    // empty in a one-to-one window.
    for (const int32_t uid : m_participants)
        m_trans.SendTypingState(m_channel, std::to_string(uid), "1");
    m_typingTimer->start(kTypingPeriodMs);
}

void TChatModel::endTyping()
{
    m_typingTimer->stop();
    for (const int32_t uid : m_participants)
        m_trans.SendTypingState(m_channel, std::to_string(uid), "0");
}

bool TChatModel::SendClicked(std::string_view input, const ChatFont &font)
{
    // Input made only of spaces, CR and LF is refused. The lock starts before the line goes out,
    // so a second click within kSendLockMs returns false. The lock's end calls updateSendButton.
    if (m_sendLock->isActive() || input.find_first_not_of(" \r\n") == std::string_view::npos)
        return false;
    m_sendLock->start(kSendLockMs);
    sendLine(input, font);
    return true;
}

void TChatModel::sendLine(std::string_view typed, const ChatFont &font)
{
    if (typed.empty())
        return;
    // m_lastSent keeps the built HTML so that a delivery failure can show the line again.
    m_lastSent = chatline::BuildLineHtml(typed, font);
    const std::string cipher = AesEncryptText(m_host.ChatKey(), m_lastSent);
    const std::string text = StrToBase64(cipher);
    for (const int32_t uid : m_participants) {
        m_trans.SendChatText(m_channel, std::to_string(uid), text);
        m_trans.SendTypingState(m_channel, std::to_string(uid), "0");
    }
    lineSent();
    // The own line is shown by deciphering the same cipher in showLine, so it passes the same
    // cutting and filtering as a received line.
    showLine(m_host.OwnAlias(), cipher);
    // The user's own line is written at once, with any that wait.
    writeHistory();
    if (m_typingTimer->isActive())
        endTyping();
    m_input.clear();
    updateSendButton();
}

void TChatModel::showLine(std::string_view name, std::string_view cipher)
{
    std::string html;
    try {
        // A received TEXT is the cipher after Base64 decoding; the chat key deciphers it to HTML.
        html = AesDecryptText(m_host.ChatKey(), cipher);
    } catch (const AesTextError &) {
        // Not a line any client writes: it is dropped, the conversation goes on.
        m_host.Log("Chat: a line of " + std::to_string(cipher.size()) + " bytes could not be deciphered, dropped");
        return;
    }
    // The line is cut before filtering, so SafeLineHtml never works on more than kMaxKeptHtml
    // bytes. For example, 40,000 deciphered bytes keep at most their first 32,768, minus any tag,
    // entity or UTF-8 character left open, and then get the cut notice.
    bool cut = html.size() > chatline::kMaxKeptHtml;
    if (cut)
        html = std::string(chatline::HtmlStart(html, chatline::kMaxKeptHtml));
    // The leading FONT tag is tested on the deciphered text before the filter rewrites it.
    const bool fontFirst = html.compare(0, 5, "<FONT") == 0;
    html = chatline::SafeLineHtml(html);
    // Escaping may have made the start longer again (a quote becomes six characters).
    if (html.size() > chatline::kMaxKeptHtml) {
        html = std::string(chatline::HtmlStart(html, chatline::kMaxKeptHtml));
        cut = true;
    }
    // The face goes last, on the tag as it will be shown: a longer name never cuts a line,
    // and only a tag that stays markup is touched.
    if (fontFirst)
        html = chatline::ReplaceUnknownFace(html);
    if (cut) {
        m_host.Log("Chat: a line of " + std::to_string(cipher.size()) + " bytes was cut to its start");
        html += chatline::NoticeFrame(EscapeHtml(m_host.LangText("info_line_cut")));
    }
    m_lines->AddLineNow(name, html);
    // An idle pace timer means the line is written at once. Otherwise it waits for the timer's
    // end.
    if (!m_historyPace->isActive())
        writeHistory();
    lineAppended();
}

void TChatModel::writeHistory()
{
    // The pace timer starts only after a write. When nothing waits, the next line is written
    // without delay.
    if (!m_lines->HistoryWaiting())
        return;
    m_lines->WriteHistory();
    m_historyPace->start(kHistoryPaceMs);
}

void TChatModel::Buzz()
{
    // A buzz goes out as the Base64 of the plain buzz code, not ciphered like a line. Receivers
    // compare the decoded TEXT with kBuzz.
    const std::string text = StrToBase64(chatline::kBuzz);
    for (const int32_t uid : m_participants)
        m_trans.SendChatText(m_channel, std::to_string(uid), text);
    lineSent();
    shake();
}

void TChatModel::lineSent()
{
    if (m_participants.empty())
        return;
    // s_linesSent counts sends from every window, so each send gets a new number. s_lastLineOn
    // keeps, per channel, the number of the last send on it.
    m_sentAt = ++s_linesSent;
    m_sentOn = m_channel;
    s_lastLineOn[m_channel] = m_sentAt;
}

bool TChatModel::sentLastOn(const std::string &channel) const
{
    const auto last = s_lastLineOn.find(channel);
    // True only when this window's last send is the last one on the channel from any window.
    // One-to-one windows all share the empty channel, so only the window that sent last there
    // reports a failed delivery. For example, if window 1 sends as number 7 and window 2 then as
    // 8, only window 2 answers.
    return m_sentAt != 0 && m_sentOn == channel && last != s_lastLineOn.end() && last->second == m_sentAt;
}

bool TChatModel::IsShaking() const { return m_shakeLength->isActive(); }

void TChatModel::shake()
{
    // A buzz while shaking would only stack sounds and moves.
    if (IsShaking())
        return;
    // The step timer repeats every kShakeStepMs until the length timer stops it after
    // kShakeLengthMs.
    m_shakeStep->start(kShakeStepMs);
    m_shakeLength->start(kShakeLengthMs);
    m_host.PlaySoundEvent(kShakeSound);
}

void TChatModel::ReceiveMessage(const TObjEvent &event)
{
    const std::string name = event.GetName("USERNAME", true);
    const std::string text = event.GetStrB64("TEXT", true);
    const std::string channel = event.GetStr("CHANNEL");
    // A window without a channel takes the first channel a message names.
    if (m_channel.empty() && !channel.empty())
        m_channel = channel;
    // A buzz neither shows a line nor updates the time of the last received line.
    if (text == chatline::kBuzz) {
        shake();
        return;
    }
    // s_lastReceived is shared by all windows, so LastReceivedText gives the newest line received
    // in any window.
    s_lastReceived = TObjConvLines::LocalNow();
    showLine(name, text);
}

std::string TChatModel::LastReceivedText() const
{
    if (s_lastReceived == 0)
        return {};
    return ReplaceAll(m_host.LangText("info_last_received"), "[TIME]", ShownDateTimeLatin1(s_lastReceived), true);
}

void TChatModel::HandleEvent(const TObjEvent &event)
{
    // Events handled in this switch are not filtered by channel. The events after it count only
    // when their CHANNEL equals this window's.
    switch (event.Id()) {
    case EventId::kPresence: {
        // Every window hears every contact's presence: only a participant's new status
        // changes anything here.
        const int32_t uid = event.GetInt("UID");
        const int32_t status = event.GetInt("STATUS");
        bool changed = false;
        for (ChatParticipant &participant : m_info) {
            if (participant.UID == uid && participant.Status != status) {
                participant.Status = status;
                changed = true;
            }
        }
        if (!changed)
            return;
        m_host.RowStatusChanged(uid, status);
        m_host.ButtonsChanged();
        return;
    }
    case EventId::kCallState: m_host.ButtonsChanged(); return;
    case EventId::kBlockListChanged: {
        const int32_t uid = event.GetInt("UID");
        if (!isParticipant(uid))
            return;
        // A blocked participant's row shows status 5, as the away notice does. Otherwise it shows
        // the contact list's status.
        m_host.RowStatusChanged(uid, m_host.IsBlocked(uid) ? 5 : m_host.ContactStatus(uid));
        m_host.ButtonsChanged();
        return;
    }
    case EventId::kOffline:
    case EventId::kCloseWindows: m_host.CloseRequested(); return;
    case EventId::kChannelUserAdded: userAdded(event); return;
    default: break;
    }
    // An empty CHANNEL belongs to a one-to-one window.
    if (event.GetStr("CHANNEL") != m_channel)
        return;
    if (event.Id() == EventId::kTypingState) {
        const int32_t uid = event.GetInt("UID");
        if (isParticipant(uid)) {
            const bool typing = event.GetInt("STATUS") != 0;
            m_host.SetTyping(uid, typing);
            if (!typing)
                m_host.ButtonsChanged();
        }
    } else if (event.Id() == EventId::kLoginReply) {
        const TObjEventTag *delivered = event.FindTag("DELIVERED");
        // A failure counts only when DELIVERED is "0" and this window sent the last line on its
        // channel. The notice repeats m_lastSent, HTML this client built itself.
        if (!delivered || delivered->Value() != "0" || !sentLastOn(m_channel))
            return;
        notice("<hr size=1><font color=\"maroon\"><b>" + m_host.LangText("info_mess_deliver_fail") + "</b><br>"
               + m_lastSent + "</font><hr size=1>");
    } else if (event.Id() == EventId::kChannelUserLeft) {
        userLeft(event);
    } else if (event.Id() == EventId::kChannelJoined) {
        peerOpened(event);
    } else if (event.Id() == EventId::kChannelTopic) {
        topicArrived(event);
    }
}

void TChatModel::userAdded(const TObjEvent &event)
{
    // Only the user who added someone says so, and only one who is here already.
    const int32_t addedBy = event.GetInt("ADDED_BY");
    // The event counts only when UID equals ADDED_BY and that user is already a participant.
    if (event.GetInt("UID") != addedBy || !isParticipant(addedBy))
        return;
    const std::string channel = event.GetStr("CHANNEL");
    // Only the owner's message may give a window without a channel its channel. A message for
    // another channel is ignored.
    if (m_channel.empty() && addedBy == m_owner)
        m_channel = channel;
    else if (!m_channel.empty() && channel != m_channel)
        return;
    if (m_channel.empty())
        return;
    ChatParticipant user;
    user.UID = event.GetInt("ADDED_USER");
    if (isParticipant(user.UID))
        return;
    user.Age = event.GetInt("AGE");
    user.Gender = event.GetInt("GENDER");
    user.Status = event.GetInt("STATUS");
    user.Username = event.GetName("USERNAME", false);
    AddParticipant(user);
    // A non-zero REQANS marks an introduction that answers an invite or a peer's opening: the user
    // is added without a notice.
    if (event.GetInt("REQANS") != 0)
        return;
    const std::string added = ParticipantName(user.UID);
    const std::string by = ParticipantName(addedBy);
    if (!added.empty() && !by.empty())
        notice(ReplaceAll(ReplaceAll(m_host.LangText("info_user_invited"), "[ADDED]", EscapeHtml(added), true),
                          "[ADDED_BY]", EscapeHtml(by), true));
}

void TChatModel::peerOpened(const TObjEvent &event)
{
    const int32_t uid = event.GetInt("UID");
    // Only a one-to-one window without a channel answers, and only to its own peer. The peer gets
    // each participant and the topic with requestAnswer set.
    if (!m_channel.empty() || m_participants.size() != 1 || !isParticipant(uid))
        return;
    for (const ChatParticipant &participant : m_info)
        sendUserAdded(uid, participant, true);
    m_trans.SendChannelTopic(uid, m_host.OwnUID(), m_channel, m_topic, true);
}

void TChatModel::userLeft(const TObjEvent &event)
{
    // Anyone who knows the channel id could send this; only the leaver himself counts.
    const int32_t left = event.GetInt("USER_LEFT");
    // A window with one participant or no channel ignores this. Otherwise the UID must equal
    // USER_LEFT.
    if (m_channel.empty() || m_participants.size() <= 1 || event.GetInt("UID") != left || !isParticipant(left))
        return;
    const std::string name = ParticipantName(left);
    if (!name.empty())
        notice(ReplaceAll(m_host.LangText("info_user_left"), "[USER]", EscapeHtml(name), true));
    RemoveParticipant(left);
    // The owner's place passes to the first remaining participant. At least one remains, since
    // there were two or more before.
    if (m_owner == left)
        m_owner = m_participants.front();
    // With one participant left, the window becomes one-to-one again: its channel is cleared.
    if (m_participants.size() == 1) {
        m_channel.clear();
        m_host.CaptionChanged();
        m_host.ButtonsChanged();
    }
}

void TChatModel::topicArrived(const TObjEvent &event)
{
    const int32_t setBy = event.GetInt("SET_BY");
    // As with an added user, only a participant setting the topic himself is heard.
    if (event.GetInt("UID") != setBy || !isParticipant(setBy))
        return;
    m_topic = event.GetStr("TOPIC");
    const std::string topic = EscapeHtml(m_topic);
    const std::string user = EscapeHtml(ParticipantName(setBy));
    std::string text;
    // REQANS 1 answers our own opening: the topic is shown only when it is set. Otherwise an empty
    // topic reads as removed and any other topic as changed.
    if (event.GetInt("REQANS") == 1)
        text = m_topic.empty() ? std::string() : ReplaceAll(m_host.LangText("info_topic"), "[TOPIC]", topic, true);
    else if (m_topic.empty())
        text = ReplaceAll(m_host.LangText("info_topic_removed"), "[USER]", user, true);
    else
        text =
            ReplaceAll(ReplaceAll(m_host.LangText("info_topic_change"), "[USER]", user, true), "[TOPIC]", topic, true);
    if (!text.empty())
        notice(text);
    m_host.CaptionChanged();
}

void TChatModel::Close()
{
    // History is written at once, whatever the pace timer says.
    m_lines->WriteHistory();
    if (m_typingTimer->isActive())
        endTyping();
    // Leaving is announced only in a channel. A one-to-one window just closes.
    if (!m_channel.empty()) {
        for (const int32_t uid : m_participants)
            m_trans.SendChannelUserLeft(uid, m_channel, m_host.OwnUID());
    }
}

// ---- Rendering -------------------------------------------------------------------

namespace {

struct ChatEmoticonCode {
    std::string_view code;
    int picture;
};

// In the order they are tried at each place of the text.
constexpr ChatEmoticonCode kChatEmoticonCodes[] = {
    {":(", 1}, {":)", 0}, {":-)", 0}, {"=)", 0}, {":D", 2}, {":S", 5}, {";)", 3}, {":'(", 4}, {":-O", 6}, {":O", 6},
};

bool chatCodeAt(std::string_view html, size_t at, std::string_view code)
{
    // The caller keeps at below the text's size, so the subtraction cannot wrap.
    if (html.size() - at < code.size())
        return false;
    for (size_t i = 0; i < code.size(); ++i) {
        // The text is upper-cased before the comparison, so ":d" matches ":D" and ":o" matches
        // ":O". Codes must be written in upper case.
        if (std::toupper(static_cast<unsigned char>(html[at + i])) != code[i])
            return false;
    }
    return true;
}

// Emoticon codes in the text of the line become pictures; tags and entities stay whole.
std::string replaceChatEmoticons(std::string_view html)
{
    std::string out;
    size_t i = 0;
    // For example, "a:)b" gives "a", the picture 0 tag, then "b". "&lt;:)" keeps "&lt;" whole
    // before the picture. An unclosed "<" or "&" copies the rest of the line as it stands.
    while (i < html.size()) {
        const char c = html[i];
        if (c == '<' || c == '&') {
            const size_t close = html.find(c == '<' ? '>' : ';', i);
            const size_t end = close == std::string_view::npos ? html.size() : close + 1;
            out.append(html.substr(i, end - i));
            i = end;
            continue;
        }
        bool replaced = false;
        // The first matching code in table order wins at each place.
        for (const ChatEmoticonCode &entry : kChatEmoticonCodes) {
            if (chatCodeAt(html, i, entry.code)) {
                out += "<IMG SRC=\"" + std::to_string(entry.picture) + "\" WIDTH=\"18\" HEIGHT=\"18\">";
                i += entry.code.size();
                replaced = true;
                break;
            }
        }
        if (!replaced)
            out += html[i++];
    }
    return out;
}

} // namespace

TChatModel::ShownLine TChatModel::RenderLine(int index, bool emoticons) const
{
    ShownLine shown;
    const ALine *found = m_lines->GetLine(index);
    // An index with no line gives an empty ShownLine.
    if (!found)
        return shown;
    const ALine &line = *found;
    // History keeps plain text; what the window itself added is markup already made safe.
    std::string text = line.FromHistory ? TObjConvLines::PlainTextHtml(line.Text) : line.Text;
    if (emoticons)
        text = replaceChatEmoticons(text);
    shown.notice = line.IsNotice != 0;
    if (shown.notice) {
        shown.body = "<font color=\"#808080\">" + text + "</font>";
    } else {
        // The sender's name is escaped before it goes into the language text for [USER].
        std::string heading = ReplaceAll(m_host.LangText("info_says"), "[USER]", EscapeHtml(line.Name), true);
        std::string colour = "#004F8C";
        // History lines are grey and dated in brackets. Lines from this session keep the blue
        // heading.
        if (line.FromHistory) {
            colour = "#808080";
            text = "<font color=\"#808080\">" + text + "</font>";
            heading = "[" + EscapeHtml(ShownDateTimeLatin1(line.DateTime)) + "] " + heading;
        }
        shown.heading = "<font color=\"" + colour + "\">" + heading + "</font>";
        shown.body = "<font>" + text + "</font>";
    }
    // NUL characters are removed from heading and body last, after all the parts have been joined.
    for (std::string *part : {&shown.heading, &shown.body})
        part->erase(std::remove(part->begin(), part->end(), '\0'), part->end());
    return shown;
}
