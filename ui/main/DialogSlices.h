#pragma once
// The dialogs' narrow views of the settings store and of the hub, as the main window hands
// them out: each forwards to the one object it wraps and adds nothing of its own.

#include "ui/dialogs/SessionPassword.h"
#include "ui/dialogs/dlg_Preferences.h"
#include "ui/dialogs/dlg_VoiceMail.h"

#include <memory>
#include <string>
#include <string_view>

class TObjComm;
class TObjPersistent;

// The settings the dialogs read and write, over the store, which must outlive it.
class TStoreSlices final : public PreferenceSettings, public VoiceMailSettings {
public:
    explicit TStoreSlices(TObjPersistent &store);

    bool GetFlag(Flag flag) const override;
    void SetFlag(Flag flag, bool value) override;
    int32_t GetBuddyAction() const override;
    void SetBuddyAction(int32_t value) override;
    int32_t GetAutoAway() const override;
    void SetAutoAway(int32_t seconds) override;
    int32_t GetPrefCodec() const override;
    void SetPrefCodec(int32_t value) override;
    const std::string &GetDevRing() const override;
    void SetDevRing(std::string_view value) override;

    bool GetPublicComputer() const override;

private:
    TObjPersistent &m_store;
};

// The password of whichever hub the window holds now; the dialogs that take it close
// before the hub they started on goes.
class THubPassword final : public SessionPassword {
public:
    explicit THubPassword(const std::unique_ptr<TObjComm> &comm) : m_comm(comm) {}

    const std::string &Password() const override;
    void SetPassword(const std::string &password) override;

private:
    const std::unique_ptr<TObjComm> &m_comm;
};
