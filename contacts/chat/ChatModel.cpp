// The chat window's rules; see ChatModel.h.
#include "contacts/chat/ChatModel.h"

#include "contacts/chat/ChatHost.h"
#include "core/protocol/EventIds.h"
#include "core/protocol/ObjEvent.h"
#include "core/protocol/ObjTransExec.h"
#include "core/text/AesText.h"
#include "core/text/StrUtils.h"
#include "core/text/TextCodec.h"

#include <algorithm>

TChatModel::TChatModel(ChatHost &host, TObjTransExec &trans, Scheduler &scheduler, std::unique_ptr<TObjConvLines> lines)
    : m_host(host), m_trans(trans), m_lines(std::move(lines))
{
    if (!m_lines)
        m_lines = std::make_unique<TObjConvLines>();
    m_typingTimer = scheduler.singleShotTimer([this] { endTyping(); });
    m_sendLock = scheduler.singleShotTimer([this] { updateSendButton(); });
    m_shakeStep = scheduler.repeatingTimer([this] {
        const int delta = m_shakePhase ? -5 : 5;
        m_shakePhase = !m_shakePhase;
        m_host.ShakeStep(delta, delta);
    });
    m_shakeLength = scheduler.singleShotTimer([this] { m_shakeStep->stop(); });
}

TChatModel::~TChatModel() = default;

void TChatModel::AddParticipant(int32_t uid, std::string userName)
{
    if (isParticipant(uid))
        return;
    if (m_participants.empty())
        m_owner = uid;
    m_participants.push_back(uid);
    m_names.emplace_back(uid, std::move(userName));
    m_host.CaptionChanged();
}

void TChatModel::RemoveParticipant(int32_t uid)
{
    const auto it = std::find(m_participants.begin(), m_participants.end(), uid);
    if (it != m_participants.end()) {
        m_names.erase(m_names.begin() + (it - m_participants.begin()));
        m_participants.erase(it);
    }
    m_host.CaptionChanged();
}

bool TChatModel::isParticipant(int32_t uid) const
{
    return std::find(m_participants.begin(), m_participants.end(), uid) != m_participants.end();
}

std::string TChatModel::ParticipantName(int32_t uid) const
{
    for (const auto &[id, name] : m_names) {
        if (id == uid)
            return name;
    }
    return {};
}

void TChatModel::notice(const std::string &text)
{
    m_lines->AddNotice(text);
    m_host.ConversationChanged();
}

void TChatModel::updateSendButton()
{
    const bool enabled = !m_input.empty() && !m_sendLock->isActive();
    if (enabled != m_sendEnabled) {
        m_sendEnabled = enabled;
        m_host.SendButtonChanged(enabled);
    }
}

void TChatModel::InputChanged(std::string_view input)
{
    m_input = std::string(input.substr(0, std::min<size_t>(input.size(), chatline::kMaxLineLength)));
    updateSendButton();
    if (!m_typingTimer->isActive())
        startTyping();
}

void TChatModel::startTyping()
{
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
    m_lastSent = chatline::BuildLineHtml(typed, font);
    const std::string cipher = AesEncryptText(m_host.ChatKey(), m_lastSent);
    const std::string text = StrToBase64(cipher);
    for (const int32_t uid : m_participants) {
        m_trans.SendChatText(m_channel, std::to_string(uid), text);
        m_trans.SendTypingState(m_channel, std::to_string(uid), "0");
    }
    showLine(m_host.OwnAlias(), cipher);
    if (m_typingTimer->isActive())
        endTyping();
    m_input.clear();
    updateSendButton();
}

void TChatModel::showLine(std::string_view name, std::string_view cipher)
{
    std::string html;
    try {
        html = AesDecryptText(m_host.ChatKey(), cipher);
    } catch (const AesTextError &) {
        // Not a line any client writes: it is dropped, the conversation goes on.
        return;
    }
    html = chatline::SafeLineHtml(chatline::ReplaceUnknownFace(html));
    m_lines->AddLineNow(name, html);
    m_host.ConversationChanged();
}

void TChatModel::Buzz()
{
    const std::string text = StrToBase64(chatline::kBuzz);
    for (const int32_t uid : m_participants)
        m_trans.SendChatText(m_channel, std::to_string(uid), text);
    shake();
}

bool TChatModel::IsShaking() const { return m_shakeLength->isActive(); }

void TChatModel::shake()
{
    // A buzz while shaking would only stack sounds and moves.
    if (IsShaking())
        return;
    m_shakeStep->start(kShakeStepMs);
    m_shakeLength->start(kShakeLengthMs);
    m_host.PlaySoundEvent(kShakeSound);
}

void TChatModel::ReceiveMessage(const TObjEvent &event)
{
    const std::string name = event.GetStrB64("USERNAME", true);
    const std::string text = event.GetStrB64("TEXT", true);
    const std::string channel = event.GetStr("CHANNEL");
    if (m_channel.empty() && !channel.empty())
        m_channel = channel;
    if (text == chatline::kBuzz) {
        shake();
        return;
    }
    showLine(name, text);
}

void TChatModel::HandleEvent(const TObjEvent &event)
{
    // An empty CHANNEL belongs to a one-to-one window.
    if (event.GetStr("CHANNEL") != m_channel)
        return;
    if (event.Id() == EventId::kTypingState) {
        const int32_t uid = event.GetInt("UID");
        if (isParticipant(uid))
            m_host.SetTyping(uid, event.GetInt("STATUS") != 0);
    } else if (event.Id() == EventId::kLoginReply) {
        const TObjEventTag *delivered = event.FindTag("DELIVERED");
        if (!delivered || delivered->Value() != "0")
            return;
        notice("<hr size=1><font color=\"maroon\"><b>" + m_host.LangText("info_mess_deliver_fail") + "</b><br>"
               + m_lastSent + "</font><hr size=1>");
    } else if (event.Id() == EventId::kChannelUserLeft) {
        // Anyone who knows the channel id could send this; only the leaver himself counts.
        const int32_t left = event.GetInt("USER_LEFT");
        if (m_channel.empty() || m_participants.size() <= 1 || event.GetInt("UID") != left || !isParticipant(left))
            return;
        const std::string name = ParticipantName(left);
        if (!name.empty())
            notice(ReplaceAll(m_host.LangText("info_user_left"), "[USER]", chatline::EscapeText(name), true));
        RemoveParticipant(left);
        if (m_owner == left)
            m_owner = m_participants.front();
        if (m_participants.size() == 1) {
            m_channel.clear();
            m_host.CaptionChanged();
        }
    } else if (event.Id() == EventId::kChannelTopic) {
        const int32_t setBy = event.GetInt("SET_BY");
        if (event.GetInt("UID") != setBy || !isParticipant(setBy))
            return;
        m_topic = event.GetStr("TOPIC");
        const std::string topic = chatline::EscapeText(m_topic);
        const std::string user = chatline::EscapeText(ParticipantName(setBy));
        std::string text;
        if (event.GetInt("REQANS") == 1)
            text = m_topic.empty() ? std::string() : ReplaceAll(m_host.LangText("info_topic"), "[TOPIC]", topic, true);
        else if (m_topic.empty())
            text = ReplaceAll(m_host.LangText("info_topic_removed"), "[USER]", user, true);
        else
            text = ReplaceAll(ReplaceAll(m_host.LangText("info_topic_change"), "[USER]", user, true), "[TOPIC]", topic,
                              true);
        if (!text.empty())
            notice(text);
        m_host.CaptionChanged();
    }
}

void TChatModel::Close()
{
    if (m_typingTimer->isActive())
        endTyping();
}
