// The voice-mail message list: CALLER_ID parts, merging list replies, and the index of
// saved messages.
#include "core/protocol/ObjEvent.h"
#include "core/text/TextCodec.h"
#include "core/voicemail/VoiceMailList.h"
#include "platform/FileIo.h"
#include "tests/support/UnreadableFiles.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Builds one MESSAGE element as a list reply carries it. Id, folder, caller id and date are
// Base64-encoded, while priority and duration stay plain text, so a caller can pass values that do
// not parse, such as "x" or "".
std::string vmListMessage(const std::string &id, const std::string &folder, const std::string &callerId,
                          const std::string &priority = "2", const std::string &duration = "17")
{
    return "<MESSAGE><MESSAGE_ID>" + StrToBase64(id) + "</MESSAGE_ID><DIRECTORY>" + StrToBase64(folder)
           + "</DIRECTORY><PRIORITY>" + priority + "</PRIORITY><CALLER_ID>" + StrToBase64(callerId)
           + "</CALLER_ID><DATE>" + StrToBase64("2026-12-01 10:00") + "</DATE><DURATION>" + duration
           + "</DURATION></MESSAGE>";
}

// Wraps the messages in a TRANS of type -122 whose COMMAND is "VOICEMAIL_LIST" in Base64.
TObjEvent vmListReply(const std::string &messages)
{
    TObjEvent event(89);
    event.LoadXml("<TRANS TYPE=\"-122\"><COMMAND>" + StrToBase64("VOICEMAIL_LIST") + "</COMMAND>" + messages
                  + "</TRANS>");
    return event;
}

} // namespace

TEST(VoiceMailList, CallerIdParts)
{
    struct Case {
        const char *callerId;
        const char *number;
        const char *name;
    };
    // A quoted name followed by a number in angle brackets splits into both parts. An unclosed
    // quote, empty brackets or a bare number stay whole as the number, with no name.
    const Case cases[] = {
        {"\"Anna B\" <+4670123>", "+4670123", "Anna B"},
        {"+4670123", "+4670123", ""},
        {"\"Anna <+46", "\"Anna <+46", ""},
        {"<>", "<>", ""},
        {"", "", ""},
    };
    for (const Case &c : cases) {
        std::string number, name;
        SplitCallerId(c.callerId, number, name);
        EXPECT_EQ(number, c.number) << c.callerId;
        EXPECT_EQ(name, c.name) << c.callerId;
    }
}

TEST(VoiceMailList, MergeAddsOnlyNewMessagesAndReadsLeniently)
{
    QTemporaryDir folder;
    TVoiceMailList list((folder.path() + QStringLiteral("/idx.dat")).toStdString());
    // m1 appears twice. Its second copy, from "Old", is not added, so the merge reports 2.
    EXPECT_EQ(
        list.MergeList(vmListReply(vmListMessage("m1", "INBOX", "\"A\" <+461>")
                                   + vmListMessage("m2", "Old", "+462", "x", "") + vmListMessage("m1", "Old", "+463"))),
        2);
    ASSERT_EQ(list.Records().size(), 2u);
    const voiceMailRecord &first = list.Records()[0];
    // Here the message from INBOX is unread and the one from "Old" is read.
    EXPECT_FALSE(first.IsRead);
    EXPECT_EQ(first.Number, "+461");
    EXPECT_EQ(first.CallerId, "A");
    EXPECT_EQ(first.Priority, 2);
    EXPECT_EQ(first.Duration, 17);
    EXPECT_TRUE(list.Records()[1].IsRead);
    // Priority "x" and an empty duration do not parse; they become -1 without dropping the
    // message.
    EXPECT_EQ(list.Records()[1].Priority, -1);
    EXPECT_EQ(list.Records()[1].Duration, -1);
    EXPECT_EQ(list.UnreadCount(), 1);

    std::string many;
    // Five more new messages than kMaxPerReply arrive in one reply; only kMaxPerReply are added.
    for (int i = 0; i < TVoiceMailList::kMaxPerReply + 5; ++i)
        many += vmListMessage("n" + std::to_string(i), "INBOX", "+1");
    EXPECT_EQ(list.MergeList(vmListReply(many)), TVoiceMailList::kMaxPerReply);
}

TEST(VoiceMailList, SavedMessagesSurviveInTheIndex)
{
    QTemporaryDir folder;
    const std::string index = (folder.path() + QStringLiteral("/idx.dat")).toStdString();
    const std::string file = folder.path().toStdString() + "/m1.wvf";
    {
        TVoiceMailList list(index);
        list.MergeList(
            vmListReply(vmListMessage("m1", "INBOX", "\"A\" <+461>") + vmListMessage("../x", "INBOX", "+1")));
        // MarkSaved refuses an unsafe id and a relative path. Saving the same id again still
        // returns true.
        EXPECT_FALSE(list.MarkSaved("../x", folder.path().toStdString() + "/x.wvf"));
        EXPECT_FALSE(list.MarkSaved("m1", "relative.wvf"));
        ASSERT_TRUE(list.MarkSaved("m1", file));
        EXPECT_TRUE(list.MarkSaved("m1", file)); // a second save keeps the one section
    }
    // The index is text with CRLF line ends: one section per saved message, named by its id,
    // closed by a blank line. Only m1 is saved, so only m1 appears.
    const std::string text = platform::readFile(index).value_or("");
    EXPECT_EQ(text, "[m1]\r\nDIRECTORY=INBOX\r\nREAD=0\r\nPRIORITY=2\r\nNUMBER=+461\r\nCALLERID=A\r\nDATE=2026-12-01 "
                    "10:00\r\nDURATION=17\r\nFILE="
                        + file + "\r\n\r\n");

    TVoiceMailList reopened(index);
    ASSERT_TRUE(reopened.LoadIndex());
    // After LoadIndex m1 is already known, so the reply's "+9" neither replaces the stored "+461"
    // nor adds a second record.
    reopened.MergeList(vmListReply(vmListMessage("m1", "INBOX", "+9")));
    ASSERT_EQ(reopened.Records().size(), 1u);
    EXPECT_TRUE(reopened.Records()[0].IsSaved);
    EXPECT_EQ(reopened.Records()[0].Number, "+461");
    // ForgetSaved hands back the stored path and clears IsSaved.
    EXPECT_EQ(reopened.ForgetSaved("m1"), file);
    EXPECT_FALSE(reopened.Records()[0].IsSaved);

    // An index naming a file elsewhere, or with an unsafe section, hands nothing back.
    ASSERT_TRUE(platform::writeFileAtomically(index, "[m2]\r\nFILE=/etc/passwd\r\nDURATION=abc\r\n[.x]\r\nFILE=" + file
                                                         + "\r\n"));
    TVoiceMailList edited(index);
    ASSERT_TRUE(edited.LoadIndex());
    // The [.x] section is dropped as an unsafe id, and DURATION "abc" becomes -1.
    ASSERT_EQ(edited.Records().size(), 1u);
    EXPECT_EQ(edited.Records()[0].Duration, -1);
    EXPECT_EQ(edited.ForgetSaved("m2"), "");
}

// An index that cannot be read lists nothing and is never written over: it goes aside
// whole and a save starts a new one; left in place (nothing is to be saved, as on a
// public computer) no save, forget or read mark writes to it.
TEST(VoiceMailList, AnUnreadableIndexIsNeverWrittenOver)
{
    QTemporaryDir folder;
    const std::string index = (folder.path() + QStringLiteral("/idx.dat")).toStdString();
    const std::string file = folder.path().toStdString() + "/m1.wvf";
    // makeUnreadableFile writes stored in a form LoadIndex cannot read and returns what the file
    // held, for the comparisons below.
    const UnreadableFileCase large = unreadableFileCases()[0];
    const std::string stored = "[m0]\r\nFILE=" + folder.path().toStdString() + "/m0.wvf\r\n";
    const std::string before = makeUnreadableFile(large, index, stored);

    TVoiceMailList kept(index);
    // With the default argument the unreadable file is moved to index + ".unreadable".
    EXPECT_FALSE(kept.LoadIndex());
    EXPECT_TRUE(kept.Records().empty());
    ASSERT_TRUE(kept.UnreadableIndex());
    EXPECT_EQ(kept.UnreadableIndex()->keptAs, index + ".unreadable");
    kept.MergeList(vmListReply(vmListMessage("m1", "INBOX", "+461")));
    ASSERT_TRUE(kept.MarkSaved("m1", file));
    // The save starts a new index whose first section is m1, while the moved copy keeps its bytes.
    EXPECT_EQ(platform::readFile(index).value_or("").rfind("[m1]\r\n", 0), 0u);
    EXPECT_TRUE(unreadableFileBytes(large, index + ".unreadable") == before) << "the original bytes";

    makeUnreadableFile(large, index, stored);
    TVoiceMailList left(index);
    // LoadIndex(false) leaves the file in place. After that MarkSaved fails, and neither MarkRead
    // nor ForgetSaved changes the file's bytes.
    EXPECT_FALSE(left.LoadIndex(false));
    ASSERT_TRUE(left.UnreadableIndex());
    EXPECT_TRUE(left.UnreadableIndex()->leftInPlace());
    left.MergeList(vmListReply(vmListMessage("m1", "INBOX", "+461")));
    EXPECT_FALSE(left.MarkSaved("m1", file));
    EXPECT_FALSE(left.Records()[0].IsSaved);
    left.MarkRead("m1");
    EXPECT_EQ(left.ForgetSaved("m1"), "");
    EXPECT_TRUE(unreadableFileBytes(large, index) == before) << "the original bytes";
}
