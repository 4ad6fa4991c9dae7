// The handset handlers: their code tables, and the fake plug-ins built beside the tests.
#include "voice/handsets/DoroHandler.h"
#include "voice/handsets/USBPhoneHandler.h"
#include "voice/handsets/YLUHandler.h"

#include "tests/support/ManualScheduler.h"
#include "tests/support/ProgramFolder.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

// The folder of the good fake plug-ins (read once the test main has entered the program folder).
std::string handsetGood() { return AbsoluteTestPath(ZELVO_TEST_HANDSET_DIR) + "/good"; }

// The test hooks of a fake plug-in that a handler has loaded.
template <typename F>
F HandsetFakeHook(const std::string &dir, const char *file, const char *name)
{
    // RTLD_NOLOAD only finds a library that is already loaded, so a null result means the handler
    // has not loaded it or has already unloaded it.
    void *handle = ::dlopen((dir + "/" + file).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return nullptr;
    // dlclose only drops the reference that this dlopen took, so fn stays usable while the handler
    // keeps the library loaded.
    auto *fn = reinterpret_cast<F>(::dlsym(handle, name));
    ::dlclose(handle);
    return fn;
}

struct YlControl {
    uint32_t code;
    std::string bytes;
    // The defaulted equality compares code and bytes, so EXPECT_EQ works on whole control lists.
    bool operator==(const YlControl &) const = default;
};

// Reads back the controls that the fake plug-in recorded; if the library is not loaded, count is
// null and the list is empty.
std::vector<YlControl> YlControls()
{
    auto count = HandsetFakeHook<size_t (*)()>(handsetGood(), "handset_ylu.so", "FakeYl_Count");
    auto entry =
        HandsetFakeHook<uint32_t (*)(size_t, char *, size_t *)>(handsetGood(), "handset_ylu.so", "FakeYl_Entry");
    std::vector<YlControl> out;
    for (size_t i = 0; count && i < count(); ++i) {
        char bytes[512];
        // size goes in as the buffer's capacity and comes back as the length of that entry's
        // bytes.
        size_t size = sizeof bytes;
        const uint32_t code = entry(i, bytes, &size);
        out.push_back({code, std::string(bytes, size)});
    }
    return out;
}

TEST(YLUHandler, NoticeTable)
{
    ManualScheduler scheduler;
    // With a folder that holds no plug-in, HandleNotice is driven directly to test only the
    // mapping table.
    TYLUHandler handler(scheduler, "/nonexistent");
    std::vector<std::string> events;
    handler.OnDigit = [&](uint16_t d) { events.push_back("digit " + std::to_string(d)); };
    handler.OnYes = [&] { events.push_back("yes"); };
    handler.OnNo = [&] { events.push_back("no"); };
    handler.OnMessage = [&](const std::string &t) { events.push_back("message " + t); };
    handler.OnNumChange = [&](const std::string &t) { events.push_back("number " + t); };
    struct Case {
        int mode;
        int32_t w;
        intptr_t l;
        const char *text;
        std::vector<std::string> events;
    } cases[] = {
        {1, 11, 128, "", {"digit 0"}},
        {1, 11, 137, "", {"digit 9"}},
        {1, 11, 20, "", {"digit 10"}},
        {1, 11, 139, "", {"digit 11"}},
        {1, 11, 140, "", {"digit 12"}},
        {1, 11, 141, "", {"digit 60"}},
        {1, 11, 142, "", {"digit 50"}},
        {1, 11, 138, "", {}},
        {1, 11, 145, "", {"yes"}},
        {2, 11, 145, "", {"yes"}},
        {4, 11, 145, "", {}},
        {16, 11, 145, "", {}},
        {2, 12, 0, "", {"yes"}},
        {1, 12, 0, "", {}},
        {16, 13, 0, "", {"no"}},
        {1, 1, 0, "Hello", {"message Hello"}},
        {1, 10, 0, "555", {"message 555", "number 555"}},
        {1, 99, 0, "", {}},
    };
    for (const auto &c : cases) {
        events.clear();
        // Modes 1 and 16 come from the idle and talk setters. Modes 2 and 4 come from idle
        // followed by an incoming or outgoing call, and the assert checks that each setup reached
        // its mode.
        c.mode == 1 ? handler.SetIdleMode() : c.mode == 16 ? handler.SetTalkMode() : (void)0;
        if (c.mode == 2 || c.mode == 4) {
            handler.SetIdleMode();
            c.mode == 2 ? handler.ShowIncomingCall("x") : handler.ShowOutgoingCall("x");
        }
        // DisplayMode is static, so the mode is read off the class and not the instance.
        ASSERT_EQ(TYLUHandler::DisplayMode(), c.mode);
        handler.HandleNotice(c.w, c.l, c.text);
        EXPECT_EQ(events, c.events) << c.w << "/" << c.l << " in mode " << c.mode;
    }
    // The number from the w = 10 notice stays as NumberText after the table.
    EXPECT_EQ(handler.NumberText(), "555");
    EXPECT_TRUE(handler.Active());
}

TEST(YLUHandler, ControlsAndNoticesThroughThePlugin)
{
    ManualScheduler scheduler;
    {
        // The handler's folder is the good one, so the fake plug-in gets loaded and records every
        // control it is sent.
        TYLUHandler handler(scheduler, handsetGood());
        ASSERT_TRUE(handler.IsLoaded());
        auto clear = HandsetFakeHook<void (*)()>(handsetGood(), "handset_ylu.so", "FakeYl_Clear");
        auto fire =
            HandsetFakeHook<void (*)(int32_t, intptr_t, const char *)>(handsetGood(), "handset_ylu.so", "FakeYl_Fire");
        ASSERT_TRUE(clear && fire);
        clear();
        std::vector<std::string> messages;
        handler.OnMessage = [&](const std::string &t) { messages.push_back(t); };
        handler.Open();
        handler.SetIdleMode();
        handler.ShowIncomingCall("Anna 555");
        handler.SetRing(true);
        handler.SetTalkMode();
        handler.ShowIncomingCall("ignored while talking");
        handler.ResetToIdle();
        // Six calls after Open give seven entries. No second 4099 appears, so a call text shown
        // while talking sends no display control.
        const std::vector<YlControl> expected = {{0, ""},    {4097, ""}, {4099, "Anna 555"}, {4104, "\x01"},
                                                 {4102, ""}, {4097, ""}, {4097, ""}};
        EXPECT_EQ(YlControls(), expected);

        // From the plug-in's thread: nothing before the main thread runs, the copied text after.
        fire(1, 0, "Opened");
        // The plug-in's notice is only posted, and nothing changes until the main thread runs the
        // scheduler.
        EXPECT_FALSE(handler.Active());
        EXPECT_EQ(scheduler.runPosted(), 1);
        EXPECT_TRUE(handler.Active());
        EXPECT_EQ(messages, std::vector<std::string>{"Opened"});
        const std::string longText(1000, 'n');
        fire(10, 0, longText.c_str());
        scheduler.runPosted();
        // A text of 1000 characters is cut to kHandsetMaxText, so the posted copy is bounded.
        EXPECT_EQ(handler.NumberText(), std::string(kHandsetMaxText, 'n'));

        // Error 183 closes nothing; another error sends the close.
        clear();
        handler.HandleNotice(-1, 183, "");
        // Notice error 183 sends no control at all.
        EXPECT_TRUE(YlControls().empty());
        handler.HandleNotice(-1, 5, "");
        // Any other error sends the 0xFFFF close control, reports OTHER ERROR and leaves the
        // handler inactive.
        EXPECT_EQ(YlControls(), (std::vector<YlControl>{{0xFFFF, ""}}));
        EXPECT_EQ(messages.back(), "OTHER ERROR");
        EXPECT_FALSE(handler.Active());
        handler.Open();
        // The handler is destroyed at the end of the block while this notice is still posted, so
        // running it afterwards must not reach the handler.
        fire(13, 0, nullptr); // posted, but the handler is gone before it runs
    }
    // The posted task still runs once after the handler is gone.
    EXPECT_EQ(scheduler.runPosted(), 1);
}

TEST(DoroHandler, NoticeTable)
{
    ManualScheduler scheduler;
    TDoroHandler handler(scheduler, "/nonexistent");
    // A folder without the library leaves the state at kNotLoaded, and Open cannot make the
    // handler active.
    EXPECT_EQ(handler.LibraryState(), TDoroHandler::kNotLoaded);
    handler.Open();
    EXPECT_FALSE(handler.Active());
    std::vector<std::string> events;
    handler.OnDigit = [&](uint16_t d) { events.push_back(std::to_string(d)); };
    handler.OnYes = [&] { events.push_back("yes"); };
    handler.OnNo = [&] { events.push_back("no"); };
    for (int w = 0; w <= 18; ++w)
        handler.HandleNotice(TDoroHandler::kNoticeKey, w);
    handler.HandleNotice(TDoroHandler::kNoticeOther, 3);
    const std::vector<std::string> expected = {"0", "1",  "2",  "3",  "4",  "5",  "6",   "7", "8",
                                               "9", "10", "11", "12", "13", "no", "yes", "14"};
    EXPECT_EQ(events, expected);
}

TEST(DoroHandler, PluginsOpenFailAndUnloadLater)
{
    struct Case {
        const char *folder;
        bool active;
        int state;
    } cases[] = {{"good", true, TDoroHandler::kOpened},
                 {"noopen", false, TDoroHandler::kNotLoaded},
                 {"openfails", false, TDoroHandler::kLoaded},
                 {"missing", false, TDoroHandler::kNotLoaded}};
    for (const auto &c : cases) {
        ManualScheduler scheduler;
        const std::string dir = AbsoluteTestPath(ZELVO_TEST_HANDSET_DIR) + "/" + c.folder;
        {
            TDoroHandler handler(scheduler, dir);
            handler.Open();
            EXPECT_EQ(handler.Active(), c.active) << c.folder;
            EXPECT_EQ(handler.LibraryState(), c.state) << c.folder;
            // Inactive cases leave the inner block at once, which still runs the handler's
            // destructor.
            if (!c.active)
                continue;
            auto fire = HandsetFakeHook<void (*)(int32_t, int32_t)>(dir, "handset_k10xx.so", "FakeHid_Fire");
            std::vector<int> digits;
            handler.OnDigit = [&](uint16_t d) { digits.push_back(d); };
            fire(TDoroHandler::kNoticeKey, 17);
            // The key notice comes from the plug-in's thread and only reaches OnDigit once the
            // scheduler runs.
            EXPECT_TRUE(digits.empty());
            scheduler.runPosted();
            EXPECT_EQ(digits, std::vector<int>{14});
        }
        if (c.active) {
            auto closes = HandsetFakeHook<int (*)()>(dir, "handset_k10xx.so", "FakeHid_Closes");
            // After the handler is destroyed, CloseHid has run once, but the library stays loaded
            // until the unload delay passes.
            ASSERT_NE(closes, nullptr) << "the library stays loaded until the delay is over";
            EXPECT_EQ(closes(), 1);
            scheduler.advance(TDoroHandler::kUnloadDelayMs);
            scheduler.runPosted();
            // Once the delay has passed and its task has run, the NOLOAD lookup fails, which shows
            // that the library was unloaded.
            EXPECT_EQ(HandsetFakeHook<int (*)()>(dir, "handset_k10xx.so", "FakeHid_Closes"), nullptr);
        }
    }
}

TEST(USBPhoneHandler, ThePluginsFirstDeviceRingsAndSendsKeys)
{
    ManualScheduler scheduler;
    std::vector<std::string> texts;
    {
        TUSBPhoneHandler handler(scheduler, handsetGood());
        ASSERT_TRUE(handler.Active());
        handler.SetRinger(true);
        handler.SetRinger(false);
        auto states = HandsetFakeHook<size_t (*)(int *, size_t)>(handsetGood(), "handset_usbphone.so", "FakeUsb_States");
        int got[8];
        // Ringer on and then off record two states, each coded as state * 10 + action.
        ASSERT_EQ(states(got, 8), 2u);
        EXPECT_EQ(got[0], 80); // state 8, action 0: ringer on
        EXPECT_EQ(got[1], 81);
        handler.OnDtmfText = [&](TUSBPhoneHandler &, const std::string &t) { texts.push_back(t); };
        // The DTMF notice from the plug-in is posted and only reaches OnDtmfText after runPosted.
        HandsetFakeHook<void (*)(int32_t)>(handsetGood(), "handset_usbphone.so", "FakeUsb_FireDtmf")(527);
        EXPECT_TRUE(texts.empty());
        scheduler.runPosted();
        EXPECT_EQ(texts, std::vector<std::string>{"#"});
    }
}

TEST(USBPhoneHandler, InactiveWithoutPluginAndEventTables)
{
    ManualScheduler scheduler;
    // With no plug-in the handler is inactive, but Ringer still keeps the value last set.
    TUSBPhoneHandler handler(scheduler, AbsoluteTestPath(ZELVO_TEST_HANDSET_DIR) + "/noopen"); // no plug-in there
    EXPECT_FALSE(handler.Active());
    handler.SetRinger(true);
    EXPECT_TRUE(handler.Ringer());

    std::vector<std::string> events;
    handler.OnDtmfText = [&](TUSBPhoneHandler &, const std::string &t) { events.push_back("dtmf " + t); };
    handler.OnHook = [&](TUSBPhoneHandler &, bool on) { events.push_back(on ? "down" : "up"); };
    handler.OnCallKey = [&](TUSBPhoneHandler &, int key) { events.push_back("key " + std::to_string(key)); };
    handler.PhoneDTMF(512, 0);
    handler.PhoneDTMF(521, 0);
    handler.PhoneDTMF(522, 0);
    handler.PhoneDTMF(526, 0);
    handler.PhoneDTMF(527, 0);
    handler.PhoneDTMF(513, 1);
    handler.PhoneHook(256);
    handler.PhoneHook(257);
    handler.PhoneFunc(776, 0);
    handler.PhoneFunc(774, 0);
    handler.PhoneFunc(775, 0);
    handler.PhoneFunc(776, 1);
    // Six DTMF calls give five texts, so the call with a second argument of 1 adds none. The four
    // function calls give only key 776 and one up event.
    const std::vector<std::string> expected = {"dtmf 0", "dtmf 9", "dtmf ",   "dtmf *", "dtmf #",
                                               "down",   "up",     "key 776", "up"};
    EXPECT_EQ(events, expected);
}

} // namespace
