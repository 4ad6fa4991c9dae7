// Reference-counted presence subscriptions.
#include "core/protocol/ObjSubscription.h"
#include "core/protocol/ObjTransExec.h"
#include "tests/support/FakeTransSender.h"

#include <gtest/gtest.h>

namespace {

// These are the exact texts expected for subscribing to and unsubscribing from user 5. They match
// the forms that SubscribePresence and UnsubscribePresence produce.
const std::string kSubscribe5 = "<TRANS TYPE=\"200\"><UID TYPE=\"202\">5</UID></TRANS>";
const std::string kUnsubscribe5 = "<TRANS TYPE=\"201\"><UID TYPE=\"202\">5</UID></TRANS>";

TEST(ObjSubscription, ServerHearsOfFirstInterestAndLastRelease)
{
    FakeTransSender sender;
    TObjTransExec exec(sender);
    {
        TObjSubscription subscriptions(exec);
        subscriptions.Add(5);
        // Only the first Add sends a subscribe. The second only raises the reference count to 2.
        subscriptions.Add(5);
        EXPECT_EQ(sender.sent, std::vector<std::string>{kSubscribe5});
        EXPECT_EQ(subscriptions.Find(5)->RefCount(), 2);

        sender.sent.clear();
        // Each Release lowers the count. The unsubscribe is sent, and the entry removed, only when
        // the count reaches zero.
        subscriptions.Release(5);
        EXPECT_TRUE(sender.sent.empty());
        subscriptions.Release(5);
        EXPECT_EQ(sender.sent, std::vector<std::string>{kUnsubscribe5});
        EXPECT_EQ(subscriptions.Find(5), nullptr);

        sender.sent.clear();
        // Releasing an id that is no longer held, or was never held, sends nothing and does not
        // fail.
        subscriptions.Release(5); // gone already
        subscriptions.Release(8); // never added
        EXPECT_TRUE(sender.sent.empty());

        subscriptions.Add(5);
        subscriptions.Add(9);
        EXPECT_EQ(subscriptions.GetCount(), 2);
        // Clearing here means the check after the block sees only what destroying the object
        // sends.
        sender.sent.clear();
    }
    // The session's end tells the server nothing.
    EXPECT_TRUE(sender.sent.empty());
}

} // namespace
