// The vCard reader: type parameters in every form, unfolding, quoted-printable, charsets,
// several cards, and the model's name, label and reload rules.
#include "contacts/phonebook/ObjvCard.h"
#include "contacts/phonebook/VCardParser.h"

#include "core/brand/LangMod.h"
#include "platform/FileIo.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string labelsAndNumbers(const TObjvCard &card)
{
    std::string out;
    for (const NumberRec &n : card.Numbers())
        out += std::string(n.LabelKey) + "=" + n.Number + " ";
    return out;
}

TEST(VCardParser, TelephoneTypesToLabels)
{
    struct Case {
        const char *line;
        const char *expected; // label key = number
    };
    const Case cases[] = {
        {"TEL;HOME;VOICE:1", "pb_phn_other=1 "}, // VOICE comes after HOME in the table
        {"TEL;TYPE=HOME;TYPE=VOICE:1", "pb_phn_other=1 "},
        {"TEL;type=home,voice:1", "pb_phn_other=1 "},
        {"TEL;TYPE=\"cell,voice\":1", "pb_phn_mobile=1 "},
        {"TEL;CELL:1", "pb_phn_mobile=1 "},
        {"tel;Type=Cell:1", "pb_phn_mobile=1 "},
        {"TEL;FAX:1", "=1 "},
        {"TEL:1", "=1 "},
        {"TEL;WORK;MSG:1", "pb_phn_business=1 "},
        {"TEL;PREF;CAR:1", "pb_phn_car=1 "},
        {"item1.TEL;TYPE=WORK:1", "pb_phn_business=1 "},
        {"TEL;VALUE=uri;TYPE=cell:tel:+46-70", "pb_phn_mobile=+46-70 "},
        {"TEL;HOME:", ""}, // an empty number is skipped
    };
    TLangMod lang; // no pack: labels are empty, keys are what counts
    TObjvCard card(lang);
    for (const Case &c : cases) {
        ASSERT_TRUE(card.LoadFromText(std::string("BEGIN:VCARD\r\nVERSION:3.0\r\n") + c.line + "\r\nEND:VCARD\r\n"));
        EXPECT_EQ(labelsAndNumbers(card), c.expected) << c.line;
    }
}

TEST(VCardParser, NamesNotesAndEncodings)
{
    TLangMod lang;
    TObjvCard card(lang);
    // 2.1: quoted-printable with a soft break, a named Latin-1 charset, a folded line.
    ASSERT_TRUE(card.LoadFromText("BEGIN:VCARD\r\nVERSION:2.1\r\nN:Str=F6m;Ulla\r\n"
                                  "N;ENCODING=QUOTED-PRINTABLE;CHARSET=ISO-8859-1:Str=F6m;Ulla\r\n"
                                  "NOTE;QUOTED-PRINTABLE:one=0D=0Atw=\r\no =\r\nthree\r\n"
                                  "EMAIL;INTERNET:u@example.org\r\nEMAIL:second@example.org\r\n"
                                  "NICKNAME:Ull\r\n a,Other\r\nEND:VCARD\r\n"));
    EXPECT_EQ(card.LastName(), "Str=F6m"); // not encoded: taken as written
    EXPECT_EQ(card.FirstName(), "Ulla");
    EXPECT_EQ(card.Name(), "Ulla Str=F6m"); // no FN: first name, blank, surname
    EXPECT_EQ(card.Notes(), "one\r\ntwo three");
    EXPECT_EQ(card.Email(), "u@example.org");
    EXPECT_EQ(card.NickName(), "Ulla");

    // 3.0: UTF-8 (valid, not named), escapes, several notes; the euro sign and the quotes
    // are the code page's bytes, a character outside it is "?".
    ASSERT_TRUE(card.LoadFromText("BEGIN:VCARD\nVERSION:3.0\nFN:J\xC3\xBCrgen \xE2\x82\xAC \xE2\x80\x9Eq\xE2\x80\x9C "
                                  "\xE2\x82\xBF\nN:Doe\\;x;J;;;\nNOTE:a\\nb\\, c\nNOTE:d\nEND:VCARD\n"));
    EXPECT_EQ(card.Name(), "J\xFCrgen \x80 \x84q\x93 ?");
    EXPECT_EQ(card.LastName(), "Doe;x");
    EXPECT_EQ(card.Notes(), "a\r\nb, c\r\nd");

    // Not valid UTF-8: Latin-1 bytes, also when UTF-8 is named.
    ASSERT_TRUE(card.LoadFromText("BEGIN:VCARD\nFN;CHARSET=UTF-8:K\xE5re\nEND:VCARD\n"));
    EXPECT_EQ(card.Name(), "K\xE5re");
    // No FN and an empty first name: the blank stays.
    ASSERT_TRUE(card.LoadFromText("BEGIN:VCARD\nN:Solo;;;;\nEND:VCARD\n"));
    EXPECT_EQ(card.Name(), " Solo");
    EXPECT_FALSE(card.LoadFromText("no card here"));
    EXPECT_EQ(card.Name(), "");
}

TEST(VCardParser, SecondLoadDiscardsTheFirst)
{
    TLangMod lang;
    TObjvCard card(lang);
    ASSERT_TRUE(card.LoadFromText("BEGIN:VCARD\nTEL;CELL:1\nTEL;HOME:2\nEND:VCARD\n"));
    EXPECT_EQ(card.Numbers().size(), 2u);
    ASSERT_TRUE(card.LoadFromText("BEGIN:VCARD\nFN:Two\nEND:VCARD\nBEGIN:VCARD\nTEL:9\nEND:VCARD\n"));
    EXPECT_EQ(card.Name(), "Two"); // the first card of a file counts
    EXPECT_TRUE(card.Numbers().empty());
    EXPECT_EQ(vcard::parse("BEGIN:VCARD\nFN:a\nEND:VCARD\njunk\nbegin:vcard\nFN:b\n").size(), 2u);
}

class ObjvCardFile : public TempHomeTest {};

TEST_F(ObjvCardFile, ReadsOnlyRegularFilesWithinTheCap)
{
    TLangMod lang;
    TObjvCard card(lang);
    const std::string file = m_home.path() + "a.vcf";
    ASSERT_TRUE(platform::writeFileAtomically(file, "BEGIN:VCARD\nFN:Ok\nTEL;CELL:1\nEND:VCARD\n"));
    EXPECT_TRUE(card.LoadFromFile(file));
    EXPECT_EQ(card.Name(), "Ok");
    std::string error;
    EXPECT_FALSE(card.LoadFromFile(m_home.path(), &error)); // a folder
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(card.Numbers().empty());
    EXPECT_FALSE(card.LoadFromFile(m_home.path() + "missing.vcf"));
    const std::string big = m_home.path() + "big.vcf";
    ASSERT_TRUE(platform::writeFileAtomically(big, std::string(TObjvCard::kMaxFileBytes + 1, 'x')));
    EXPECT_FALSE(card.LoadFromFile(big, &error));
    EXPECT_EQ(error, "the file is too large");
}

} // namespace
