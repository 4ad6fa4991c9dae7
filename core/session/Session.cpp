// One signed-in period and its models; see Session.h.
#include "core/session/Session.h"

#include "core/protocol/EventIds.h"
#include "core/protocol/ObjEvent.h"
#include "core/session/ObjAccount.h"
#include "core/session/ObjLoginMess.h"
#include "core/session/ObjServerBlob.h"
#include "core/session/OwnPresence.h"

#include <optional>

TSession::TSession(const TLangMod &lang, Scheduler &scheduler, TObjEventQue &queue, TObjTransExec &trans,
                   EventRouter &events, std::function<bool()> voiceMailActive)
    : m_trans(trans), m_voiceMailActive(std::move(voiceMailActive)),
      m_ownPresence(std::make_unique<TOwnPresence>(trans)), m_account(std::make_unique<TObjAccount>(lang, scheduler)),
      m_loginMess(std::make_unique<TObjLoginMess>(queue, trans)),
      m_serverBlob(std::make_unique<TObjServerBlob>(queue, trans))
{
    m_accountEvents = events.Subscribe(
        "ACCOUNT", {EventId::kAccountInfo, EventId::kCallForwardSettings}, [this](const TObjEvent &event) {
            if (event.Id() == EventId::kAccountInfo)
                m_account->AccountInfoReply(event, m_trans, m_voiceMailActive && m_voiceMailActive());
            else
                m_account->CallForwardReply(event);
        });
    m_presenceEvents = events.Subscribe("OWN_PRESENCE", {EventId::kOwnStatus}, [this](const TObjEvent &event) {
        // Only a presence value: the request carries it as an unsigned 16-bit number.
        if (const std::optional<Presence> status = PresenceFromWire(event.GetInt("STATUS")))
            m_ownPresence->Set(*status);
    });
}

// The members go last made first, so a later model may lean on an earlier one.
TSession::~TSession() = default;
