// The dialogs' views of the store and the hub; see DialogSlices.h.
#include "ui/main/DialogSlices.h"

#include "core/net/ObjComm.h"
#include "core/settings/ObjPersistent.h"

namespace {

// Each check-box value of the preferences and the store's own accessors for it.
struct FlagAccess {
    // The flag the preferences dialog names, with the store's getter and setter as member
    // pointers, called through m_store.
    PreferenceSettings::Flag flag;
    bool (TObjPersistent::*get)() const;
    void (TObjPersistent::*set)(bool);
};
// One row per flag; a flag without a row always reads false and ignores writes.
const FlagAccess kFlags[] = {
    {PreferenceSettings::Flag::SavePass, &TObjPersistent::GetSavePass, &TObjPersistent::SetSavePass},
    {PreferenceSettings::Flag::AutoStart, &TObjPersistent::GetAutoStart, &TObjPersistent::SetAutoStart},
    {PreferenceSettings::Flag::AutoLogin, &TObjPersistent::GetAutoLogin, &TObjPersistent::SetAutoLogin},
    {PreferenceSettings::Flag::ImRestrict, &TObjPersistent::GetImRestrict, &TObjPersistent::SetImRestrict},
    {PreferenceSettings::Flag::OlcngPhone, &TObjPersistent::GetOlcngPhone, &TObjPersistent::SetOlcngPhone},
    {PreferenceSettings::Flag::PhnRestrict, &TObjPersistent::GetPhnRestrict, &TObjPersistent::SetPhnRestrict},
    {PreferenceSettings::Flag::VibPhone, &TObjPersistent::GetVibPhone, &TObjPersistent::SetVibPhone},
    {PreferenceSettings::Flag::AutoAns, &TObjPersistent::GetAutoAns, &TObjPersistent::SetAutoAns},
    {PreferenceSettings::Flag::PhnActWin, &TObjPersistent::GetPhnActWin, &TObjPersistent::SetPhnActWin},
    {PreferenceSettings::Flag::Snd1, &TObjPersistent::GetSnd1, &TObjPersistent::SetSnd1},
    {PreferenceSettings::Flag::Snd2, &TObjPersistent::GetSnd2, &TObjPersistent::SetSnd2},
    {PreferenceSettings::Flag::Snd3, &TObjPersistent::GetSnd3, &TObjPersistent::SetSnd3},
    {PreferenceSettings::Flag::PcSpeaker, &TObjPersistent::GetPcSpeaker, &TObjPersistent::SetPcSpeaker},
    {PreferenceSettings::Flag::Anita, &TObjPersistent::GetAnita, &TObjPersistent::SetAnita},
    {PreferenceSettings::Flag::PauseWa, &TObjPersistent::GetPauseWa, &TObjPersistent::SetPauseWa},
    {PreferenceSettings::Flag::Toolbar, &TObjPersistent::GetToolbar, &TObjPersistent::SetToolbar},
    {PreferenceSettings::Flag::CapOnTab, &TObjPersistent::GetCapOnTab, &TObjPersistent::SetCapOnTab},
    {PreferenceSettings::Flag::StatusBar, &TObjPersistent::GetStatusBar, &TObjPersistent::SetStatusBar},
    {PreferenceSettings::Flag::CloseNotice, &TObjPersistent::GetCloseNotice, &TObjPersistent::SetCloseNotice},
    {PreferenceSettings::Flag::Notice1, &TObjPersistent::GetNotice1, &TObjPersistent::SetNotice1},
    {PreferenceSettings::Flag::Notice2, &TObjPersistent::GetNotice2, &TObjPersistent::SetNotice2},
    {PreferenceSettings::Flag::AlertMess, &TObjPersistent::GetAlertMess, &TObjPersistent::SetAlertMess},
};

// A linear scan that returns the first row for the flag, or null when none matches.
const FlagAccess *accessOf(PreferenceSettings::Flag flag)
{
    for (const FlagAccess &access : kFlags)
        if (access.flag == flag)
            return &access;
    return nullptr;
}

} // namespace

TStoreSlices::TStoreSlices(TObjPersistent &store) : m_store(store) {}

bool TStoreSlices::GetFlag(Flag flag) const
{
    const FlagAccess *access = accessOf(flag);
    // A missing row gives false without calling the store.
    return access && (m_store.*access->get)();
}

void TStoreSlices::SetFlag(Flag flag, bool value)
{
    // A missing row leaves the store untouched.
    if (const FlagAccess *access = accessOf(flag))
        (m_store.*access->set)(value);
}

// The remaining accessors pass the value straight to the store and back, unchanged.
int32_t TStoreSlices::GetBuddyAction() const { return m_store.GetBuddyAction(); }
void TStoreSlices::SetBuddyAction(int32_t value) { m_store.SetBuddyAction(value); }
int32_t TStoreSlices::GetAutoAway() const { return m_store.GetAutoAway(); }
// The value is taken in seconds, as its name says.
void TStoreSlices::SetAutoAway(int32_t seconds) { m_store.SetAutoAway(seconds); }
int32_t TStoreSlices::GetPrefCodec() const { return m_store.GetPrefCodec(); }
void TStoreSlices::SetPrefCodec(int32_t value) { m_store.SetPrefCodec(value); }
// The returned reference is the store's own string, not a copy.
const std::string &TStoreSlices::GetDevRing() const { return m_store.GetDevRing(); }
void TStoreSlices::SetDevRing(std::string_view value) { m_store.SetDevRing(value); }
bool TStoreSlices::GetPublicComputer() const { return m_store.GetPublicComputer(); }

const std::string &THubPassword::Password() const
{
    // Static, so the reference returned without a hub stays valid after the call.
    static const std::string kNone;
    // With no hub the password reads as empty.
    return m_comm ? m_comm->Password() : kNone;
}

void THubPassword::SetPassword(const std::string &password)
{
    // With no hub the new password is dropped.
    if (m_comm)
        m_comm->SetPassword(password);
}
