// The main window's chat windows: the registry of open windows, opening one for a
// contact, routing chat lines to them and the history page; see Main.h.
#include "ui/main/Main.h"

#include "contacts/chat/ObjConvLines.h"
#include "contacts/list/Contact.h"
#include "contacts/list/ObjContactList.h"
#include "core/net/ObjComm.h"
#include "core/protocol/ObjEvent.h"
#include "platform/Shell.h"
#include "ui/dialogs/dlg_Chat.h"
#include "ui/widgets/PromptService.h"

#include <QApplication>

#include <system_error>

namespace {

// Flashes the window's caption and task-bar button unless it is the active one (or
// always, with force).
void FlashChatForm(QWidget *window, bool force)
{
    if (force || !window->isActiveWindow())
        QApplication::alert(window);
}

} // namespace

int TMainForm::FindChatWinIndex(int32_t uid, const std::string &channel) const
{
    for (int i = static_cast<int>(m_chatWins.size()) - 1; i >= 0; --i) {
        const TChatWin *window = m_chatWins[static_cast<size_t>(i)].ChatWin;
        if (window && !window->ChannelID().empty() && window->ChannelID() == channel)
            return i;
    }
    for (int i = static_cast<int>(m_chatWins.size()) - 1; i >= 0; --i) {
        const TChatWin *window = m_chatWins[static_cast<size_t>(i)].ChatWin;
        if (window && window->ChannelID().empty() && window->Owner() == uid)
            return i;
    }
    return -1;
}

TChatWin *TMainForm::FindChatWin(int32_t uid, const std::string &channel) const
{
    const int index = FindChatWinIndex(uid, channel);
    return index < 0 ? nullptr : m_chatWins[static_cast<size_t>(index)].ChatWin.data();
}

bool TMainForm::AnyChatWinHasUser(int32_t uid) const
{
    for (const ChatWinRec &entry : m_chatWins) {
        if (entry.ChatWin && entry.ChatWin->HasUser(uid))
            return true;
    }
    return false;
}

TChatWin *TMainForm::ShowChatWin(const Contact &contact, const std::string &channel, bool incoming)
{
    if (!m_comm)
        return nullptr;
    QWidget *active = QApplication::activeWindow();
    if (const int index = FindChatWinIndex(contact.UID, channel); index >= 0) {
        ChatWinRec &entry = m_chatWins[static_cast<size_t>(index)];
        TChatWin *window = entry.ChatWin;
        if (incoming) {
            if (entry.Inactive)
                FlashChatForm(window, false);
            if (active)
                active->activateWindow();
        } else {
            window->showNormal();
            window->raise();
            window->activateWindow();
        }
        return window;
    }
    const TChatWin::Context context{*m_comm, ContactList(), *m_persistent, m_lang, m_scheduler, *this};
    // A window of its own on the task bar; the registry and the session's end close it.
    auto *window = new TChatWin(context, nullptr);
    window->setGeometry(m_persistent->GetChatWinLeft(), m_persistent->GetChatWinTop(), m_persistent->GetChatWinWidth(),
                        m_persistent->GetChatWinHeight());
    if (window->Setup(contact, channel) != 0) {
        delete window;
        return nullptr;
    }
    m_chatWins.push_back({window, contact.UID, true});
    if (incoming) {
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

void TMainForm::UnregisterChatWin(int32_t uid, const std::string &channel)
{
    const int index = FindChatWinIndex(uid, channel);
    if (index >= 0)
        m_chatWins.erase(m_chatWins.begin() + index);
}

void TMainForm::ChatWinActivated(int32_t uid, const std::string &channel)
{
    if (const int index = FindChatWinIndex(uid, channel); index >= 0)
        m_chatWins[static_cast<size_t>(index)].Inactive = false;
}

void TMainForm::ChatWinDeactivated(int32_t uid, const std::string &channel)
{
    if (const int index = FindChatWinIndex(uid, channel); index >= 0)
        m_chatWins[static_cast<size_t>(index)].Inactive = true;
}

void TMainForm::CloseChatWindows()
{
    // At once: their listeners sit in the hub's queue and they use the contact list.
    std::vector<ChatWinRec> windows;
    windows.swap(m_chatWins);
    for (ChatWinRec &entry : windows)
        delete entry.ChatWin.data();
}

void TMainForm::OnChatMessage(const TObjEvent &event)
{
    const TObjContactList *contacts = ContactList();
    if (!contacts)
        return;
    const int32_t uid = event.GetInt("UID");
    if (m_persistent->GetImRestrict() && !contacts->IsContact(uid))
        return;
    if (contacts->IsBlocked(uid) && !AnyChatWinHasUser(uid))
        return;
    ReceiveChatLine(event);
}

void TMainForm::ReceiveChatLine(const TObjEvent &event)
{
    Contact contact;
    contact.UID = event.GetInt("UID");
    contact.Status = event.GetInt("STATUS");
    const std::string name = event.GetStrB64("USERNAME", true);
    contact.Username = QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
    contact.Age = event.GetInt("AGE");
    contact.Gender = event.GetInt("GENDER");
    const std::string channel = event.GetStr("CHANNEL");
    TChatWin *window = nullptr;
    if (!event.FindTag("TYPE")) {
        window = ShowChatWin(contact, channel, true);
        if (window && m_persistent->GetSnd3())
            PlaySoundEvent(SoundEvent::Message);
    } else {
        // A line of a channel we are not in goes nowhere.
        window = FindChatWin(contact.UID, channel);
    }
    if (window)
        window->ReceiveMessage(event);
}

void TMainForm::ShowChatHistory(int32_t uid)
{
    const std::string history = TObjConvLines::GetHistoryFile(uid);
    if (history.empty())
        return;
    std::string page;
    try {
        page = m_persistent->GetTempFileName(".html");
    } catch (const std::system_error &error) {
        LogMainLine(
            QStringLiteral("No temporary folder for the chat history: %1").arg(QString::fromLocal8Bit(error.what())));
        return;
    }
    TObjConvLines lines;
    if (lines.ExportHtml(history, page))
        platform::openLocalPath(page);
}

void TMainForm::ChatSendFile(int32_t uid, const QString &userName)
{
    // Asks for the file (starting in the folder last sent from) and shows the transfers page.
    if (m_transfers)
        m_transfers->SendFile(uid, userName);
}
