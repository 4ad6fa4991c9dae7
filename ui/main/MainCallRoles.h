#pragma once
// What calls and the phone tab ask of the rest of the client, answered over the main
// window's objects: TMainCallRoles is who is who for calls (the contact list, the
// phonebook, the account) and the own status as calls see it, for one session;
// TMainPhoneHost is the window around the phone tab (boxes, dialogs, keys, handsets), the
// ringer's hardware (sounds, handsets, PC speaker, media player, the window's shake) and
// the window as the sound devices and handsets see it.
// Main thread only.

#include "ui/calls/CallRoles.h"
#include "ui/calls/Ringer.h"
#include "ui/main/MainDevices.h"
#include "ui/pages/PhonePage.h"

#include <cstdint>
#include <optional>
#include <string>

class CallSettings;
class TClientSession;
class TMainForm;
class TObjComm;
class TOwnPresence;

// Needs: the hub, the session and the settings outlive it (the window frees it with the
// session's calls).
class TMainCallRoles final : public CallDirectory, public CallPresence {
public:
    TMainCallRoles(TObjComm &comm, TClientSession &session, const CallSettings &settings);

    // CallDirectory
    int32_t OwnUid() const override;
    int32_t NewTransId() override;
    bool HasContactList() const override { return true; }
    bool IsContact(int32_t uid) const override;
    std::optional<PhoneCallParty> ContactByName(const std::string &name) const override;
    std::optional<PhoneCallParty> ContactByUid(int32_t uid) const override;
    QString DisplayNameForNumber(const std::string &number) const override;
    std::string PictureForNumber(const std::string &number) const override;
    std::string OwnNumber() const override;
    void StartCostCountdown() override;
    void StopCostCountdown() override;
    void SetCost(float perSecond, float startCost) override;

    // CallPresence
    bool RefusesCalls() const override;
    void CallShown() override;
    void CallBegan() override;
    void CallEnded() override;
    int Current() const override;

private:
    TOwnPresence *OwnPresence() const;

    TObjComm &m_comm;
    TClientSession &m_session;
    const CallSettings &m_settings;
};

// Needs: the window outlives it.
class TMainPhoneHost final : public PhonePageHost, public RingerParts, public MainDevicesHost {
public:
    explicit TMainPhoneHost(TMainForm &window) : m_window(window) {}

    // PhonePageHost
    QString AppName() const override;
    QImage DefaultPicture() const override;
    bool VoiceMailActive() const override;
    bool CanActivateVoiceMail() const override;
    void OpenVoiceMailSettings() override;
    bool HasServiceAccount() const override;
    void OpenAccountCreation() override;
    bool ConfirmCallPassword() override;
    bool ChooseOrigin() override;
    void PostKey(int key) override;
    void PlayKeySound(int key) override;
    void RebuildDeviceMenus() override;
    void RefreshOwnStatus() override;
    void BringWindowToFront() override;
    void ShowOnHandset(const QString &text) override;

    // RingerParts
    void PlaySound(SoundEvent sound) override;
    void StopSound() override;
    TUSBPhoneHandler *ActiveUsbPhone() override;
    TYLUHandler *ActiveYlu() override;
    void SpeakerBuzz() override;
    void PauseMediaPlayer(bool pause) override;
    void Shake(int step) override;

    // MainDevicesHost
    TCallController *DevicesCalls() override;
    void DevicesBringToFront() override;
    void DevicesShowContacts() override;
    void DevicesInform(const QString &text) override;

private:
    TMainForm &m_window;
};
