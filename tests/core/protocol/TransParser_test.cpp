// The TRANS line parser: the TYPE table (written out here on its own) and lines it takes or drops.
#include "core/protocol/ObjEvent.h"
#include "core/protocol/TransParser.h"
#include "tests/support/EventDump.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <vector>

namespace {

// Every event the parser makes from a line, as dumpEvent text.
std::vector<std::string> parse(std::string_view line)
{
    // A fresh parser per call keeps state from one line out of the next; the returned vector holds
    // the dumpEvent text of each event in the order the handler got it.
    std::vector<std::string> events;
    TTransParser parser;
    // The handler takes ownership of each event and turns it into text at once, so no event
    // outlives this call.
    parser.SetOnEvent([&](std::unique_ptr<TObjEvent> event) { events.push_back(dumpEvent(*event)); });
    parser.Parse(line);
    return events;
}

// Received TYPE to event id, as the server protocol defines it.
const std::map<int32_t, int32_t> kTypeTable = {
    {0, 0},      {-1, 88},    {-4, 88},    {4, 51},     {5, 87},     {7, 4},     {8, 9},      {10, 6},    {11, 5},
    {12, 7},     {20, 40},    {21, 80},    {150, 70},   {202, 2},    {207, 58},  {241, 13},   {243, 12},  {244, 11},
    {245, 789},  {246, 15},   {248, 10},   {250, 35},   {-3, 46},    {-9, 36},   {-15, 34},   {-16, 45},  {-18, 63},
    {-26, 120},  {-60, 55},   {-70, 61},   {-90, 41},   {-91, 42},   {-97, 43},  {-120, 84},  {-121, 85}, {-122, 89},
    {-195, 57},  {-248, 14},  {-257, 71},  {-258, 72},  {-270, 81},  {-271, 82}, {-490, 110}, {-511, 53}, {-512, 54},
    {-513, 111}, {-516, 112}, {-520, 601}, {-521, 602}, {-540, 703},
};

// Sweeps every TYPE from -1000 to 1000: a TYPE missing from kTypeTable must give no event, and
// EventIdForType must report nothing for it; a listed TYPE must give exactly one event that
// carries the mapped id, so 202 gives "2: TRANS_ID=".
TEST(TransParser, TypeTable)
{
    for (int32_t type = -1000; type <= 1000; ++type) {
        const auto row = kTypeTable.find(type);
        // TYPE -9 makes an event only with a top-level SUCCESS of 0 (see the Lines cases), so that
        // one TYPE gets a body; every other TYPE gets an empty one.
        const std::string body = type == -9 ? "<SUCCESS>0</SUCCESS>" : "";
        const auto events = parse("<TRANS TYPE=\"" + std::to_string(type) + "\">" + body + "</TRANS>");
        if (row == kTypeTable.end()) {
            EXPECT_TRUE(events.empty()) << "TYPE " << type;
            EXPECT_FALSE(TTransParser::EventIdForType(type)) << "TYPE " << type;
        } else {
            ASSERT_EQ(events.size(), 1u) << "TYPE " << type;
            // No ID attribute is sent, so TRANS_ID is empty; the -9 line also dumps its SUCCESS
            // tag.
            EXPECT_EQ(events.front(), std::to_string(row->second) + ": TRANS_ID=" + (type == -9 ? " SUCCESS=0" : ""))
                << "TYPE " << type;
        }
    }
}

TEST(TransParser, Lines)
{
    // One line and the single event text expected from it.
    struct Case {
        const char *line;
        const char *event; // "" when nothing is made
    };
    // Root tag names match in any case but the TYPE attribute name does not; values are trimmed
    // and a trailing CR is taken. ILLEGAL_TRANS anywhere in the line, even after the end tag,
    // drops it, while a near miss is kept. TYPE must be plain digits with an optional '+': empty,
    // a letter O, a leading space or a value past the 32-bit range all give nothing. For -9, a
    // SUCCESS nested under another tag does not count.
    const Case cases[] = {
        {"<TRANS TYPE=\"202\" ID=\"9\"><UID>5</UID><STATUS>1</STATUS></TRANS>", "2: TRANS_ID=9 UID=5 STATUS=1"},
        {"<TRANS TYPE=\"202\"><UID>5</UID><STATUS>1</STATUS></TRANS>", "2: TRANS_ID= UID=5 STATUS=1"},
        {"<trans TYPE=\"202\"><UID>5</UID></trans>", "2: TRANS_ID= UID=5"},
        {"<Trans TYPE='202'><UID> 12 </UID></Trans>\r", "2: TRANS_ID= UID=12"},
        {"<TRANS type=\"202\"><UID>5</UID></TRANS>", ""},
        {"<TRANS TYPE=\"-9\"><SUCCESS>0</SUCCESS></TRANS>", "36: TRANS_ID= SUCCESS=0"},
        {"<TRANS TYPE=\"-9\"><SUCCESS>1</SUCCESS></TRANS>", ""},
        {"<TRANS TYPE=\"-9\"><OTHER>0</OTHER></TRANS>", ""},
        {"<TRANS TYPE=\"-9\"><X><SUCCESS>0</SUCCESS></X></TRANS>", ""},
        {"<TRANS TYPE=\"999\"></TRANS>", ""},
        {"<TRANS TYPE=\"202\"><UID>5</UID><NOTE>ILLEGAL_TRANS</NOTE></TRANS>", ""},
        {"<TRANS TYPE=\"4\" ILLEGAL_TRANS=\"1\"></TRANS>", ""},
        {"<TRANS TYPE=\"202\"><A_B>x_ILLEGAL_TRANS_</A_B></TRANS>", ""},
        {"<TRANS TYPE=\"202\"><UID>5</UID></TRANS>ILLEGAL_TRANS", ""},
        {"<TRANS TYPE=\"202\"><A_B>_ILLEGAL_TRAN_</A_B></TRANS>", "2: TRANS_ID= A_B=_ILLEGAL_TRAN_"},
        {"<TRANSX TYPE=\"202\"></TRANSX>", ""},
        {"<XML TYPE=\"202\"></XML>", ""},
        {"<TRANS></TRANS>", ""},
        {"<TRANS TYPE=\"\"></TRANS>", ""},
        {"<TRANS TYPE=\"2O2\"></TRANS>", ""},
        {"<TRANS TYPE=\" 202\"></TRANS>", ""},
        {"<TRANS TYPE=\"4294967298\"></TRANS>", ""},
        {"<TRANS TYPE=\"+202\"></TRANS>", "2: TRANS_ID="},
        // Not well-formed, but a TRANS root with a known TYPE: what was read stays.
        {"<TRANS TYPE=\"4\"><CHANNEL>c1</CHANNEL><TEXT>a<b</TEXT></TRANS>", "51: TRANS_ID= CHANNEL=c1 TEXT=a"},
        {"<TRANS TYPE=\"202\"><UID>5</UID><STATUS>1", "2: TRANS_ID= UID=5"},
        // A misspelt end tag loses nothing that follows it.
        {"<TRANS TYPE=\"-1\"><RESULT>200</RESULT><UID>5</Uid><GENDER>1</GENDER></TRANS>",
         "88: TRANS_ID= RESULT=200 UID=5 GENDER=1"},
        {"<TRANS TYPE=\"-3\"><BUDDY><UID>7</BUDDY><BUDDY><UID>8</UID></BUDDY></TRANS>",
         "46: TRANS_ID= BUDDY={UID=7} BUDDY={UID=8}"},
        {"<TRANS TYPE=\"-3\"><BUDDY ID=\"1\"><UID>7</UID></BUDDY></TRANS>",
         "46: TRANS_ID= BUDDY={ATTRIBUTES=1{ID=1} UID=7}"},
        {"<TRANS TYPE=\"202\"", ""},
        {"", ""},
        {"garbage", ""},
    };
    // Each line goes through its own parser, so a dropped line cannot affect the next case.
    for (const auto &c : cases) {
        const auto events = parse(c.line);
        // An empty expected text means the line must produce no event at all.
        if (*c.event == '\0') {
            EXPECT_TRUE(events.empty()) << c.line;
        } else {
            ASSERT_EQ(events.size(), 1u) << c.line;
            EXPECT_EQ(events.front(), c.event) << c.line;
        }
    }
}

// The handler throws on the first event only. The throw must leave Parse, and the same parser must
// then still deliver later lines, including a cut-off one. Each event keeps its raw line, and a
// clone keeps its tags.
TEST(TransParser, EventKeepsTheLineAndTheParserGoesOnAfterFailures)
{
    TTransParser parser;
    std::vector<std::unique_ptr<TObjEvent>> events;
    bool failNext = true;
    parser.SetOnEvent([&](std::unique_ptr<TObjEvent> event) {
        // The flag is cleared before throwing, so only the first delivery fails.
        if (failNext) {
            failNext = false;
            throw std::runtime_error("handler failed");
        }
        events.push_back(std::move(event));
    });
    const std::string presence = "<TRANS TYPE=\"202\" ID=\"3\"><UID>5</UID></TRANS>";
    // A handler's fault is the caller's to see; the parser itself is not disturbed by it.
    EXPECT_THROW(parser.Parse(presence), std::runtime_error);
    // A line cut off mid-tag still has a TRANS root and a known TYPE, so it makes an event, and
    // GetXml returns the raw text exactly as given.
    parser.Parse("<TRANS TYPE=\"202\"><UID>5</UID><STA");
    parser.Parse(presence);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]->GetXml(), "<TRANS TYPE=\"202\"><UID>5</UID><STA");
    EXPECT_EQ(events[1]->GetXml(), presence);
    // The ID attribute is read as the TRANS_ID value.
    EXPECT_EQ(events[1]->GetStr("TRANS_ID"), "3");
    // The clone's tags hold only UID: TRANS_ID is not among them.
    EXPECT_EQ(dumpTags(events[1]->Clone()->Tags()), "UID=5");

    // With no handler, Parse must neither throw nor fail on a line that would otherwise make an
    // event.
    TTransParser silent; // no handler set: lines are read and dropped
    EXPECT_NO_THROW(silent.Parse(presence));
}

} // namespace
