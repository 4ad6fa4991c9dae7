/*
 * Each CallSettings getter returns the public field of the same name, so a test sets fields
 * directly and the code under test reads them through the interface. snd1 starts true, every other
 * flag starts false, prefCodec starts at 0 and dialRules is default-built. A test therefore
 * changes only the fields it cares about.
 */
#pragma once
// What calls read of the settings, as plain fields a test sets.

#include "core/settings/SettingsSlices.h"

class FakeCallSettings : public CallSettings {
public:
    bool GetSnd1() const override { return snd1; }
    bool GetVibPhone() const override { return vibPhone; }
    bool GetAutoAns() const override { return autoAns; }
    bool GetSilent() const override { return silent; }
    bool GetPhnRestrict() const override { return phnRestrict; }
    bool GetPhnActWin() const override { return phnActWin; }
    bool GetOlcngPhone() const override { return olcngPhone; }
    int32_t GetPrefCodec() const override { return prefCodec; }
    DialRules GetDialRules() const override { return dialRules; }
    bool GetAnita() const override { return anita; }
    bool GetPcSpeaker() const override { return pcSpeaker; }
    bool GetPauseWa() const override { return pauseWa; }

    bool snd1 = true;
    bool vibPhone = false;
    bool autoAns = false;
    bool silent = false;
    bool phnRestrict = false;
    bool phnActWin = false;
    bool olcngPhone = false;
    int32_t prefCodec = 0;
    DialRules dialRules;
    bool anita = false;
    bool pcSpeaker = false;
    bool pauseWa = false;
};
