#include "core/session/Session.h"

#include "core/brand/LangMod.h"
#include "core/protocol/ObjEvent.h"
#include "core/protocol/ObjEventQue.h"
#include "core/protocol/ObjTransExec.h"
#include "core/protocol/TransParser.h"
#include "core/session/ObjAccount.h"
#include "core/session/ObjLoginMess.h"
#include "core/session/ObjServerBlob.h"
#include "core/text/TextCodec.h"
#include "tests/support/FakeTransSender.h"
#include "tests/support/ManualScheduler.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Sessions on one queue, as the hub keeps it across logins; server lines reach the
// queue through the TRANS parser.
class Session : public ::testing::Test {
protected:
    void SetUp() override
    {
        parser.SetOnEvent([this](std::unique_ptr<TObjEvent> event) { queue.Post(std::move(event)); });
    }

    TLangMod lang;
    ManualScheduler scheduler;
    TObjEventQue queue;
    FakeTransSender sender;
    TObjTransExec trans{sender};
    TTransParser parser;
};

TEST_F(Session, MakesItsModelsInOrderAndTheyGoWithIt)
{
    auto session = std::make_unique<TSession>(lang, scheduler, queue, trans);
    // The login messages ask first, then the server-stored settings.
    EXPECT_EQ(sender.sent, (std::vector<std::string>{"<TRANS TYPE=\"26\"></TRANS>", "<TRANS TYPE=\"520\"></TRANS>"}));
    EXPECT_EQ(session->Account().GetState(), -1);

    // The models listen on the hub's queue.
    parser.Parse("<TRANS TYPE=\"-26\"><MESSAGE ID=\"7\"/></TRANS>");
    parser.Parse("<TRANS TYPE=\"-520\"><SUCCESS>1</SUCCESS><DATA>" + StrToBase64("CFORW=" + StrToBase64("x"))
                 + "</DATA></TRANS>");
    EXPECT_EQ(session->LoginMess().GetMessages().size(), 1u);
    EXPECT_EQ(session->ServerBlob().ReadCForw(), "x");
    EXPECT_EQ(queue.GetCount(), 2);

    // Freed, nothing of it stays on the queue, and the next login starts afresh.
    session.reset();
    EXPECT_EQ(queue.GetCount(), 0);
    sender.sent.clear();
    session = std::make_unique<TSession>(lang, scheduler, queue, trans);
    EXPECT_EQ(sender.sent.size(), 2u);
    EXPECT_TRUE(session->LoginMess().GetMessages().empty());
    EXPECT_TRUE(session->ServerBlob().ReadCForw().empty());
}

} // namespace
