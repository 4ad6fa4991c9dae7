// The TRANS text builder.
#include "core/protocol/ObjXMLTrans.h"
#include "core/text/NumberText.h"
#include "core/text/StrUtils.h"

#include <gtest/gtest.h>

namespace {

TEST(ObjXMLTrans, TextShape)
{
    TObjXMLTrans trans;
    // With no type set, GetTrans yields only the closing tag.
    EXPECT_EQ(trans.GetTrans(), "</TRANS>");
    trans.SetType(6);
    // Tag names are upper-cased, so "status" becomes STATUS.
    trans.AddIntTag("status", 2);
    EXPECT_EQ(trans.GetTrans(), "<TRANS TYPE=\"6\"><STATUS>2</STATUS></TRANS>");

    // A negative type is written as it is, and the ID attribute comes after TYPE.
    trans.SetTypeId(-15, 7); // replaces the header, keeps the body
    // AddTag does not escape '<'.
    trans.AddTag("text", "a<b");
    trans.AddB64Tag("b", "Man");
    // Upper-casing also maps the Latin-1 byte E5 to C5. The value is converted to UTF-8 and then
    // base64.
    trans.AddUtf8B64Tag("\xE5name", "\xC5sa"); // Latin-1 names upper-case too
    trans.AddIntTag("n", INT32_MIN);
    EXPECT_EQ(trans.GetTrans(), "<TRANS TYPE=\"-15\" ID=\"7\"><STATUS>2</STATUS><TEXT>a<b</TEXT><B>TWFu</B>"
                                "<\xC5NAME>w4VzYQ==</\xC5NAME><N>-2147483648</N></TRANS>");

    TObjXMLTrans options;
    options.AddTag("PORT", "1070");
    // GetXml wraps the body in an XML root with no attributes.
    EXPECT_EQ(options.GetXml(), "<XML><PORT>1070</PORT></XML>");
}

TEST(ObjXMLTrans, FloatGeneralFormat)
{
    struct Case {
        float value;
        char separator;
        const char *expected;
    };
    // The float is widened and printed with up to 15 significant digits, as in 0.1f becoming
    // 0.100000001490116. 1e15f and 0.0001f stay in plain form, while 1e16f and 1e-6f switch to an
    // "E" exponent. The current separator is used in both forms.
    const Case cases[] = {
        {0.1f, '.', "0.100000001490116"},
        {2.5f, '.', "2.5"},
        {2.5f, ',', "2,5"},
        {-3.0f, '.', "-3"},
        {0.0f, '.', "0"},
        {100.0f, '.', "100"},
        {1e20f, '.', "1.00000002004088E20"},
        {1e15f, '.', "999999986991104"},
        {1e16f, '.', "1.00000002725642E16"},
        {123456789012345.0f, '.', "123456788103168"},
        {0.0001f, '.', "0.0000999999974737875"},
        {0.00002f, '.', "0.0000199999994947575"},
        {1e-6f, ',', "9,99999997475243E-7"},
    };
    for (const auto &c : cases) {
        SetDecimalSeparator(c.separator);
        TObjXMLTrans trans;
        trans.AddFloatTag("F", c.value);
        EXPECT_EQ(trans.GetXml(), std::string("<XML><F>") + c.expected + "</F></XML>") << c.expected;
    }
    // The shared separator is put back to '.' for the tests that follow.
    SetDecimalSeparator('.');
}

} // namespace
