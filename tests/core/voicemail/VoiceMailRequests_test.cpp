// Outstanding VOICEMAIL_GET requests are matched to their replies in order.
#include "core/protocol/ObjTransExec.h"
#include "core/text/TextCodec.h"
#include "core/voicemail/VoiceMailRequests.h"
#include "tests/support/FakeTransSender.h"

#include <gtest/gtest.h>

// Fetch sends MARK_AS_READ 0 and MarkRead sends 1, with the id in Base64. Replies are matched
// first in, first out, and TakeReply with nothing outstanding returns empty.
TEST(VoiceMailRequests, RepliesMatchRequestsInOrder)
{
    FakeTransSender sender;
    TObjTransExec trans(sender);
    TVoiceMailRequests requests(trans, "+4670");
    requests.Fetch("m1");
    requests.MarkRead("m1");
    ASSERT_EQ(sender.sent.size(), 2u);
    EXPECT_NE(sender.sent[0].find("<MARK_AS_READ>0</MARK_AS_READ>"), std::string::npos) << sender.sent[0];
    EXPECT_NE(sender.sent[1].find("<MARK_AS_READ>1</MARK_AS_READ>"), std::string::npos) << sender.sent[1];
    EXPECT_NE(sender.sent[1].find(StrToBase64("m1")), std::string::npos);

    auto first = requests.TakeReply();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->kind, TVoiceMailRequests::Kind::Fetch);
    auto second = requests.TakeReply();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->kind, TVoiceMailRequests::Kind::MarkRead);
    EXPECT_FALSE(requests.TakeReply()); // an unasked reply starts nothing

    // kMaxOutstanding + 1 requests keep only kMaxOutstanding. The oldest, x0, is dropped, so the
    // next reply is matched to x1.
    for (size_t i = 0; i < TVoiceMailRequests::kMaxOutstanding + 1; ++i)
        requests.MarkRead("x" + std::to_string(i));
    EXPECT_EQ(requests.Outstanding(), TVoiceMailRequests::kMaxOutstanding);
    EXPECT_EQ(requests.TakeReply()->messageId, "x1");
}
