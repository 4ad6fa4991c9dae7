// The key=value list of the branding archive.
#include "core/brand/ObjSimpleDat.h"

#include <gtest/gtest.h>

namespace {

TEST(ObjSimpleDat, LookupFollowsTheFileExactly)
{
    const struct {
        const char *file;
        const char *key;
        const char *value;
        const char *valueDef; // GetValueDef with "dflt"
    } cases[] = {
        {"CUST_ID=12\r\nCUST_ID=13\r\n", "CUST_ID", "12", "12"}, // the first line wins
        {"LINK_WEB=x=y\n", "LINK_WEB", "x=y", "x=y"},            // only the first "=" splits
        {"cust_id=5\n", "CUST_ID", "", "dflt"},                  // keys are case-sensitive
        {" CUST_ID=5\n", "CUST_ID", "", "dflt"},                 // and not trimmed
        {"CUST_ID= 5 \n", "CUST_ID", " 5 ", " 5 "},              // nor are values
        {"AD_BOX=\n", "AD_BOX", "", "dflt"},                     // present but empty
        {"A=1\rB=2\rC=3", "B", "2", "2"},                        // bare CR ends a line too
        {"A=1\n\nB=2\n", "B", "2", "2"},                         // empty lines are kept as lines
        {"\xEF\xBB\xBF"
         "CUST_ID=7\n",
         "CUST_ID", "7", "7"}, // a byte-order mark is dropped
        {"no equals here\n", "", "no equals here", "no equals here"},
        {"", "CUST_ID", "", "dflt"},
    };
    for (const auto &c : cases) {
        TObjSimpleDat dat;
        dat.LoadFromStream(c.file);
        EXPECT_EQ(dat.GetValue(c.key), c.value) << c.file;
        EXPECT_EQ(dat.GetValueDef(c.key, "dflt"), c.valueDef) << c.file;
    }
}

TEST(ObjSimpleDat, LinesKeysAndReloading)
{
    TObjSimpleDat dat;
    dat.LoadFromStream("A=1\r\nplain\nB=x=y\r\n\r\nA=2");
    EXPECT_EQ(dat.Lines(), (std::vector<std::string>{"A=1", "plain", "B=x=y", "", "A=2"}));
    std::vector<std::string> keys{"existing"};
    dat.GetKeys(keys);
    EXPECT_EQ(keys, (std::vector<std::string>{"existing", "A", "", "B", "", "A"}));

    dat.LoadFromStream("C=3\n");
    EXPECT_EQ(dat.GetValue("A"), "");
    EXPECT_EQ(dat.GetValue("C"), "3");

    EXPECT_EQ(SplitKeyValue("K=V=W"), (std::pair<std::string, std::string>{"K", "V=W"}));
    EXPECT_EQ(SplitKeyValue("=V"), (std::pair<std::string, std::string>{"", "V"}));
    EXPECT_EQ(SplitKeyValue("K="), (std::pair<std::string, std::string>{"K", ""}));
}

} // namespace
