// Stored offline messages and the routing of client-to-client messages, on a real event
// queue fed with server lines.
#include "contacts/chat/ClientTransferSink.h"
#include "contacts/chat/ObjInterClient.h"
#include "contacts/chat/ObjStoredIM.h"
#include "core/protocol/ObjEventTag.h"
#include "core/text/TextCodec.h"
#include "tests/contacts/list/ContactsFixture.h"

#include <memory>

namespace {

// Fixture that turns every event posted on the context's queue into one text line in seen, so each
// test compares what the router or the stored-message reader posted against plain strings.
class ClientRouting : public ContactsFixture {
public:
    ClientRouting()
    {
        auto *tap = new TObjEventListener("ROUTING_TAP");
        tap->SetOnEvent([this](const TObjEvent &event) {
            // Client-message and stored-message events are skipped, so only the events derived
            // from them are recorded and each expected vector stays short.
            if (event.Id() == EventId::kClientMessage || event.Id() == EventId::kStoredMessages)
                return;
            // The id, a colon, then " name=value" for each tag in the order the event holds them;
            // a missing field shows as "name=" with nothing after it.
            std::string text = std::to_string(event.Id()) + ":";
            for (const TObjEventTag *tag : event.Tags())
                text += " " + std::string(tag->Name()) + "=" + std::string(tag->Value());
            // Chat-message events are recorded as their whole XML instead of their tags, because
            // the stored-message test checks the rebuilt TRANS line itself.
            if (event.Id() == EventId::kChatMessage)
                text = std::to_string(event.Id()) + " " + event.GetXml();
            seen.push_back(text);
            // Runs after the line is recorded, so a test can act in the middle of a delivery, as
            // the logging-off case does by destroying the reader.
            if (onSeen)
                onSeen();
        });
        queue.Add(tap);
    }
    // Recorded lines in posting order; tests clear it before each server line so a comparison
    // covers only that line.
    std::vector<std::string> seen;
    std::function<void()> onSeen;
};

TEST_F(ClientRouting, ItypeTable)
{
    // The router posts nothing itself here; it only has to stay alive so the server lines below
    // reach it.
    TObjInterClient router(context);
    struct Case {
        const char *fields;
        const char *expected; // empty: nothing posted
    } cases[] = {
        {"<ITYPE>3</ITYPE><UID>7</UID><SESSION>czE=</SESSION><LOCAL_IP>MTAuMC4wLjE=</LOCAL_IP>"
         "<GLOBAL_IP>MS4yLjMuNA==</GLOBAL_IP><PORT>4000</PORT>",
         "5001: SESSION=s1 LOCAL_IP=10.0.0.1 GLOBAL_IP=1.2.3.4 PORT=4000"},
        {"<ITYPE>4</ITYPE><SESSION>czE=</SESSION>", "5002: SESSION=s1"},
        {"<ITYPE>5</ITYPE>", "5003: SESSION="},
        {"<ITYPE>6</ITYPE><UID>7</UID><ADDED_BY>7</ADDED_BY><CHANNEL>c9</CHANNEL><ADDED_USER>8</ADDED_USER><AGE>30</AGE>"
         "<GENDER>1</GENDER><STATUS>2</STATUS><USERNAME>w6Q=</USERNAME><REQANS>1</REQANS>",
         "145: CHANNEL=c9 ADDED_BY=7 ADDED_USER=8 AGE=30 GENDER=1 STATUS=2 USERNAME=\xE4 REQANS=1 UID=7"},
        {"<ITYPE>7</ITYPE><UID>7</UID><CHANNEL>c9</CHANNEL>", "147: UID=7 CHANNEL=c9"},
        {"<ITYPE>8</ITYPE><UID>7</UID><CHANNEL>c9</CHANNEL><USER_LEFT>7</USER_LEFT>",
         "146: CHANNEL=c9 USER_LEFT=7 UID=7"},
        {"<ITYPE>9</ITYPE><UID>7</UID><CHANNEL>c9</CHANNEL><SET_BY>7</SET_BY><TOPIC>dG9waWM=</TOPIC>",
         "148: CHANNEL=c9 SET_BY=7 TOPIC=topic REQANS=-1 UID=7"},
        {"<ITYPE>2</ITYPE><UID>7</UID>", ""},
        {"<ITYPE>10</ITYPE><UID>7</UID>", ""},
        {"<ITYPE>11</ITYPE>", ""},
        {"<UID>7</UID>", ""},
    };
    // Each case is wrapped in a type-150 TRANS; seen is cleared first so a leftover event from an
    // earlier case can't match.
    for (const Case &c : cases) {
        seen.clear();
        serverLine(std::string("<TRANS TYPE=\"150\">") + c.fields + "</TRANS>");
        // An empty expected string means the line must post nothing at all, not even an empty
        // event.
        if (*c.expected) {
            EXPECT_EQ(seen, std::vector<std::string>{c.expected}) << c.fields;
        } else {
            EXPECT_TRUE(seen.empty()) << c.fields;
        }
    }
    // Across the whole table only two lines leave a debug entry; the other empty-result cases pass
    // without a trace.
    EXPECT_EQ(debug.size(), 2u);

    // A name and a topic come as the UTF-8 of the sender's code-page bytes and go on as
    // those bytes; an older client's bytes that are no UTF-8 go on as they came.
    const struct {
        // Strings rather than literals, since these fields are built at run time from encoded
        // text.
        std::string fields;
        std::string expected;
    } texts[] = {
        {"<ITYPE>9</ITYPE><UID>7</UID><CHANNEL>c9</CHANNEL><SET_BY>7</SET_BY><TOPIC>"
             + StrToBase64(Latin1ToUtf8("M\xF6te \x80 \x84x\x93 \x96 \x85")) + "</TOPIC><REQANS>0</REQANS>",
         "148: CHANNEL=c9 SET_BY=7 TOPIC=M\xF6te \x80 \x84x\x93 \x96 \x85 REQANS=0 UID=7"},
        {"<ITYPE>9</ITYPE><UID>7</UID><CHANNEL>c9</CHANNEL><SET_BY>7</SET_BY><TOPIC>" + StrToBase64("M\xF6te")
             + "</TOPIC><REQANS>1</REQANS>",
         "148: CHANNEL=c9 SET_BY=7 TOPIC=M\xF6te REQANS=1 UID=7"},
        {"<ITYPE>6</ITYPE><UID>7</UID><ADDED_BY>7</ADDED_BY><CHANNEL>c9</CHANNEL><ADDED_USER>8</ADDED_USER><USERNAME>"
             + StrToBase64(Latin1ToUtf8("\xC5sa")) + "</USERNAME><REQANS>0</REQANS>",
         "145: CHANNEL=c9 ADDED_BY=7 ADDED_USER=8 AGE= GENDER= STATUS= USERNAME=\xC5sa REQANS=0 UID=7"},
        {"<ITYPE>6</ITYPE><UID>7</UID><ADDED_BY>7</ADDED_BY><CHANNEL>c9</CHANNEL><ADDED_USER>8</ADDED_USER><USERNAME>"
             + StrToBase64("\xC5sa") + "</USERNAME><REQANS>0</REQANS>",
         "145: CHANNEL=c9 ADDED_BY=7 ADDED_USER=8 AGE= GENDER= STATUS= USERNAME=\xC5sa REQANS=0 UID=7"},
    };
    // Every text case must post exactly one event, whether its bytes came converted to UTF-8 or as
    // the raw bytes of an older client.
    for (const auto &c : texts) {
        seen.clear();
        serverLine("<TRANS TYPE=\"150\">" + c.fields + "</TRANS>");
        EXPECT_EQ(seen, std::vector<std::string>{c.expected}) << c.fields;
    }

    // A user added under a name of megabytes is named by its start.
    seen.clear();
    // 2u << 20 is 2 MiB of 'n', far beyond the name limit, sent encoded as the server would.
    serverLine("<TRANS TYPE=\"150\"><ITYPE>6</ITYPE><UID>7</UID><ADDED_BY>7</ADDED_BY><USERNAME>"
               + StrToBase64(std::string(2u << 20, 'n')) + "</USERNAME></TRANS>");
    ASSERT_EQ(seen.size(), 1u);
    // The name tag holds exactly kMaxNameBytes characters followed by a space, so it was cut at
    // that bound and the next tag follows.
    EXPECT_NE(seen[0].find(" USERNAME=" + std::string(kMaxNameBytes, 'n') + " "), std::string::npos);
    // The whole recorded line stays under twice the bound, so none of the rest of the name was
    // kept elsewhere.
    EXPECT_LT(seen[0].size(), 2 * kMaxNameBytes);
}

TEST_F(ClientRouting, TransferMessagesGoToTheSinkOnceOneIsSet)
{
    // Records which sink method each transfer line reached, keyed by the UID it carried.
    struct RecordingSink : ClientTransferSink {
        void PeerTransferMessage(const TObjEvent &event) override { calls.push_back("peer " + event.GetStr("UID")); }
        void DirectFileOffer(const TObjEvent &event) override { calls.push_back("offer " + event.GetStr("UID")); }
        std::vector<std::string> calls;
    } sink;
    TObjInterClient router(context);
    router.SetTransferSink(&sink);
    // Type 2 goes to DirectFileOffer and type 10 to PeerTransferMessage; type 4 still posts its
    // event and type 11 reaches neither the sink nor the queue.
    for (const char *fields : {"<UID>7</UID><ITYPE>2</ITYPE>", "<UID>8</UID><ITYPE>10</ITYPE>",
                               "<UID>9</UID><ITYPE>4</ITYPE><SESSION>czE=</SESSION>", "<UID>9</UID><ITYPE>11</ITYPE>"})
        serverLine(std::string("<TRANS TYPE=\"150\">") + fields + "</TRANS>");
    EXPECT_EQ(sink.calls, (std::vector<std::string>{"offer 7", "peer 8"}));
    EXPECT_EQ(seen, std::vector<std::string>{"5002: SESSION=s1"});
    // With a sink set, no transfer line falls back to the debug log.
    EXPECT_TRUE(debug.empty());

    // Taken back, they are only logged again.
    router.SetTransferSink(nullptr);
    // With the sink removed, a type-2 line reaches only the debug log and the sink's recorded
    // calls stay at two.
    serverLine("<TRANS TYPE=\"150\"><UID>7</UID><ITYPE>2</ITYPE></TRANS>");
    EXPECT_EQ(sink.calls.size(), 2u);
    EXPECT_EQ(debug.size(), 1u);
}

TEST_F(ClientRouting, StoredMessagesArriveAsChatLinesThenOneConfirmation)
{
    // Held in a unique_ptr so the last case can destroy it in the middle of a delivery; creating
    // it sends the request checked on the next line.
    auto stored = std::make_unique<TObjStoredIM>(context);
    EXPECT_EQ(sender.takeOne(), "<TRANS TYPE=\"490\"></TRANS>");
    const std::string entry1 = "<ENTRY><UID>5</UID><USERNAME>YQ==</USERNAME><TEXT>VA==</TEXT><CHANNEL>1</CHANNEL>"
                               "<AGE>2</AGE><GENDER>1</GENDER><STATUS>3</STATUS></ENTRY>";
    // One full entry, one with only a UID, an unrelated element and an empty entry, all in one
    // reply.
    serverLine("<TRANS TYPE=\"-490\">" + entry1 + "<ENTRY><UID>6</UID></ENTRY><OTHER/><ENTRY/></TRANS>");
    ASSERT_EQ(seen.size(), 3u);
    // The entry's fields come out as a type-4 TRANS in a fixed order, with the encoded values
    // passed on as they arrived.
    EXPECT_EQ(seen[0], "51 <TRANS TYPE=\"4\"><CHANNEL>1</CHANNEL><UID>5</UID><USERNAME>YQ==</USERNAME><STATUS>3"
                       "</STATUS><AGE>2</AGE><GENDER>1</GENDER><TEXT>VA==</TEXT></TRANS>");
    // Fields absent from an entry come out as empty elements rather than being left out.
    EXPECT_EQ(seen[1], "51 <TRANS TYPE=\"4\"><CHANNEL></CHANNEL><UID>6</UID><USERNAME></USERNAME><STATUS></STATUS>"
                       "<AGE></AGE><GENDER></GENDER><TEXT></TEXT></TRANS>");
    // A single confirmation follows the whole reply, not one per entry.
    EXPECT_EQ(sender.takeOne(), "<TRANS TYPE=\"491\"></TRANS>");

    // A name of megabytes comes on with no more than its reader keeps of it.
    seen.clear();
    serverLine("<TRANS TYPE=\"-490\"><ENTRY><UID>8</UID><USERNAME>" + StrToBase64(std::string(2u << 20, 'n'))
               + "</USERNAME></ENTRY></TRANS>");
    ASSERT_EQ(seen.size(), 1u);
    // Only a prefix of the encoded, cut-down name is compared; the recorded line must hold that
    // start of the name.
    EXPECT_NE(seen[0].find("<USERNAME>" + StrToBase64(std::string(kMaxNameBytes, 'n')).substr(0, 340)),
              std::string::npos);
    EXPECT_LT(seen[0].size(), 2 * kMaxNameBytes);
    EXPECT_EQ(sender.takeOne(), "<TRANS TYPE=\"491\"></TRANS>");

    // A second reply hands out only its own message.
    seen.clear();
    // The earlier entries are not handed out again; only the new reply's one entry is.
    serverLine("<TRANS TYPE=\"-490\"><ENTRY><UID>9</UID></ENTRY></TRANS>");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NE(seen[0].find("<UID>9</UID>"), std::string::npos);
    EXPECT_EQ(sender.takeOne(), "<TRANS TYPE=\"491\"></TRANS>");

    // Logging off while the first line is being shown stops the rest and confirms nothing.
    seen.clear();
    // Destroying the reader while the first chat line is being recorded stands in for logging off
    // during delivery.
    onSeen = [&stored] { stored.reset(); };
    serverLine("<TRANS TYPE=\"-490\">" + entry1 + entry1 + "</TRANS>");
    EXPECT_EQ(seen.size(), 1u);
    // The second entry is never posted and no confirmation goes out once the reader is gone.
    EXPECT_TRUE(sender.sent.empty());
}

} // namespace
