// The call roles over the session and the phone tab's host over the window; see
// MainCallRoles.h.
#include "ui/main/MainCallRoles.h"

#include "contacts/list/ObjContactList.h"
#include "contacts/phonebook/ObjPhonebook.h"
#include "core/net/ObjComm.h"
#include "core/protocol/ObjEventInternal.h"
#include "core/session/ObjAccount.h"
#include "core/session/OwnPresence.h"
#include "core/session/Session.h"
#include "core/settings/SettingsSlices.h"
#include "core/text/AnsiText.h"
#include "ui/main/ClientSession.h"
#include "ui/main/MainAccount.h"
#include "ui/main/MainCalls.h"
#include "ui/main/MainDevices.h"
#include "ui/main/MainTabs.h"
#include "ui/main/SettingsDialogs.h"
#include "ui/pages/OwnStatusPanel.h"
#include "ui/widgets/PromptService.h"

namespace {

// The user name is converted to ANSI text for the call party.
PhoneCallParty callPartyOf(const Contact &contact)
{
    return {contact.UID, contact.Age, contact.Gender, QStringToAnsi(contact.Username), contact.Status};
}

} // namespace

// ---- Who is who for calls ------------------------------------------------------------------------

TMainCallRoles::TMainCallRoles(TObjComm &comm, TClientSession &session, const CallSettings &settings)
    : m_comm(comm), m_session(session), m_settings(settings)
{}

int32_t TMainCallRoles::OwnUid() const { return m_comm.UID(); }

int32_t TMainCallRoles::NewTransId() { return m_comm.NewTransId(); }

// HasContactList always reports true, so the session's contact list is asked directly.
bool TMainCallRoles::IsContact(int32_t uid) const { return m_session.ContactList().IsContact(uid); }

// A user name is first turned into a uid; a negative uid or a uid missing from the list gives no
// party.
std::optional<PhoneCallParty> TMainCallRoles::ContactByName(const std::string &name) const
{
    const TObjContactList &contacts = m_session.ContactList();
    const int32_t uid = contacts.FindUidByUsername(AnsiToQString(name));
    const std::optional<Contact> found = uid >= 0 ? contacts.FindContact(uid) : std::nullopt;
    if (!found)
        return std::nullopt;
    return callPartyOf(*found);
}

std::optional<PhoneCallParty> TMainCallRoles::ContactByUid(int32_t uid) const
{
    const std::optional<Contact> found = m_session.ContactList().FindContact(uid);
    if (!found)
        return std::nullopt;
    return callPartyOf(*found);
}

// Without a phonebook the number itself is shown as the name.
QString TMainCallRoles::DisplayNameForNumber(const std::string &number) const
{
    const TObjPhonebook *phonebook = m_session.Phonebook();
    return phonebook ? phonebook->DisplayNameForNumber(number) : QString::fromLatin1(number);
}

// Without a phonebook the picture is empty.
std::string TMainCallRoles::PictureForNumber(const std::string &number) const
{
    const TObjPhonebook *phonebook = m_session.Phonebook();
    return phonebook ? phonebook->PictureForNumber(number) : std::string();
}

// The own number is empty whenever the core session is missing.
std::string TMainCallRoles::OwnNumber() const
{
    TSession *core = m_session.Core();
    return core ? core->Account().GetNumber() : std::string();
}

// The start cost is set to 0 before the countdown begins, so the countdown starts with no start
// cost.
void TMainCallRoles::StartCostCountdown()
{
    if (TSession *core = m_session.Core()) {
        core->Account().SetStartCost(0);
        core->Account().StartCostCountdown();
    }
}

// This and the other cost calls do nothing while there is no core session.
void TMainCallRoles::StopCostCountdown()
{
    if (TSession *core = m_session.Core())
        core->Account().StopCostCountdown();
}

// The per-second rate is stored before the start cost.
void TMainCallRoles::SetCost(float perSecond, float startCost)
{
    if (TSession *core = m_session.Core()) {
        core->Account().SetCostPerSecond(perSecond);
        core->Account().SetStartCost(startCost);
    }
}

void TMainCallRoles::RefreshCost()
{
    if (TSession *core = m_session.Core())
        core->Account().ShowCostText();
}

// ---- The own status as calls see it ------------------------------------------------------------

TOwnPresence *TMainCallRoles::OwnPresence() const
{
    // The own presence exists only while a core session does; callers get null otherwise.
    TSession *core = m_session.Core();
    return core ? &core->OwnPresence() : nullptr;
}

// With no presence, calls are never refused.
bool TMainCallRoles::RefusesCalls() const
{
    const TOwnPresence *presence = OwnPresence();
    return presence && presence->RefusesCalls();
}

// The presence is told of the call together with the OlcngPhone setting, which it may apply to the
// own status.
void TMainCallRoles::CallShown()
{
    if (TOwnPresence *presence = OwnPresence())
        presence->CallBegan(m_settings.GetOlcngPhone());
}

void TMainCallRoles::CallBegan()
{
    if (TOwnPresence *presence = OwnPresence())
        presence->CallTalking();
}

void TMainCallRoles::CallEnded()
{
    // The presence restores only what a talking call changed.
    if (TOwnPresence *presence = OwnPresence())
        presence->CallEnded();
}

// With no presence the status reported is Offline in its wire form.
int TMainCallRoles::Current() const
{
    const TOwnPresence *presence = OwnPresence();
    return ToWire(presence ? presence->Current() : Presence::Offline);
}

// ---- The window around the phone tab -------------------------------------------------------------

bool TMainPhoneHost::VoiceMailActive() const { return m_parts.comm && m_parts.comm->VoiceMailActive(); }

// Voice mail can be switched on only once the account piece exists and is active.
bool TMainPhoneHost::CanActivateVoiceMail() const { return m_parts.account && m_parts.account->Active(); }

// The account piece is made after the phone tab, so a call made before then does nothing.
void TMainPhoneHost::OpenVoiceMailSettings()
{
    if (m_parts.account)
        m_parts.account->ShowVoiceMailSettings();
}

bool TMainPhoneHost::HasServiceAccount() const { return m_parts.account && m_parts.account->HasServiceAccount(); }

void TMainPhoneHost::OpenAccountCreation()
{
    if (m_parts.account)
        m_parts.account->OpenAccountCreation();
}

// Without the dialogs piece the password counts as not confirmed.
bool TMainPhoneHost::ConfirmCallPassword() { return m_parts.dialogs && m_parts.dialogs->ConfirmCallPassword(); }

// Without the dialogs piece no origin counts as chosen.
bool TMainPhoneHost::ChooseOrigin() { return m_parts.dialogs && m_parts.dialogs->ChooseOrigin(); }

void TMainPhoneHost::PostKey(int key)
{
    // The key goes the way of the local API's keys, to the session's calls.
    if (m_parts.comm)
        m_parts.comm->InternalEvent().PostTone(key);
}

// The key sound plays on the ringer, and only once the devices exist.
void TMainPhoneHost::PlayKeySound(int key)
{
    if (m_parts.devices)
        m_parts.devices->Ringer().PlayKey(key);
}

void TMainPhoneHost::RebuildDeviceMenus()
{
    if (m_parts.devices)
        m_parts.devices->BuildDeviceMenus();
}

void TMainPhoneHost::RefreshOwnStatus() { m_parts.ownStatus.ShowCurrent(); }

// The window is shown from the tray or the task bar first, then raised.
void TMainPhoneHost::BringWindowToFront()
{
    m_parts.bringToFront();
    m_parts.window.raise();
}

void TMainPhoneHost::ShowOnHandset(const QString &text)
{
    if (m_parts.devices)
        m_parts.devices->ShowOnHandset(text);
}

// ---- The devices' window -------------------------------------------------------------------------

TCallController *TMainPhoneHost::DevicesCalls() { return m_parts.calls ? m_parts.calls->Controller() : nullptr; }

void TMainPhoneHost::DevicesShowContacts()
{
    if (m_parts.tabs)
        m_parts.tabs->ShowContacts();
}

// The box is opened over the window and carries the program's name as its title.
void TMainPhoneHost::DevicesInform(const QString &text)
{
    m_parts.prompt.information(&m_parts.window, m_parts.appName(), text);
}
