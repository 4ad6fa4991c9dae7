/*
 * Keeps one record per open chat window (a guarded pointer, the user id and whether it is
 * inactive) and routes the session's chat lines to them. Follow subscribes OnChatMessage to the
 * router; it filters lines by the contact list and settings, then ReceiveChatLine builds a Contact
 * from the event, finds or opens the window through ShowChatWin, flashes or sounds once per flood,
 * and hands the event to the window. The windows call back through ChatWinOwner when they close,
 * activate or deactivate, and each callback finds its record with FindChatWinIndex. A deleted
 * window leaves a null QPointer, which every search skips.
 */
#include "ui/pages/ChatWindows.h"

#include "contacts/chat/ObjConvLines.h"
#include "contacts/list/Contact.h"
#include "contacts/list/ObjContactList.h"
#include "core/brand/LangKeys.h"
#include "core/brand/LangMod.h"
#include "core/protocol/EventIds.h"
#include "core/protocol/ObjEvent.h"
#include "core/runtime/Logger.h"
#include "core/settings/SettingsSlices.h"
#include "core/text/AnsiText.h"
#include "platform/Shell.h"
#include "ui/widgets/ModalLoop.h"

#include <QApplication>

#include <system_error>
#include <utility>

namespace {

// Flashes the window's caption and task-bar button unless it is the active one (or
// always, with force).
void FlashChatForm(QWidget *window, bool force)
{
    // With force even the active window is flashed; without it the active one is left alone.
    if (force || !window->isActiveWindow())
        QApplication::alert(window);
}

} // namespace

TChatWindows::TChatWindows(Parts parts) : m_parts(std::move(parts)) {}

TChatWindows::~TChatWindows() { CloseAll(); }

int TChatWindows::FindChatWinIndex(int32_t uid, const std::string &channel) const
{
    // The channel pass runs first, newest first, and a window with an empty channel never matches
    // there. With [A: one-to-one with uid 5, B: channel "x"], looking up (5, "x") gives B at index
    // 1, while (5, "") skips B and gives A at index 0.
    for (int i = static_cast<int>(m_chatWins.size()) - 1; i >= 0; --i) {
        const TChatWin *window = m_chatWins[static_cast<size_t>(i)].ChatWin;
        if (window && !window->ChannelID().empty() && window->ChannelID() == channel)
            return i;
    }
    for (int i = static_cast<int>(m_chatWins.size()) - 1; i >= 0; --i) {
        const TChatWin *window = m_chatWins[static_cast<size_t>(i)].ChatWin;
        // The second pass only considers windows without a channel, matched by their owner uid.
        if (window && window->ChannelID().empty() && window->Owner() == uid)
            return i;
    }
    return -1;
}

TChatWin *TChatWindows::FindChatWin(int32_t uid, const std::string &channel) const
{
    const int index = FindChatWinIndex(uid, channel);
    return index < 0 ? nullptr : m_chatWins[static_cast<size_t>(index)].ChatWin.data();
}

bool TChatWindows::AnyChatWinHasUser(int32_t uid) const
{
    for (const ChatWinRec &entry : m_chatWins) {
        // Each live window is asked, so a user taking part in a channel window counts as well as a
        // one-to-one partner.
        if (entry.ChatWin && entry.ChatWin->HasUser(uid))
            return true;
    }
    return false;
}

TChatWin *TChatWindows::ShowChatWin(const Contact &contact, const std::string &channel, bool incoming)
{
    // The active window is taken before any window is made or shown, so focus can be handed back
    // to it afterwards.
    QWidget *active = QApplication::activeWindow();
    if (const int index = FindChatWinIndex(contact.UID, channel); index >= 0) {
        ChatWinRec &entry = m_chatWins[static_cast<size_t>(index)];
        TChatWin *window = entry.ChatWin;
        // For an incoming line an existing window is not raised; focus goes back to whatever
        // window was active.
        if (incoming) {
            // The line's flash is the caller's: a flood of lines flashes once.
            if (active)
                active->activateWindow();
        } else {
            window->showNormal();
            window->raise();
            window->activateWindow();
        }
        return window;
    }
    ChatSettings &settings = m_parts.settings;
    const TChatWin::Context context{m_parts.sender, m_parts.queue, m_parts.connection, m_parts.host.ChatContacts(),
                                    settings,       m_parts.lang,  m_parts.scheduler,  *this,
                                    m_parts.prompt};
    // A window of its own on the task bar; the registry and the session's end close it.
    auto *window = new TChatWin(context, nullptr);
    window->setGeometry(settings.GetChatWinLeft(), settings.GetChatWinTop(), settings.GetChatWinWidth(),
                        settings.GetChatWinHeight());
    // A nonzero Setup result means failure: the window is deleted before any record exists for it,
    // and null is returned.
    if (window->Setup(contact, channel) != 0) {
        delete window;
        return nullptr;
    }
    // A new record starts as inactive until the window reports its activation.
    m_chatWins.push_back({window, contact.UID, true});
    if (incoming) {
        // An incoming window opens minimised with a forced flash, and focus is returned to the
        // previously active window so the user's typing there is not taken away.
        window->showMinimized();
        FlashChatForm(window, true);
        if (active)
            active->activateWindow();
    } else {
        window->show();
        window->activateWindow();
    }
    return window;
}

void TChatWindows::UnregisterChatWin(int32_t uid, const std::string &channel)
{
    const int index = FindChatWinIndex(uid, channel);
    // Only the one record found is erased, the newest when several match.
    if (index >= 0)
        m_chatWins.erase(m_chatWins.begin() + index);
}

void TChatWindows::ChatWinActivated(int32_t uid, const std::string &channel)
{
    if (const int index = FindChatWinIndex(uid, channel); index >= 0)
        m_chatWins[static_cast<size_t>(index)].Inactive = false;
}

void TChatWindows::ChatWinDeactivated(int32_t uid, const std::string &channel)
{
    if (const int index = FindChatWinIndex(uid, channel); index >= 0)
        m_chatWins[static_cast<size_t>(index)].Inactive = true;
}

void TChatWindows::ChatPlaySound(int sound)
{
    if (m_parts.playSound)
        m_parts.playSound(static_cast<SoundEvent>(sound));
}

void TChatWindows::CloseAll()
{
    std::vector<ChatWinRec> windows;
    // The registry is emptied before disposing, so UnregisterChatWin calls made during disposal
    // find nothing and never change the vector being walked.
    windows.swap(m_chatWins);
    for (ChatWinRec &entry : windows)
        DisposeWindow(entry.ChatWin.data());
}

void TChatWindows::Follow(EventRouter &events)
{
    // The route returned by Subscribe is kept in m_events.
    m_events =
        events.Subscribe("CHATS", {EventId::kChatMessage}, [this](const TObjEvent &event) { OnChatMessage(event); });
}

void TChatWindows::OnChatMessage(const TObjEvent &event)
{
    const TObjContactList *contacts = m_parts.host.ChatContacts();
    // Without a session's contact list the line is dropped.
    if (!contacts)
        return;
    const int32_t uid = event.GetInt("UID");
    if (m_parts.settings.GetImRestrict() && !contacts->IsContact(uid))
        return;
    // A blocked user's line still gets through when a window already has that user in it.
    if (contacts->IsBlocked(uid) && !AnyChatWinHasUser(uid))
        return;
    ReceiveChatLine(event);
}

void TChatWindows::ReceiveChatLine(const TObjEvent &event)
{
    Contact contact;
    contact.UID = event.GetInt("UID");
    contact.Status = event.GetInt("STATUS");
    const std::string name = event.GetName("USERNAME", true);
    contact.Username = AnsiToQString(name);
    contact.Age = event.GetInt("AGE");
    contact.Gender = event.GetInt("GENDER");
    const std::string channel = event.GetStr("CHANNEL");
    TChatWin *window = nullptr;
    // A line without a TYPE tag may open a window; a tagged one only goes to a window that already
    // exists.
    if (!event.FindTag("TYPE")) {
        // The index is taken before ShowChatWin can append a new record; -1 means the window is
        // new and already flashed as it opened.
        const int open = FindChatWinIndex(contact.UID, channel);
        window = ShowChatWin(contact, channel, true);
        // A flood of lines flashes and sounds once, with its first line; a new window
        // flashed as it opened.
        const bool alert = window && window->IncomingAlertDue();
        // Only an existing window that is inactive gets the extra, non-forced flash.
        if (alert && open >= 0 && m_chatWins[static_cast<size_t>(open)].Inactive)
            FlashChatForm(window, false);
        // The message sound plays only when the Snd3 setting is on and a sound handler was given.
        if (alert && m_parts.settings.GetSnd3() && m_parts.playSound)
            m_parts.playSound(SoundEvent::Message);
    } else {
        // A line of a channel we are not in goes nowhere.
        window = FindChatWin(contact.UID, channel);
    }
    // ShowChatWin returns null when a new window could not be set up, and the line is then
    // dropped.
    if (window)
        window->ReceiveMessage(event);
}

void TChatWindows::ShowChatHistory(int32_t uid)
{
    const std::string history = TObjConvLines::GetHistoryFile(uid);
    // An empty history path means there is no history, so nothing is shown.
    if (history.empty())
        return;
    std::string page;
    try {
        // Getting the temporary name can throw std::system_error; it is logged when logging is on,
        // and the page is not made.
        page = m_parts.settings.GetTempFileName(".html");
    } catch (const std::system_error &error) {
        if (TLogger::Instance().Enabled())
            TLogger::Instance().Log(QStringLiteral("Main"),
                                    QStringLiteral("No temporary folder for the chat history: %1")
                                        .arg(QString::fromLocal8Bit(error.what())));
        return;
    }
    HistoryPageTexts texts;
    texts.title = m_parts.lang.GetText(LangKey::cap_chat_history).toStdString();
    texts.generated = m_parts.lang.GetText(LangKey::lbl_hist_generated).toStdString();
    TObjConvLines lines;
    // The exported page is opened with the platform's handler only when writing it succeeded;
    // otherwise the failure is logged.
    if (lines.ExportHtml(history, page, texts))
        platform::openLocalPath(page);
    else if (TLogger::Instance().Enabled())
        TLogger::Instance().Log(QStringLiteral("Main"),
                                QStringLiteral("The chat history %1 could not be written to %2")
                                    .arg(QString::fromStdString(history), QString::fromStdString(page)));
}
