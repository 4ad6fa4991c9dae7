// The main window's server-event dispatch: one table of the event ids that are the
// window's own (server texts, the taken-over connection and the connection states); see
// Main.h. The session's events go to the pieces that own them
// through the session's event router.
#include "ui/main/Main.h"

#include "contacts/list/ObjContactList.h"
#include "core/brand/LangKeys.h"
#include "core/brand/LangMod.h"
#include "core/brand/ObjResManager.h"
#include "core/net/ObjComm.h"
#include "core/protocol/CommState.h"
#include "core/protocol/EventIds.h"
#include "core/protocol/ObjEvent.h"
#include "core/runtime/Logger.h"
#include "core/session/ObjAccount.h"
#include "core/session/OwnPresence.h"
#include "core/session/Session.h"
#include "core/text/AnsiText.h"
#include "core/text/NumberText.h"
#include "ui/main/MainPageRoles.h"
#include "ui/pages/OverviewPage.h"
#include "ui/widgets/AlertPopup.h"
#include "ui/widgets/MainIcons.h"
#include "ui/widgets/PromptService.h"

#include <QLabel>
#include <QLocale>

#include <algorithm>
#include <array>
#include <optional>

namespace {

// One row of the table: the server event and the window's action for it.
struct Route {
    int32_t id;
    void (TMainForm::*action)(const TObjEvent &);
};

} // namespace

void TMainForm::ServerEvent(const TObjEvent &event)
{
    // Every id the window acts on; any other is for other listeners.
    static constexpr auto kRoutes = std::to_array<Route>({
        {EventId::kServerText, &TMainForm::OnServerText},
        {EventId::kLoggedInElsewhere, &TMainForm::OnConnectionStolen},
        {EventId::kNewState, &TMainForm::OnNewState},
    });

    const int32_t id = event.Id();
    const auto route = std::find_if(kRoutes.begin(), kRoutes.end(), [id](const Route &r) { return r.id == id; });
    if (route == kRoutes.end())
        return;
    (this->*route->action)(event);
}

// ---- Server texts, the taken-over connection, connection states -------------------

void TMainForm::OnServerText(const TObjEvent &event)
{
    m_prompt->show(this, PromptService::Kind::Information, m_appName, AnsiToQString(event.GetStrB64("TEXT", true)),
                   PromptService::Buttons::Ok);
}

void TMainForm::OnConnectionStolen(const TObjEvent &)
{
    // Another login took the account over: no reconnecting against it.
    m_noAutoReconnect = true;
    if (m_comm)
        m_comm->Disconnect();
    m_prompt->information(this, m_appName, Text(LangKey::info_conn_stolen));
}

void TMainForm::OnNewState(const TObjEvent &event)
{
    const std::string name = event.GetStr("NEW_STATE");
    LogMainLine(QStringLiteral("COM EVENT RECEIVED: %1").arg(QString::fromLatin1(name)));
    if (const std::optional<TCommState> state = CommStateFromName(name))
        StateChanged(*state);
    else
        LogMainLine(QStringLiteral("Unknown connection state ignored"));
}
