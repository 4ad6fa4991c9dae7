// Event objects and their tags: tree shape, lookups and typed getters.
#include "core/protocol/ObjEvent.h"
#include "core/text/NumberText.h"
#include "core/text/StrUtils.h"
#include "core/text/TextCodec.h"
#include "tests/support/EventDump.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Events stay where they were made: their tags refer into their text.
std::unique_ptr<TObjEvent> loaded(const char *xml)
{
    // Id 1 is arbitrary. The unique_ptr moves only the pointer, so the event keeps its address and
    // the tags' references into its text stay valid after it is returned.
    auto event = std::make_unique<TObjEvent>(1);
    event->LoadXml(xml);
    return event;
}

TEST(ObjEvent, TreeShape)
{
    struct Case {
        const char *xml;
        const char *tags;
    };
    // dumpTags writes NAME=value, with children in braces. Attributes show up as an ATTRIBUTES
    // child holding a count. In these rows parsing stops at bad input: after "a<b" only TEXT=a is
    // kept, and a cut-off STATUS is dropped. Whitespace around " 12 " is trimmed, while "&lt;" is
    // left undecoded.
    const Case cases[] = {
        // The root and its attributes are no tags; children keep document order.
        {"<TRANS TYPE=\"4\"><UID>7</UID><UID>9</UID></TRANS>", "UID=7 UID=9"},
        {"<TRANS><ENTRY ID=\"12\" KIND=\"a\"><NUMBER>x</NUMBER></ENTRY></TRANS>",
         "ENTRY={ATTRIBUTES=2{ID=12 KIND=a} NUMBER=x}"},
        {"<TRANS><A>v<B>1<C/></B><D k='z'/></A><E/></TRANS>", "A=v{B=1{C=} D={ATTRIBUTES=1{k=z}}} E="},
        {"<TRANS><TEXT>a<b</TEXT><UID>5</UID></TRANS>", "TEXT=a"},
        {"<TRANS TYPE=\"202\"><UID>5</UID><STATUS>1", "UID=5"},
        {"<TRANS><V> 12 </V><W>&lt;x&gt;</W></TRANS>", "V=12 W=&lt;x&gt;"},
        {"not xml", ""},
        {"", ""},
    };
    for (const auto &c : cases) {
        const auto eventOwned = loaded(c.xml);
        const TObjEvent &event = *eventOwned;
        EXPECT_EQ(dumpTags(event.Tags()), c.tags) << c.xml;
        // GetXml returns the loaded text byte for byte, even when it is malformed or empty.
        EXPECT_EQ(event.GetXml(), c.xml);
    }
}

TEST(ObjEvent, LookupIsFirstMatchCaseSensitiveOneLevel)
{
    const auto eventOwned = loaded("<TRANS TYPE=\"4\"><UID>7</UID><UID>9</UID><A><B>1</B></A></TRANS>");
    const TObjEvent &event = *eventOwned;
    // A missing name gives -1, and "uid" does not match "UID", so lookup is case-sensitive.
    EXPECT_EQ(event.GetInt("UID"), 7);
    EXPECT_EQ(event.GetInt("uid"), -1);
    // B lies inside A, and an event-level lookup searches only the top level, so it returns the
    // empty string.
    EXPECT_EQ(event.GetStr("B"), "");
    ASSERT_NE(event.FindTag("A"), nullptr);
    EXPECT_EQ(event.FindTag("A")->GetChildStr("B"), "1");
    EXPECT_EQ(event.FindTag("A")->GetChildStr("b"), "");
    // Names must match exactly; the prefix "UI" does not find "UID".
    EXPECT_EQ(event.FindTag("UI"), nullptr);

    const auto entryOwned = loaded("<TRANS><ENTRY ID=\"12\" KIND=\"a\"></ENTRY></TRANS>");
    const TObjEvent &entry = *entryOwned;
    // Attributes are reached as the ATTRIBUTES child of their element, and each attribute is a
    // child tag in turn.
    const TObjEventTag *attributes = entry.FindTag("ENTRY")->FindChild("ATTRIBUTES");
    ASSERT_NE(attributes, nullptr);
    EXPECT_EQ(attributes->GetChildInt("ID"), 12);
    EXPECT_EQ(attributes->GetChildInt("MISSING"), -1);
    EXPECT_EQ(entry.Tags().GetItem(0), entry.FindTag("ENTRY"));
    // An index past the end returns nullptr and does not fail.
    EXPECT_EQ(entry.Tags().GetItem(1), nullptr);
}

TEST(ObjEvent, IntAndBoolGetters)
{
    struct Case {
        const char *value;
        int32_t asInt;
        bool asBool;
    };
    // GetBool is true only for the exact text "1"; "01" reads as 1 but not as true. GetInt accepts
    // a leading sign. It returns -1 for blanks inside the text, hex, trailing characters, a lone
    // or doubled sign, and values outside int32, such as 2147483648.
    const Case cases[] = {
        {"1", 1, true},
        {"0", 0, false},
        {"2", 2, false},
        {"01", 1, false},
        {"true", -1, false},
        {"", -1, false},
        {"12a", -1, false},
        {"-5", -5, false},
        {"+7", 7, false},
        {"2147483647", 2147483647, false},
        {"2147483648", -1, false},
        {"-2147483648", INT32_MIN, false},
        {"1 2", -1, false},
        {"0x10", -1, false},
        {"+-1", -1, false},
        {"-", -1, false},
    };
    for (const auto &c : cases) {
        TObjEvent event(0);
        event.AddTag("V", c.value);
        EXPECT_EQ(event.GetInt("V"), c.asInt) << c.value;
        EXPECT_EQ(event.GetBool("V"), c.asBool) << c.value;
    }
    // On an event with no tags, both getters fall back to -1 and false.
    const TObjEvent empty(0);
    EXPECT_EQ(empty.GetInt("V"), -1);
    EXPECT_FALSE(empty.GetBool("V"));
}

TEST(ObjEvent, ChildIntRaisesOnBadValue)
{
    const auto eventOwned = loaded("<TRANS><E><EMPTY></EMPTY><BAD>12a</BAD><OK>-3</OK></E></TRANS>");
    const TObjEvent &event = *eventOwned;
    const TObjEventTag *tag = event.FindTag("E");
    // The child getters throw ConvertError on empty or malformed text, whereas GetInt on the event
    // returns -1.
    EXPECT_THROW(tag->GetChildInt("EMPTY"), ConvertError);
    EXPECT_THROW(tag->GetChildInt("BAD"), ConvertError);
    EXPECT_EQ(tag->GetChildInt("OK"), -3);
}

class ObjEventFloat : public ::testing::Test {
protected:
    // The decimal separator is shared by the whole process. TearDown puts '.' back even when an
    // assertion fails, so later tests start from the default.
    void TearDown() override { SetDecimalSeparator('.'); }
};

TEST_F(ObjEventFloat, SeparatorFollowsTheValue)
{
    struct Case {
        const char *value;
        float expected;
        char separatorAfter;
    };
    const Case cases[] = {
        {"3,5", 3.5f, ','},     {"3.5", 3.5f, '.'},  {"-0,25", -0.25f, ','},  {"1E3", 1000.0f, '.'},
        {"2,5e-1", 0.25f, ','}, {"12", 12.0f, '.'},  {"1.000,5", -1.0f, ','}, {"3,5,1", -1.0f, ','},
        {"abc", -1.0f, '.'},    {"inf", -1.0f, '.'}, {"1e99", -1.0f, '.'},
    };
    for (const auto &c : cases) {
        // The separator is set to the opposite of the one each row expects afterwards, so every
        // row shows GetFloat switching it. "1.000,5" and "3,5,1" fail with -1 but still leave ','.
        // "abc", "inf" and "1e99" fail and leave '.'.
        SetDecimalSeparator(c.separatorAfter == ',' ? '.' : ',');
        TObjEvent event(0);
        event.AddTag("F", c.value);
        EXPECT_FLOAT_EQ(event.GetFloat("F"), c.expected) << c.value;
        EXPECT_EQ(DecimalSeparator(), c.separatorAfter) << c.value;
    }
    // Missing and empty values convert nothing and leave the separator alone.
    SetDecimalSeparator(',');
    TObjEvent event(0);
    event.AddTag("EMPTY", "");
    EXPECT_EQ(event.GetFloat("EMPTY"), -1.0f);
    EXPECT_EQ(event.GetFloat("MISSING"), -1.0f);
    EXPECT_EQ(DecimalSeparator(), ',');
}

TEST(ObjEvent, StringDecoding)
{
    TObjEvent event(0);
    // U8 holds the base64 text of two UTF-8 bytes, and RAW holds the same two bytes unencoded.
    event.AddTag("U8", StrToBase64("\xC3\xA5"));
    event.AddTag("RAW", "\xC3\xA5");
    event.AddB64Tag("B64", "a<b");
    event.AddIntTag("N", -42);
    // The first flag decodes base64 and the second converts UTF-8 to single bytes, which turns C3
    // A5 into E5. With both flags off, the stored text comes back as it is.
    EXPECT_EQ(event.GetStrB64Utf8("U8", true, true), "\xE5");
    EXPECT_EQ(event.GetStrB64Utf8("U8", true, false), "\xC3\xA5");
    EXPECT_EQ(event.GetStrB64Utf8("RAW", false, true), "\xE5");
    EXPECT_EQ(event.GetStrB64Utf8("U8", false, false), "w6U=");
    // AddB64Tag stores the encoded form, so GetStr returns the stored text and GetStrB64 with true
    // returns "a<b".
    EXPECT_EQ(event.GetStr("B64"), "YTxi");
    EXPECT_EQ(event.GetStrB64("B64", true), "a<b");
    EXPECT_EQ(event.FindTag("B64")->GetValueB64(), "a<b");
    EXPECT_EQ(event.GetStr("N"), "-42");
    // A missing tag gives an empty string.
    EXPECT_EQ(event.GetStrB64Utf8("MISSING", true, true), "");

    const auto nestedOwned = loaded("<TRANS><E><N>w6U=</N></E></TRANS>");
    const TObjEvent &nested = *nestedOwned;
    // The child getters take the same flags as the event-level ones. Decoding without UTF-8
    // conversion keeps both bytes.
    EXPECT_EQ(nested.FindTag("E")->GetChildStrB64Utf8("N", true, true), "\xE5");
    EXPECT_EQ(nested.FindTag("E")->GetChildStrB64("N", true), "\xC3\xA5");
}

TEST(ObjEvent, NamesKeepTheirFirstBytesOnly)
{
    // 3u << 20 is 3 MiB of 'n', far more than kMaxNameBytes.
    const std::string longName(3u << 20, 'n');
    const std::string utf8Name = [] {
        // The pattern is "x" followed by two two-byte "å", repeated over 1000 characters.
        std::string name;
        for (int i = 0; i < 1000; ++i)
            name += i % 3 ? "\xC3\xA5" : "x"; // "å" twice, then "x"
        return name;
    }();
    const std::string kept = [&] {
        std::string name;
        // The same pattern after conversion, one byte per character, is built until it reaches
        // kMaxNameBytes bytes. This is what a correct cut of utf8Name looks like.
        for (int i = 0; name.size() < kMaxNameBytes; ++i)
            name += i % 3 ? '\xE5' : 'x';
        return name;
    }();
    struct Case {
        std::string value;
        bool base64;
        bool utf8;
        std::string name;
    } cases[] = {
        {StrToBase64("Vera"), true, false, "Vera"},
        {StrToBase64("\xC3\xA5sa"), true, true, "\xE5sa"},
        {"plain", false, false, "plain"},
        {"", true, false, ""},
        {StrToBase64(std::string(kMaxNameBytes, 'a')), true, false, std::string(kMaxNameBytes, 'a')},
        {StrToBase64(longName), true, false, std::string(kMaxNameBytes, 'n')},
        {longName, false, false, std::string(kMaxNameBytes, 'n')},
        // Cut inside a character: none is left half.
        {StrToBase64(utf8Name), true, true, kept},
        {StrToBase64("x" + utf8Name), true, true, "x" + kept.substr(0, kMaxNameBytes - 1)},
    };
    for (const Case &c : cases) {
        TObjEvent event(0);
        event.AddTag("USERNAME", c.value);
        // Only the first 40 bytes of the value are printed on failure, so the 3 MiB rows do not
        // flood the output.
        EXPECT_EQ(event.GetName("USERNAME", c.base64, c.utf8), c.name) << c.value.substr(0, 40);
        // NameValueStart picks out a prefix of the raw value, and decoding that prefix must give
        // the same name as GetName. This shows that only the start of a long value needs decoding.
        EXPECT_EQ(DecodeNameValue(NameValueStart(c.value, c.base64, c.utf8), c.base64, c.utf8), c.name);
        // The prefix is limited to 4 * kMaxNameBytes bytes of input, whatever the length of the
        // value.
        EXPECT_LE(NameValueStart(c.value, c.base64, c.utf8).size(), 4 * kMaxNameBytes);
    }
    // With default flags, a missing tag gives an empty name.
    EXPECT_EQ(TObjEvent(0).GetName("USERNAME", true), "");
}

TEST(ObjEvent, TagsOfEveryLoadStayReadable)
{
    // A second load appends to the first one's tags; both keep their names and values,
    // short texts as well as long ones.
    TObjEvent event(1);
    event.AddTag("MADE", std::string(40, 'm'));
    // The root <a> is not a tag itself, so this load contributes only b=1.
    event.LoadXml("<a><b>1</b></a>");
    event.LoadXml("<TRANS><LONG>" + std::string(100, 'x') + "</LONG><E k='v' l='w'/></TRANS>");
    event.AddB64Tag("B64", "hi");
    EXPECT_EQ(dumpTags(event.Tags()), "MADE=" + std::string(40, 'm') + " b=1 LONG=" + std::string(100, 'x')
                                          + " E={ATTRIBUTES=2{k=v l=w}} B64=aGk=");
    // The tags build up across AddTag, both loads and AddB64Tag, but GetXml returns only the most
    // recently loaded text.
    EXPECT_EQ(event.GetXml(), "<TRANS><LONG>" + std::string(100, 'x') + "</LONG><E k='v' l='w'/></TRANS>");
    // A moved event takes its texts along.
    TObjEvent moved(std::move(event));
    // After a move construction the tags still read correctly, so the texts they refer to moved
    // with them.
    EXPECT_EQ(dumpTags(moved.Tags()), "MADE=" + std::string(40, 'm') + " b=1 LONG=" + std::string(100, 'x')
                                          + " E={ATTRIBUTES=2{k=v l=w}} B64=aGk=");
    TObjEvent shortOne(2);
    shortOne.LoadXml("<a><b>1</b></a>");
    // Move assignment replaces everything the target held; only the source's b=1 is left.
    moved = std::move(shortOne);
    EXPECT_EQ(dumpTags(moved.Tags()), "b=1");
}

TEST(ObjEvent, CloneHoldsOnlyTheTagsOfTheXml)
{
    TObjEvent server(2);
    server.AddTag("TRANS_ID", "9");
    server.LoadXml("<TRANS TYPE=\"202\" ID=\"9\"><UID>5</UID><STATUS>1</STATUS></TRANS>");
    server.AddIntTag("EXTRA", 1);
    // The clone has the same id and XML, but its tags come only from the XML. TRANS_ID, added
    // before the load, and EXTRA, added after it, are both missing.
    const auto clone = server.Clone();
    EXPECT_EQ(clone->Id(), 2);
    EXPECT_EQ(dumpTags(clone->Tags()), "UID=5 STATUS=1");
    EXPECT_EQ(clone->GetXml(), server.GetXml());

    TObjEvent local(38);
    local.AddTag("STATE", "1");
    const auto bare = local.Clone();
    EXPECT_EQ(bare->Id(), 38);
    // An event that never loaded XML clones to an event with no tags, even though it had STATE.
    EXPECT_EQ(bare->Tags().GetCount(), 0);
}

} // namespace
