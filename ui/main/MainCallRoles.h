#pragma once
// What calls and the phone tab ask of the rest of the client: TMainCallRoles is who is
// who for calls (the contact list, the phonebook, the account) and the own status as calls
// see it, for one session, answered over the session's models; TMainPhoneHost is the
// window around the phone tab (the account and its dialogs, the keys, the device menus,
// the handset's display) and the window as the sound devices and handsets see it,
// answered by the pieces that own each of these.
// Main thread only.

#include "ui/calls/CallRoles.h"
#include "ui/main/MainDevices.h"
#include "ui/pages/PhonePage.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

class CallSettings;
class PromptService;
class QWidget;
class TClientSession;
class TMainAccount;
class TMainCalls;
class TMainTabs;
class TObjComm;
class TOwnPresence;
class TOwnStatusPanel;
class TSettingsDialogs;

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
    void RefreshCost() override;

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

// Needs: everything in Parts outlives it; a piece made after the phone tab is asked for
// only once it exists.
class TMainPhoneHost final : public PhonePageHost, public MainDevicesHost {
public:
    struct Parts {
        // The window: the boxes' parent, raised for a call.
        QWidget &window;
        PromptService &prompt;
        // The voice-mail flag, the service account and the way in for the dial pad's keys.
        const std::unique_ptr<TObjComm> &comm;
        TOwnStatusPanel &ownStatus;
        // The pieces made after the phone tab.
        const std::unique_ptr<TMainTabs> &tabs;
        const std::unique_ptr<TMainAccount> &account;
        const std::unique_ptr<TSettingsDialogs> &dialogs;
        const std::unique_ptr<TMainDevices> &devices;
        const std::unique_ptr<TMainCalls> &calls;
        // The program's name, the picture of a party without one; showing the window from
        // the tray or the task bar.
        std::function<QString()> appName;
        std::function<QImage()> defaultPicture;
        std::function<void()> bringToFront;
        // What the session's questions are opened over (TMainForm::SessionWindow).
        std::function<QWidget *()> sessionWindow;
    };

    explicit TMainPhoneHost(Parts parts) : m_parts(std::move(parts)) {}

    // PhonePageHost
    QString AppName() const override { return m_parts.appName(); }
    QImage DefaultPicture() const override { return m_parts.defaultPicture(); }
    bool VoiceMailActive() const override;
    bool CanActivateVoiceMail() const override;
    void OpenVoiceMailSettings() override;
    bool HasServiceAccount() const override;
    void OpenAccountCreation() override;
    bool ConfirmCallPassword() override;
    bool ChooseOrigin() override;
    QWidget *SessionWindow() const override { return m_parts.sessionWindow(); }
    void PostKey(int key) override;
    void PlayKeySound(int key) override;
    void RebuildDeviceMenus() override;
    void RefreshOwnStatus() override;
    void BringWindowToFront() override;
    void ShowOnHandset(const QString &text) override;

    // MainDevicesHost
    TCallController *DevicesCalls() override;
    void DevicesBringToFront() override { m_parts.bringToFront(); }
    void DevicesShowContacts() override;
    void DevicesInform(const QString &text) override;

private:
    Parts m_parts;
};
