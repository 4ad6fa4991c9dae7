// Login messages: the request and the reply taken in.
#include "core/session/ObjLoginMess.h"

#include "core/protocol/ObjEvent.h"
#include "core/protocol/ObjEventQue.h"
#include "core/protocol/ObjTransExec.h"
#include "core/protocol/TransParser.h"
#include "tests/support/FakeTransSender.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using Message = TObjLoginMess::Message;
using Messages = std::vector<Message>;

TEST(ObjLoginMess, AsksOnceAndTakesInTheReply)
{
    TObjEventQue queue;
    FakeTransSender sender;
    TObjTransExec trans(sender);
    TTransParser parser;
    parser.SetOnEvent([&](std::unique_ptr<TObjEvent> event) { queue.Post(std::move(event)); });

    auto messages = std::make_unique<TObjLoginMess>(queue, trans);
    EXPECT_EQ(sender.takeOne(), "<TRANS TYPE=\"26\"></TRANS>");
    EXPECT_EQ(queue.GetCount(), 1);

    parser.Parse("<TRANS TYPE=\"-26\"><MESSAGE ID=\"7\" TYPE=\"2\">Welcome</MESSAGE><NOTE A=\"1\"/>"
                 "<MESSAGE/><MESSAGE URL=\"http://x/?a=b\"><MESSAGE ID=\"9\"/></MESSAGE></TRANS>");
    EXPECT_EQ(messages->GetMessages(),
              (Messages{Message{{"ID", "7"}, {"TYPE", "2"}}, Message{}, Message{{"URL", "http://x/?a=b"}}}));

    // Other events leave the last reply as it was; the client never answers.
    parser.Parse("<TRANS TYPE=\"-520\"><MESSAGE ID=\"1\"/></TRANS>");
    EXPECT_EQ(messages->GetMessages().size(), 3u);
    EXPECT_TRUE(sender.sent.empty());

    // A later reply replaces the earlier one.
    parser.Parse("<TRANS TYPE=\"-26\"></TRANS>");
    EXPECT_TRUE(messages->GetMessages().empty());

    messages.reset();
    EXPECT_EQ(queue.GetCount(), 0);
}

} // namespace
