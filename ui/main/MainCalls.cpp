// The session's calls as the main window holds them; see MainCalls.h.
#include "ui/main/MainCalls.h"

#include "contacts/list/ObjContactList.h"
#include "core/net/ObjComm.h"
#include "core/settings/ObjPersistent.h"
#include "ui/calls/CallController.h"
#include "ui/dialogs/dlg_PhoneLog.h"
#include "ui/main/ClientSession.h"
#include "ui/main/DialogRegistry.h"
#include "ui/main/MainCallRoles.h"
#include "ui/main/MainDevices.h"
#include "ui/pages/ChatWindows.h"
#include "ui/pages/OverviewPage.h"
#include "voice/call/ObjPhoneCall.h"

#include <optional>
#include <utility>

TMainCalls::TMainCalls(Parts parts) : m_parts(std::move(parts)) {}

TMainCalls::~TMainCalls() = default;

void TMainCalls::Start(TClientSession &session)
{
    TObjComm &comm = *m_parts.comm;
    auto record = std::make_unique<TObjPhoneCall>(comm.InternalEvent(), comm.UID(), true, m_parts.settings);
    record->onLogChanged = [this] { MissedCallsChanged(); };
    m_callRoles = std::make_unique<TMainCallRoles>(comm, session, m_parts.settings);
    m_calls = std::make_unique<TCallController>(TCallController::Parts{
        comm.TransExec(), comm.InternalEvent(), m_parts.settings, *m_callRoles, m_parts.scheduler, *m_callRoles,
        m_parts.phone, m_parts.ringer, std::move(record), m_parts.waveBackend, &m_parts.lang, &session.Events()});
    m_calls->KeyTone = [&phone = m_parts.phone](int key) { phone.KeyTone(key); };
    if (TMainDevices *devices = m_parts.devices())
        m_calls->SetDevices(devices->Sounds().RecordingDeviceId, devices->Sounds().PlaybackDeviceId);
    m_parts.phone.Bind(m_calls.get(), comm.UID());
    MissedCallsChanged();
}

void TMainCalls::Free()
{
    m_parts.phone.Bind(nullptr, 0);
    m_calls.reset();
    m_callRoles.reset();
    m_parts.ringer.StopRinging();
}

bool TMainCalls::IsPhoneIdle() const { return !m_calls || m_calls->IsIdle(); }

void TMainCalls::OpenPhoneLog()
{
    if (!m_calls || !m_parts.comm)
        return;
    if (!m_parts.dialogs.BringToFront(kDialogPhoneLog)) {
        auto *dialog = new TfrmPhoneLog(m_parts.lang, m_parts.prompt, m_parts.phoneLog);
        m_parts.dialogs.RegisterDialog(dialog, kDialogPhoneLog);
        dialog->Start(m_parts.comm->EventQue(), kLogMissed, m_calls->Call());
    }
    m_parts.overview.HideMissedCalls();
    m_calls->Call().ClearUnseenMissed();
}

void TMainCalls::MissedCallsChanged()
{
    if (m_calls)
        m_parts.overview.ShowMissedCalls();
}

void TMainCalls::ChatWithParty()
{
    const TObjPhoneCall *call = m_calls ? &m_calls->Call() : nullptr;
    TChatWindows *windows = m_parts.chatWindows();
    if (!windows || !call || call->isNumberCall || !call->contact)
        return;
    const TObjContactList *contacts = m_parts.contacts();
    if (const std::optional<Contact> contact = contacts ? contacts->FindContact(call->contact->UID) : std::nullopt) {
        windows->ShowChatWin(*contact, {}, false);
        return;
    }
    // Someone who is not a contact: the call's own copy of the party.
    Contact party;
    party.UID = call->contact->UID;
    party.Username = QString::fromLatin1(call->contact->Username);
    party.Age = call->contact->Age;
    party.Gender = call->contact->Gender;
    party.Status = call->contact->Status;
    windows->ShowChatWin(party, {}, false);
}

void TMainCalls::ShowPartyProfile()
{
    const TObjPhoneCall *call = m_calls ? &m_calls->Call() : nullptr;
    if (call && !call->isNumberCall && call->contact)
        m_parts.webProfile(call->contact->UID);
}
