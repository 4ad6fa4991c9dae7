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
#include "ui/dialogs/dlg_ExtCallAuth.h"
#include "ui/main/ClientSession.h"
#include "ui/main/Main.h"
#include "ui/main/MainDevices.h"
#include "ui/pages/OwnStatusPanel.h"
#include "ui/widgets/PromptService.h"
#include "voice/handsets/USBPhoneHandler.h"
#include "voice/handsets/YLUHandler.h"

#include <QTabWidget>

namespace {

PhoneCallParty callPartyOf(const Contact &contact)
{
    return {contact.UID, contact.Age, contact.Gender, contact.Username.toLatin1().toStdString(), contact.Status};
}

} // namespace

// ---- Who is who for calls ------------------------------------------------------------------------

TMainCallRoles::TMainCallRoles(TObjComm &comm, TClientSession &session, const CallSettings &settings)
    : m_comm(comm), m_session(session), m_settings(settings)
{}

int32_t TMainCallRoles::OwnUid() const { return m_comm.UID(); }

int32_t TMainCallRoles::NewTransId() { return m_comm.NewTransId(); }

bool TMainCallRoles::IsContact(int32_t uid) const { return m_session.ContactList().IsContact(uid); }

std::optional<PhoneCallParty> TMainCallRoles::ContactByName(const std::string &name) const
{
    const TObjContactList &contacts = m_session.ContactList();
    const int32_t uid = contacts.FindUidByUsername(QString::fromLatin1(name));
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

QString TMainCallRoles::DisplayNameForNumber(const std::string &number) const
{
    const TObjPhonebook *phonebook = m_session.Phonebook();
    return phonebook ? phonebook->DisplayNameForNumber(number) : QString::fromLatin1(number);
}

std::string TMainCallRoles::PictureForNumber(const std::string &number) const
{
    const TObjPhonebook *phonebook = m_session.Phonebook();
    return phonebook ? phonebook->PictureForNumber(number) : std::string();
}

std::string TMainCallRoles::OwnNumber() const
{
    TSession *core = m_session.Core();
    return core ? core->Account().GetNumber() : std::string();
}

void TMainCallRoles::StartCostCountdown()
{
    if (TSession *core = m_session.Core()) {
        core->Account().SetStartCost(0);
        core->Account().StartCostCountdown();
    }
}

void TMainCallRoles::StopCostCountdown()
{
    if (TSession *core = m_session.Core())
        core->Account().StopCostCountdown();
}

void TMainCallRoles::SetCost(float perSecond, float startCost)
{
    if (TSession *core = m_session.Core()) {
        core->Account().SetCostPerSecond(perSecond);
        core->Account().SetStartCost(startCost);
    }
}

// ---- The own status as calls see it ------------------------------------------------------------

TOwnPresence *TMainCallRoles::OwnPresence() const
{
    TSession *core = m_session.Core();
    return core ? &core->OwnPresence() : nullptr;
}

bool TMainCallRoles::RefusesCalls() const
{
    const TOwnPresence *presence = OwnPresence();
    return presence && presence->RefusesCalls();
}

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

int TMainCallRoles::Current() const
{
    const TOwnPresence *presence = OwnPresence();
    return ToWire(presence ? presence->Current() : Presence::Offline);
}

// ---- The window around the phone tab -------------------------------------------------------------

QString TMainPhoneHost::AppName() const { return m_window.AppName(); }

QImage TMainPhoneHost::DefaultPicture() const { return m_window.DefaultPicture(); }

bool TMainPhoneHost::VoiceMailActive() const { return m_window.m_comm && m_window.m_comm->VoiceMailActive(); }

bool TMainPhoneHost::CanActivateVoiceMail() const
{
    TSession *session = m_window.Session();
    return session && session->Account().GetState() == TObjAccount::kStateActive;
}

void TMainPhoneHost::OpenVoiceMailSettings() { m_window.Account().ShowVoiceMailSettings(); }

bool TMainPhoneHost::HasServiceAccount() const
{
    TSession *session = m_window.Session();
    return m_window.m_comm && m_window.m_comm->ZID() != 0 && session && session->Account().GetState() != 0;
}

void TMainPhoneHost::OpenAccountCreation()
{
    QString link = m_window.WebBaseAddress() + QStringLiteral("account_create_pp.php");
    if (m_window.m_comm && m_window.m_comm->PartnerID() > 0)
        link += QStringLiteral("&cust_id=%1").arg(m_window.m_comm->PartnerID());
    m_window.OpenWebLink(link);
}

bool TMainPhoneHost::ConfirmCallPassword()
{
    TfrmExtCallAuth auth(m_window.Lang(), m_window.Prompt(), &m_window);
    return auth.Execute(*m_window.m_hubPassword);
}

bool TMainPhoneHost::ChooseOrigin() { return m_window.SettingsDialogs().ChooseOrigin(); }

void TMainPhoneHost::PostKey(int key)
{
    if (m_window.m_comm)
        m_window.m_comm->InternalEvent().PostTone(key);
    else
        m_window.Phone().KeyTone(key);
}

void TMainPhoneHost::PlayKeySound(int key)
{
    if (m_window.m_ringer)
        m_window.m_ringer->PlayKey(key);
}

void TMainPhoneHost::RebuildDeviceMenus() { m_window.m_devices->BuildDeviceMenus(); }

void TMainPhoneHost::RefreshOwnStatus() { m_window.m_pages.ownStatus->ShowCurrent(); }

void TMainPhoneHost::BringWindowToFront()
{
    m_window.BringMainToFront();
    m_window.raise();
}

void TMainPhoneHost::ShowOnHandset(const QString &text)
{
    // Only while no call runs: a call's party is what the display shows then.
    TMainSounds *sounds = m_window.m_devices ? &m_window.m_devices->Sounds() : nullptr;
    if (sounds && !sounds->InCall() && sounds->Ylu && sounds->Ylu->Active())
        sounds->Ylu->SetDisplayNumber(text.toLatin1().toStdString());
}

// ---- The ringer's hardware -----------------------------------------------------------------------

void TMainPhoneHost::PlaySound(SoundEvent sound) { m_window.m_devices->PlaySoundEvent(sound); }

void TMainPhoneHost::StopSound()
{
    if (m_window.m_devices)
        m_window.m_devices->Sounds().StopPlaying();
}

TUSBPhoneHandler *TMainPhoneHost::ActiveUsbPhone()
{
    TUSBPhoneHandler *usb = m_window.m_devices ? m_window.m_devices->Sounds().UsbPhone.get() : nullptr;
    return usb && usb->Active() ? usb : nullptr;
}

TYLUHandler *TMainPhoneHost::ActiveYlu()
{
    TYLUHandler *ylu = m_window.m_devices ? m_window.m_devices->Sounds().Ylu.get() : nullptr;
    return ylu && ylu->Active() ? ylu : nullptr;
}

void TMainPhoneHost::SpeakerBuzz()
{
    if (m_window.m_devices)
        m_window.m_devices->Sounds().Speaker().SpeakerBuzz();
}

void TMainPhoneHost::PauseMediaPlayer(bool pause)
{
    // The remote remembers which players it paused itself and resumes only those.
    if (m_window.m_devices)
        m_window.m_devices->Sounds().WinAmp().ToggleWinampPause(pause, !pause);
}

void TMainPhoneHost::Shake(int step) { m_window.move(m_window.pos() + QPoint(step, step)); }

// ---- The devices' window -------------------------------------------------------------------------

TCallController *TMainPhoneHost::DevicesCalls() { return m_window.Calls(); }

void TMainPhoneHost::DevicesBringToFront() { m_window.BringMainToFront(); }

void TMainPhoneHost::DevicesShowContacts() { m_window.m_pages.PageParent->setCurrentWidget(m_window.m_pages.Tab2); }

void TMainPhoneHost::DevicesInform(const QString &text)
{
    m_window.Prompt().information(&m_window, m_window.AppName(), text);
}
