// The client's own events, each with its id and tags in order.
#include "core/protocol/EventPoster.h"
#include "core/protocol/ObjEventInternal.h"
#include "tests/support/EventDump.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Stores each posted event as its dumpEvent text, so each case compares one string.
class InternalRecordingPoster : public EventPoster {
public:
    void PostEvent(std::unique_ptr<TObjEvent> event) override { posted.push_back(dumpEvent(*event)); }
    std::vector<std::string> posted;
};

TEST(ObjEventInternal, EveryEventAndItsTags)
{
    // A call on the poster and the dump it must produce: the event id, a colon, then its tags in
    // order.
    struct Case {
        std::function<void(TObjEventInternal &)> post;
        const char *expected;
    };
    // Call forward settings always list four entries, TYPE 1 to 4 in that order, whichever
    // arguments are empty.
    const Case cases[] = {
        {[](auto &p) { p.PostMissedCall(); }, "3: "},
        {[](auto &p) { p.PostCallUser(17, 30, "\xC5sa", 2, 1); },
         "37: UID=17 AGE=30 GENDER=1 STATUS=2 USERNAME=\xC5sa"},
        {[](auto &p) { p.PostCallState(4); }, "38: STATE=4"},
        {[](auto &p) { p.PostCallLogCleared(); }, "39: "},
        {[](auto &p) { p.PostPendingRequests(); }, "47: "},
        {[](auto &p) { p.PostBlockListChanged(-1); }, "56: UID=-1"},
        {[](auto &p) { p.PostPhonebookChanged(); }, "59: "},
        {[](auto &p) { p.PostOffline(); }, "60: "},
        {[](auto &p) { p.PostDialNumber("+46 70"); }, "62: NUMBER=+46 70"},
        {[](auto &p) { p.PostTone(kToneHangUp); }, "79: TONE=103"},
        {[](auto &p) { p.PostCallForwardSettings("1", "0701", "", 20, ""); },
         "81: SUCCESS=1 ENTRY={TYPE=1 NUMBER=MQ==} ENTRY={TYPE=2 NUMBER=MDcwMQ==} ENTRY={TYPE=3 NUMBER=} "
         "ENTRY={TYPE=4 NUMBER=}"},
        {[](auto &p) { p.PostCallForwardSettings("", "", "0701234", 20, "9"); },
         "81: SUCCESS=1 ENTRY={TYPE=1 NUMBER=} ENTRY={TYPE=2 NUMBER=} ENTRY={TYPE=3 NUMBER=MDcwMTIzNCoyMA==} "
         "ENTRY={TYPE=4 NUMBER=OQ==}"},
        {[](auto &p) { p.PostVoiceMailCount(2, 5); }, "89: COMMAND=TUVTU0FHRV9DT1VOVA== UNREAD=2 TOTAL=5"},
        {[](auto &p) { p.PostHangUp(); }, "90: "},
        {[](auto &p) { p.PostPhonebookLoaded(); }, "113: "},
        {[](auto &p) { p.PostAlert("17", "Ann is online", kAlertContactOnline); },
         "600: DATA=17 MESSAGE=Ann is online TYPE=1"},
        {[](auto &p) { p.PostNewState(TCommState::csAuthenticated); }, "1000: NEW_STATE=csAuthenticated"},
    };
    // One poster is reused; cleared before each case, so each call must post exactly one event.
    InternalRecordingPoster poster;
    TObjEventInternal internal(poster);
    for (const auto &c : cases) {
        poster.posted.clear();
        c.post(internal);
        ASSERT_EQ(poster.posted.size(), 1u) << c.expected;
        EXPECT_EQ(poster.posted.front(), c.expected);
    }
}

} // namespace
