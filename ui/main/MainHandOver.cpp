// What later starts of the program hand over to the running window (a link, a file or
// just the wish to see the window), and bringing the window to the front; see Main.h.
// The listening socket itself is platform::HandOverListener.
#include "ui/main/Main.h"

#include "contacts/phonebook/ObjvCard.h"
#include "core/net/ObjComm.h"
#include "core/protocol/ObjTransExec.h"
#include "core/runtime/Logger.h"
#include "platform/Desktop.h"
#include "platform/FileIo.h"
#include "ui/main/CmdOptions.h"
#include "ui/widgets/ObjTrayIcon.h"
#include "ui/widgets/PromptService.h"

#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>

#include <sys/stat.h>

namespace {

// The part of a link that names what to do: the text after the first "://" (from the
// third character on when there is none), less one trailing "/", which browsers add.
std::string LinkWord(const std::string &text)
{
    const size_t scheme = text.find("://");
    std::string word =
        scheme == std::string::npos ? text.substr(std::min<size_t>(2, text.size())) : text.substr(scheme + 3);
    if (!word.empty() && word.back() == '/')
        word.pop_back();
    return word;
}

// A file handed over by the desktop comes with its full path; a relative name would be
// looked up in this process's folder, not the sender's. Any existing path counts: a path
// is never taken for a link.
bool IsHandedOverFile(const std::string &text)
{
    struct stat st;
    return !text.empty() && text.front() == '/' && ::stat(text.c_str(), &st) == 0;
}

// A handed-over file is a vCard when its first line, upper-cased, is "BEGIN:VCARD".
// Only a regular file no larger than the vCard reader takes is read (a pipe or a device
// could hold the window up).
bool IsHandedOverVCard(const std::string &path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const std::optional<std::string> text = platform::readFile(path, TObjvCard::kMaxFileBytes);
    if (!text)
        return false;
    std::string_view first(*text);
    first = first.substr(0, first.find('\n'));
    if (!first.empty() && first.back() == '\r')
        first.remove_suffix(1);
    static constexpr std::string_view kBegin = "BEGIN:VCARD";
    return first.size() == kBegin.size() && std::equal(first.begin(), first.end(), kBegin.begin(), [](char a, char b) {
               return std::toupper(static_cast<unsigned char>(a)) == b;
           });
}

} // namespace

void TMainForm::OnHandOver(std::vector<std::string> arguments)
{
    // Acted on at once and not kept. The arguments are never logged: a password may be
    // among them.
    LogMainLine(QStringLiteral("Hand-over with %1 argument(s)").arg(arguments.size()));
    const THandOverRequest request = ReadHandOver(arguments);
    // A silent start (the session's autostart, say) asks for no window; any other start
    // of the program means the user wants to see it.
    if (!request.silent)
        BringMainToFront();
    if (!request.argument.empty())
        HandleUrl(request.argument);
}

void TMainForm::BringMainToFront()
{
    m_trayIcon->ShowMainForm();
    platform::forceForegroundWindow(windowHandle());
}

void TMainForm::QuitForUpdate()
{
    // A call under way is the user's to end: asked first, No keeps the call and the
    // client (the update wizard then reports a client that did not quit), Yes hangs up
    // and quits.
    m_calls->AskBeforeQuitting([this] { CloseForUpdate(); });
}

void TMainForm::CloseForUpdate()
{
    // The update wizard waits for the client to end: the client's own boxes go
    // unanswered, and a modal window is closed first, the quit following once its loop
    // has returned.
    m_prompt->closeAll();
    // A quit question closed with them will never answer.
    m_calls->ForgetQuitQuestion();
    if (QWidget *modal = QApplication::activeModalWidget()) {
        modal->close();
        QTimer::singleShot(0, this, [this] { CloseForUpdate(); });
        return;
    }
    HangUpAndQuit();
}

void TMainForm::HandleUrl(const std::string &text)
{
    if (text.size() > 4 && !IsHandedOverFile(text) && LinkWord(text) == "QUIT_FOR_UPDATE") {
        QuitForUpdate();
        return;
    }
    // A modal dialog runs a loop of its own and waits for its answer inside the window's
    // code; quitting or logging out under it would pull the window away from that code.
    if (QApplication::activeModalWidget()) {
        LogMainLine(QStringLiteral("A handed-over link was ignored while a dialog is open"));
        return;
    }
    if (IsHandedOverFile(text)) {
        if (!IsHandedOverVCard(text)) {
            LogMainLine(QStringLiteral("A handed-over file was left alone: it is no vCard"));
        } else if (!m_loggedIn) {
            LogMainLine(QStringLiteral("A handed-over vCard was left alone: there is no session"));
        } else {
            BringMainToFront();
            m_phonebook->OpenVCardFile(text);
        }
        return;
    }
    if (text.size() <= 4)
        return;
    const std::string word = LinkWord(text);
    if (word == "REFRESH_ZELVO_PP_ACCOUNT") {
        // Outside a session there is no account to ask about, and a request would only
        // wake the hub's keep-alive on a closed connection.
        if (m_loggedIn && m_comm)
            m_comm->TransExec().RequestAccountInfo();
    } else if (!word.empty()) {
        m_pages.phonePage->DialFromDialBox(word);
    }
}
