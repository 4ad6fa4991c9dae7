// The server-stored settings blob: fetching, taking in and sending it back.
#include "core/session/ObjServerBlob.h"

#include "core/protocol/ObjEvent.h"
#include "core/protocol/ObjEventQue.h"
#include "core/protocol/ObjTransExec.h"
#include "core/protocol/TransParser.h"
#include "core/text/StreamIniFile.h"
#include "core/text/TextCodec.h"
#include "tests/support/FakeTransSender.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// A blob on a real queue; server lines go through the TRANS parser into the queue, as
// the hub delivers them.
class ObjServerBlob : public ::testing::Test {
protected:
    // Runs before every test, and RepliesAndTheirOddities calls it again for each case. Each call
    // sets the parser's handler again and makes a new blob. Assigning to the unique_ptr frees the
    // earlier blob, and with it that blob's listener on the queue.
    void SetUp() override
    {
        // Parsed events go onto the queue, not straight to the blob, so the blob sees them only
        // while it listens there, as the hub's queue delivers them.
        parser.SetOnEvent([this](std::unique_ptr<TObjEvent> event) { queue.Post(std::move(event)); });
        // Making the blob sends the TRANS 520 request at once. That is why
        // AsksForTheBlobAndListensUntilFreed finds the request already sent without calling
        // anything.
        blob = std::make_unique<TObjServerBlob>(queue, trans);
        // Checks that the handler gets the very blob the fixture owns, and counts calls, so a test
        // can tell a reply taken in (loaded rises) from one ignored.
        blob->OnLoaded = [this](TObjServerBlob &sender) {
            EXPECT_EQ(&sender, blob.get());
            ++loaded;
        };
    }

    // The server's reply to TRANS 520 carrying blobText.
    void reply(const std::string &blobText, int success = 1)
    {
        // success defaults to 1. The blob text is base64-encoded once more as the DATA payload, so
        // a piece whose value is already base64, such as CFORW, is encoded twice on the wire.
        parser.Parse("<TRANS TYPE=\"-520\"><SUCCESS>" + std::to_string(success) + "</SUCCESS><DATA>"
                     + StrToBase64(blobText) + "</DATA></TRANS>\n");
    }

    TObjEventQue queue;
    FakeTransSender sender;
    // Every request the blob makes through trans ends up as one text line in sender.sent, which
    // the tests read or clear.
    TObjTransExec trans{sender};
    TTransParser parser;
    // Declared after queue and trans, so it is destroyed first and can leave the queue while the
    // queue still exists.
    std::unique_ptr<TObjServerBlob> blob;
    int loaded = 0;
};

TEST_F(ObjServerBlob, AsksForTheBlobAndListensUntilFreed)
{
    EXPECT_EQ(sender.takeOne(), "<TRANS TYPE=\"520\"></TRANS>");
    EXPECT_EQ(queue.GetCount(), 1);
    // After the reset the queue count is 0. The reply below then reaches no listener and must not
    // touch the freed blob.
    blob.reset();
    EXPECT_EQ(queue.GetCount(), 0);
    reply("CFORW=eA=="); // nobody listens any more
}

TEST_F(ObjServerBlob, TakesInTheCallForwardCache)
{
    TStreamIniFile cache;
    cache.WriteString("NUMBERCACHE", "46701234567", "");
    cache.WriteString("NUMBERCACHE", "+44 20 7946 0000", "");
    const std::string text = cache.GetText();

    // The CFORW piece is base64 of the ini text. ReadCForw gives back the decoded text, while
    // GetBlobText keeps the pieces in their encoded form.
    reply("CFORW=" + StrToBase64(text));
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(blob->ReadCForw(), text);
    EXPECT_EQ(blob->GetBlobText(), "CFORW=" + StrToBase64(text));

    // Another client of the account wrote plain ini text: its backslashes stay.
    reply("CFORW=" + StrToBase64("[NUMBERCACHE]\r\n\\\\pbx\\new=C:\\new\r\n"));
    TStreamIniFile theirs;
    theirs.SetText(blob->ReadCForw());
    EXPECT_EQ(theirs.ReadSection("NUMBERCACHE"), std::vector<std::string>{"\\\\pbx\\new"});
    EXPECT_EQ(theirs.ReadString("NUMBERCACHE", "\\\\pbx\\new", ""), "C:\\new");
}

TEST_F(ObjServerBlob, SendsTheWholeBlobBackInItsOrder)
{
    reply("A=MQ==,B=Mg==");
    EXPECT_EQ(blob->GetBlobText(), "A=MQ==,B=Mg==");
    // Drops the TRANS 520 request from SetUp, so the checks below see only what the writes send.
    sender.sent.clear();

    // With false the new CFORW is only kept and marked as changed; nothing goes to the server.
    blob->WriteCForw("[NUMBERCACHE]\r\n123=\r\n\r\n", false);
    EXPECT_TRUE(blob->IsChanged());
    EXPECT_TRUE(sender.sent.empty());

    // With true the blob goes out as TRANS 521 and the changed flag clears. CFORW is added after A
    // and B, and the value from the unsent call before is replaced.
    blob->WriteCForw("x", true);
    EXPECT_FALSE(blob->IsChanged());
    EXPECT_EQ(sender.takeOne(),
              "<TRANS TYPE=\"521\"><DATA>" + StrToBase64("A=MQ==,B=Mg==,CFORW=eA==") + "</DATA></TRANS>");
    EXPECT_EQ(blob->ReadCForw(), "x");
}

TEST_F(ObjServerBlob, RepliesAndTheirOddities)
{
    struct Case {
        const char *name;
        std::string line;
        int loaded;
        const char *blobText; // after a first reply "A=MQ==,B=Mg=="
    };
    // Each case starts from the blob "A=MQ==,B=Mg==". For example, "b=Mw==,C=NA==,B=NQ==" gives
    // "A=MQ==,B=Mw==,C=NA==": b matches B without regard to case and keeps the name B, the later B
    // is dropped, and the new C goes at the end.
    const Case cases[] = {
        {"no success", "<TRANS TYPE=\"-520\"><SUCCESS>0</SUCCESS><DATA>" + StrToBase64("A=Mw==") + "</DATA></TRANS>", 0,
         "A=MQ==,B=Mg=="},
        {"no SUCCESS tag", "<TRANS TYPE=\"-520\"><DATA>" + StrToBase64("A=Mw==") + "</DATA></TRANS>", 0,
         "A=MQ==,B=Mg=="},
        {"the save reply is not ours",
         "<TRANS TYPE=\"-521\"><SUCCESS>1</SUCCESS><DATA>" + StrToBase64("A=Mw==") + "</DATA></TRANS>", 0,
         "A=MQ==,B=Mg=="},
        {"empty blob: loaded, nothing changed", "<TRANS TYPE=\"-520\"><SUCCESS>1</SUCCESS><DATA></DATA></TRANS>", 1,
         "A=MQ==,B=Mg=="},
        {"no DATA tag", "<TRANS TYPE=\"-520\"><SUCCESS>1</SUCCESS></TRANS>", 1, "A=MQ==,B=Mg=="},
        {"other names stay, the first of a name wins",
         "<TRANS TYPE=\"-520\"><SUCCESS>1</SUCCESS><DATA>" + StrToBase64("b=Mw==,C=NA==,B=NQ==") + "</DATA></TRANS>", 1,
         "A=MQ==,B=Mw==,C=NA=="},
        {"a piece without \"=\" has an empty name",
         "<TRANS TYPE=\"-520\"><SUCCESS>1</SUCCESS><DATA>" + StrToBase64("MTIz") + "</DATA></TRANS>", 1,
         "A=MQ==,B=Mg==,=MTIz"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        reply("A=MQ==,B=Mg==");
        // Zeroed after the first reply, so only the case's own line is counted.
        loaded = 0;
        parser.Parse(c.line);
        EXPECT_EQ(loaded, c.loaded);
        EXPECT_EQ(blob->GetBlobText(), c.blobText);
    }
}

TEST_F(ObjServerBlob, HandlerMayFreeTheBlob)
{
    // The handler frees the very blob that is calling it. The test checks that this ends cleanly
    // and that no listener is left on the queue.
    blob->OnLoaded = [this](TObjServerBlob &) { blob.reset(); };
    reply("CFORW=eA==");
    EXPECT_FALSE(blob);
    EXPECT_EQ(queue.GetCount(), 0);
}

} // namespace
