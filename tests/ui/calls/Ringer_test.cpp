// The ringer on a hand-driven clock: the 4 s cadence, the 1 s burst with its shake and
// PC-speaker buzz, the sounds and their settings, and that stopping silences the player.
#include "ui/calls/Ringer.h"

#include "tests/support/FakeCallSettings.h"
#include "tests/support/ManualScheduler.h"
#include "voice/handsets/USBPhoneHandler.h"
#include "tests/support/ProgramFolder.h"

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

// The hardware as a log: sounds played, stops of the player, shake steps, buzzes and
// media-player pauses, each with the clock's time.
class RingerLog : public RingerParts {
public:
    explicit RingerLog(ManualScheduler &scheduler) : m_scheduler(scheduler) {}
    void PlaySound(SoundEvent sound) override
    {
        sounds.push_back(sound);
        soundTimes.push_back(m_scheduler.now());
        playing = true;
    }
    void StopSound() override { playing = false; }
    TUSBPhoneHandler *ActiveUsbPhone() override { return usb; }
    TYLUHandler *ActiveYlu() override { return nullptr; }
    void SpeakerBuzz() override { buzzTimes.push_back(m_scheduler.now()); }
    void PauseMediaPlayer(bool pause) override { pauses.push_back(pause); }
    void Shake(int step) override { shakes.push_back(step); }
    void reset()
    {
        sounds.clear();
        soundTimes.clear();
        buzzTimes.clear();
        shakes.clear();
        pauses.clear();
        playing = false;
    }

    std::vector<SoundEvent> sounds;
    std::vector<int64_t> soundTimes, buzzTimes;
    std::vector<int> shakes;
    std::vector<bool> pauses;
    bool playing = false;
    TUSBPhoneHandler *usb = nullptr;

private:
    ManualScheduler &m_scheduler;
};

class RingerTest : public ::testing::Test {
protected:
    ManualScheduler scheduler;
    FakeCallSettings settings;
    RingerLog parts{scheduler};
    TRinger ringer{scheduler, settings, parts};
};

TEST_F(RingerTest, IncomingCallRingsAtOnceAndEveryFourSeconds)
{
    ringer.StartRinging(RingKind::Incoming, {});
    scheduler.advance(12000);
    EXPECT_EQ(parts.soundTimes, (std::vector<int64_t>{0, 4000, 8000, 12000}));
    EXPECT_EQ(parts.sounds, std::vector<SoundEvent>(4, SoundEvent::PhoneIn));
    EXPECT_EQ(ringer.RingTicks(), 4);
}

TEST_F(RingerTest, RingBackPlaysWhateverTheRingSoundSettingSays)
{
    settings.snd1 = false;
    ringer.StartRinging(RingKind::RingBack, {});
    scheduler.advance(4000);
    EXPECT_EQ(parts.sounds, std::vector<SoundEvent>(2, SoundEvent::PhoneOut));
    // No burst for a ring-back: no buzz, no shake.
    settings.pcSpeaker = true;
    scheduler.advance(4000);
    EXPECT_TRUE(parts.buzzTimes.empty());
    EXPECT_TRUE(parts.shakes.empty());
}

// Each setting alone: which of sound, shake and buzz a ring has.
TEST_F(RingerTest, TheBurstFollowsTheSettings)
{
    struct Case {
        bool snd1, vibPhone, autoAns, pcSpeaker;
        bool sound, shake, buzz;
    };
    const Case cases[] = {
        {true, false, false, false, true, false, false}, {false, false, false, false, false, false, false},
        {false, true, false, false, false, true, false}, {false, true, true, false, false, false, false},
        {false, false, false, true, false, false, true}, {true, true, false, true, true, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.snd1 << c.vibPhone << c.autoAns << c.pcSpeaker);
        parts.reset();
        settings.snd1 = c.snd1;
        settings.vibPhone = c.vibPhone;
        settings.autoAns = c.autoAns;
        settings.pcSpeaker = c.pcSpeaker;
        const int64_t start = scheduler.now();
        ringer.StartRinging(RingKind::Incoming, {});
        scheduler.advance(3999);
        EXPECT_EQ(!parts.sounds.empty(), c.sound);
        EXPECT_EQ(!parts.shakes.empty(), c.shake);
        // The shake lasts the burst and leaves the window where it was.
        if (c.shake) {
            EXPECT_GE(parts.shakes.size(), 40u);
            EXPECT_LE(parts.shakes.size(), 51u);
            EXPECT_EQ(std::accumulate(parts.shakes.begin(), parts.shakes.end(), 0), 0);
        }
        if (c.buzz)
            EXPECT_EQ(parts.buzzTimes, std::vector<int64_t>{start + 1000});
        else
            EXPECT_TRUE(parts.buzzTimes.empty());
        ringer.StopRinging();
    }
}

TEST_F(RingerTest, StoppingSilencesThePlayerAtOnceAndEndsTheCadence)
{
    settings.vibPhone = true;
    ringer.StartRinging(RingKind::Incoming, {});
    scheduler.advance(100);
    ASSERT_TRUE(parts.playing);
    ringer.StopRinging();
    EXPECT_FALSE(parts.playing);
    EXPECT_FALSE(ringer.Ringing());
    // The window is back in its place although the burst was cut short.
    EXPECT_EQ(std::accumulate(parts.shakes.begin(), parts.shakes.end(), 0), 0);
    const size_t sounds = parts.sounds.size();
    scheduler.advance(10000);
    EXPECT_EQ(parts.sounds.size(), sounds);
}

// The COM handset's ringer sounds for each burst and is off again when the burst ends
// or the ringing stops within one.
TEST_F(RingerTest, TheComHandsetRingsForTheBurstOnly)
{
    const std::string dir = AbsoluteTestPath(ZELVO_TEST_HANDSET_DIR) + "/good";
    TUSBPhoneHandler usb(scheduler, dir);
    ASSERT_TRUE(usb.Active());
    parts.usb = &usb;
    void *library = ::dlopen((dir + "/handset_usbphone.so").c_str(), RTLD_NOW);
    ASSERT_NE(library, nullptr);
    auto fakeStates = reinterpret_cast<size_t (*)(int *, size_t)>(::dlsym(library, "FakeUsb_States"));
    ASSERT_NE(fakeStates, nullptr);
    std::vector<int> all(4096);
    const size_t before = fakeStates(all.data(), all.size());
    const auto states = [&] {
        const size_t n = fakeStates(all.data(), all.size());
        return std::vector<int>(all.begin() + static_cast<std::ptrdiff_t>(before),
                                all.begin() + static_cast<std::ptrdiff_t>(n));
    };
    // State 8 with action 0 switches the ringer on, with action 1 off.
    ringer.StartRinging(RingKind::Incoming, {});
    scheduler.advance(999);
    EXPECT_EQ(states(), std::vector<int>{80});
    scheduler.advance(1);
    EXPECT_EQ(states(), (std::vector<int>{80, 81}));
    scheduler.advance(3500);
    ringer.StopRinging();
    EXPECT_EQ(states(), (std::vector<int>{80, 81, 80, 81}));
    scheduler.advance(8000);
    EXPECT_EQ(states().size(), 4u);
    parts.usb = nullptr;
    ::dlclose(library);
}

TEST_F(RingerTest, TonesKeysAndTheMediaPlayerPause)
{
    ringer.Play(CallTone::Busy);
    ringer.Play(CallTone::HangUp);
    for (int key : {0, 5, 9, 100, 101, 10, 102})
        ringer.PlayKey(key);
    EXPECT_EQ(parts.sounds, (std::vector<SoundEvent>{SoundEvent::PhoneBusy, SoundEvent::PhoneHang, SoundEvent::Key0,
                                                     KeySound(5), SoundEvent::Key9, SoundEvent::KeyStar,
                                                     SoundEvent::KeyHash}));
    EXPECT_EQ(static_cast<int>(KeySound(5)), 13);

    ringer.PauseMedia(true);
    ringer.PauseMedia(false);
    EXPECT_TRUE(parts.pauses.empty());
    settings.pauseWa = true;
    ringer.PauseMedia(true);
    ringer.PauseMedia(false);
    EXPECT_EQ(parts.pauses, (std::vector<bool>{true, false}));
    // Switched off during the call: what was paused resumes all the same, once.
    ringer.PauseMedia(true);
    settings.pauseWa = false;
    ringer.PauseMedia(false);
    ringer.PauseMedia(false);
    EXPECT_EQ(parts.pauses, (std::vector<bool>{true, false, true, false}));
}

} // namespace
