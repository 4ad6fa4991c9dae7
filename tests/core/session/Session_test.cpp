#include "core/session/Session.h"

#include "core/brand/LangMod.h"
#include "core/protocol/EventRouter.h"
#include "core/protocol/ObjEvent.h"
#include "core/protocol/ObjEventQue.h"
#include "core/protocol/ObjTransExec.h"
#include "core/protocol/TransParser.h"
#include "core/session/ObjAccount.h"
#include "core/session/ObjLoginMess.h"
#include "core/session/ObjServerBlob.h"
#include "core/session/OwnPresence.h"
#include "core/text/TextCodec.h"
#include "tests/support/FakeTransSender.h"
#include "tests/support/ManualScheduler.h"

#include <gtest/gtest.h>

#include <algorithm>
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
    EventRouter events{queue, "SESSION"};
    bool voiceMailActive = false;

    std::unique_ptr<TSession> makeSession()
    {
        return std::make_unique<TSession>(lang, scheduler, queue, trans, events, [this] { return voiceMailActive; });
    }
    // Whether a request of the TYPE went out since the last look.
    bool sent(const std::string &type)
    {
        const bool found = std::any_of(sender.sent.begin(), sender.sent.end(), [&](const std::string &line) {
            return line.rfind("<TRANS TYPE=\"" + type + "\">", 0) == 0;
        });
        return found;
    }
};

TEST_F(Session, MakesItsModelsInOrderAndTheyGoWithIt)
{
    auto session = makeSession();
    // The login messages ask first, then the server-stored settings.
    EXPECT_EQ(sender.sent, (std::vector<std::string>{"<TRANS TYPE=\"26\"></TRANS>", "<TRANS TYPE=\"520\"></TRANS>"}));
    EXPECT_EQ(session->Account().GetState(), -1);

    // The models listen on the hub's queue.
    parser.Parse("<TRANS TYPE=\"-26\"><MESSAGE ID=\"7\"/></TRANS>");
    parser.Parse("<TRANS TYPE=\"-520\"><SUCCESS>1</SUCCESS><DATA>" + StrToBase64("CFORW=" + StrToBase64("x"))
                 + "</DATA></TRANS>");
    EXPECT_EQ(session->LoginMess().GetMessages().size(), 1u);
    EXPECT_EQ(session->ServerBlob().ReadCForw(), "x");
    EXPECT_EQ(queue.GetCount(), 3); // and the session's router

    // Freed, nothing of it stays on the queue, and the next login starts afresh.
    session.reset();
    EXPECT_EQ(queue.GetCount(), 1);
    sender.sent.clear();
    session = makeSession();
    EXPECT_EQ(sender.sent.size(), 2u);
    EXPECT_TRUE(session->LoginMess().GetMessages().empty());
    EXPECT_TRUE(session->ServerBlob().ReadCForw().empty());
}

TEST_F(Session, TheAccountAndTheOwnPresenceTakeTheirEventsFromTheRouter)
{
    auto session = makeSession();
    TObjAccount &account = session->Account();
    std::vector<bool> replies;
    account.OnReplied = [&](bool info) { replies.push_back(info); };
    sender.sent.clear();

    // An active account takes its number and asks for its forwarding; the unread count
    // only with voice mail on.
    const std::string reply = "<TRANS TYPE=\"-257\"><SUCCESS>1</SUCCESS><BALANCE>12.5</BALANCE><CURRENCY>978"
                              "</CURRENCY><STATE>100</STATE><NUMBER>"
                              + StrToBase64("4680001,4680002") + "</NUMBER></TRANS>";
    parser.Parse(reply);
    EXPECT_DOUBLE_EQ(account.GetBalance(), 12.5);
    EXPECT_EQ(account.GetNumber(), "4680001");
    EXPECT_TRUE(sent("270"));
    EXPECT_FALSE(sent("122"));
    voiceMailActive = true;
    sender.sent.clear();
    parser.Parse(reply);
    EXPECT_TRUE(sent("270") && sent("122"));

    // The forwarding, TYPE 3 with its delay; a reply that failed changes nothing.
    parser.Parse("<TRANS TYPE=\"-270\"><SUCCESS>1</SUCCESS><ENTRY><TYPE>3</TYPE><NUMBER>" + StrToBase64("5550*20")
                 + "</NUMBER></ENTRY></TRANS>");
    parser.Parse("<TRANS TYPE=\"-270\"><SUCCESS>0</SUCCESS><ENTRY><TYPE>3</TYPE><NUMBER>" + StrToBase64("1")
                 + "</NUMBER></ENTRY></TRANS>");
    EXPECT_EQ(account.GetForwardIfUnavailable(), "5550");
    EXPECT_EQ(account.GetForwardDelay(), 20);
    EXPECT_EQ(replies, (std::vector<bool>{true, true, false}));

    // The status the client asks itself to set goes to the server; no presence value, nothing.
    sender.sent.clear();
    for (const char *status : {"9", "3"}) {
        auto own = std::make_unique<TObjEvent>(210);
        own->AddTag("STATUS", status);
        queue.Post(std::move(own));
    }
    EXPECT_EQ(sender.sent.size(), 1u);
    EXPECT_TRUE(sent("6"));
}

} // namespace
