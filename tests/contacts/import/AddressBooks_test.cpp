// The two import sources: the address book over a multi-card vCard file and the Opera
// address book, read and written.
#include "contacts/import/OABObj.h"
#include "contacts/import/WabObj.h"

#include "platform/FileIo.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

using namespace WabTag;

// Each test writes its files under the fixture's temporary home: write joins the name straight
// onto m_home.path() and reports a failed write with EXPECT_TRUE, but still returns the path.
class AddressBooks : public TempHomeTest {
protected:
    std::string write(const std::string &name, const std::string &text)
    {
        const std::string path = m_home.path() + name;
        EXPECT_TRUE(platform::writeFileAtomically(path, text));
        return path;
    }
};

TEST_F(AddressBooks, CardFileThroughTheAddressBookShape)
{
    // Five cards in versions 2.1, 3.0 and 4.0, with both CRLF and bare LF line ends, in one file.
    const std::string path =
        write("book.vcf",
              "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Doe;John;Q\r\nFN:John Doe\r\nTEL;HOME;VOICE:111\r\nTEL;HOME:112\r\n"
              "TEL;WORK;FAX:113\r\nTEL;CELL:114\r\nORG:Acme;Sales\r\nTITLE:Boss\r\n"
              "ADR;WORK:;;1 Road;Town;St;123;Land\r\nURL;WORK:http://acme.example\r\nEND:VCARD\r\n"
              "BEGIN:VCARD\nVERSION:3.0\nFN:Anna\nEMAIL:anna@example.org\nNOTE:n1\nNOTE:n2\n"
              "ADR;TYPE=home:;;Street 2;City;;999;\nTEL;TYPE=PREF:115\nTEL:116\nEND:VCARD\n"
              "BEGIN:VCARD\nVERSION:4.0\nFN:Bo\nNICKNAME:B,Bob\nTEL;TYPE=car:117\nTEL;TYPE=pager:118\nEND:VCARD\n"
              // Without a formatted name: named as the number chooser names it, or not at all.
              "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Berg;Ebba\r\nEND:VCARD\r\n"
              "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:\r\nEMAIL:x@example.org\r\nEND:VCARD\r\n");
    const TWAB wab(path);
    ASSERT_EQ(wab.ContactCount(), 5);
    // This card has no FN, so the display name is built from N as given name then surname:
    // "Berg;Ebba" gives "Ebba Berg".
    EXPECT_EQ(wab.Contact(3).GetProp(PR_DISPLAY_NAME), "Ebba Berg");
    // An empty FN with only an EMAIL leaves the display name empty rather than taking the address.
    EXPECT_EQ(wab.Contact(4).GetProp(PR_DISPLAY_NAME), "");
    const TWABContact &john = wab.Contact(0);
    EXPECT_EQ(john.GetProp(PR_DISPLAY_NAME), "John Doe");
    EXPECT_EQ(john.GetProp(PR_SURNAME), "Doe");
    EXPECT_EQ(john.GetProp(PR_GIVEN_NAME), "John");
    EXPECT_EQ(john.GetProp(PR_MIDDLE_NAME), "Q");
    EXPECT_EQ(john.GetProp(PR_HOME_TELEPHONE_NUMBER), "111");
    // A second HOME number does not overwrite the first; it goes to the HOME2 slot.
    EXPECT_EQ(john.GetProp(PR_HOME2_TELEPHONE_NUMBER), "112");
    EXPECT_EQ(john.GetProp(PR_BUSINESS_FAX_NUMBER), "113");
    EXPECT_EQ(john.GetProp(PR_MOBILE_TELEPHONE_NUMBER), "114");
    // ORG is split at ';': "Acme;Sales" gives the company "Acme" and the department "Sales".
    EXPECT_EQ(john.GetProp(PR_COMPANY_NAME), "Acme");
    EXPECT_EQ(john.GetProp(PR_DEPARTMENT_NAME), "Sales");
    EXPECT_EQ(john.GetProp(PR_TITLE), "Boss");
    // ADR components are positional: after two empty fields the street is "1 Road" and the seventh
    // field, "Land", is the country.
    EXPECT_EQ(john.GetProp(PR_STREET_ADDRESS), "1 Road");
    EXPECT_EQ(john.GetProp(PR_COUNTRY), "Land");
    EXPECT_EQ(john.GetProp(PR_BUSINESS_HOME_PAGE), "http://acme.example");
    EXPECT_EQ(john.GetProp(PR_EMAIL_ADDRESS), "");
    const TWABContact &anna = wab.Contact(1);
    EXPECT_EQ(anna.GetProp(PR_EMAIL_ADDRESS), "anna@example.org");
    // Repeated NOTE lines are joined with CRLF.
    EXPECT_EQ(anna.GetProp(PR_COMMENT), "n1\r\nn2");
    EXPECT_EQ(anna.GetProp(PR_HOME_ADDRESS_STREET), "Street 2");
    EXPECT_EQ(anna.GetProp(PR_HOME_ADDRESS_POSTAL_CODE), "999");
    // TYPE=PREF maps to the primary number, and a TEL with no type maps to the other number.
    EXPECT_EQ(anna.GetProp(PR_PRIMARY_TELEPHONE_NUMBER), "115");
    EXPECT_EQ(anna.GetProp(PR_OTHER_TELEPHONE_NUMBER), "116");
    const TWABContact &bo = wab.Contact(2);
    // Only the first of the comma-separated nicknames is kept.
    EXPECT_EQ(bo.GetProp(PR_NICKNAME), "B");
    EXPECT_EQ(bo.GetProp(PR_CAR_TELEPHONE_NUMBER), "117");
    EXPECT_EQ(bo.GetProp(PR_PAGER_TELEPHONE_NUMBER), "118");
    // A tag the contact does not know reads as an empty string.
    EXPECT_EQ(bo.GetProp(0x12340000u), "");

    // Both a missing file and a directory path make the constructor throw.
    EXPECT_THROW(TWAB(m_home.path() + "missing.vcf"), std::runtime_error);
    EXPECT_THROW(TWAB(m_home.path()), std::runtime_error);
}

TEST_F(AddressBooks, OperaEdgeCases)
{
    TOAB book;
    // The first two #CONTACT blocks have no empty line between them, so they read as one contact:
    // the later NAME wins and the lower-case "name" key is not taken.
    book.LoadFromText("Opera Hotlist version 2.0\r\n\r\n"
                      "#CONTACT\r\n\tNAME=First\r\n\tname=ignored\r\n\tPHONE=1\r\n"
                      "#CONTACT\r\n\tNAME=Second\r\n\tMAIL=s@example.org\r\n\r\n" // no empty line: one contact
                      "#CONTACT\n\tNAME=Lines\n\tDESCRIPTION=a\x02\x02"
                      "b\x02"
                      "c\n\tURL\n\tPOSTALADDRESS=G\xC3\xA5tan 1\n\n"
                      "#FOLDER\n\tNAME=Work\n\n#CONTACT\n\tNAME=In folder\n\n"
                      "#FOLDER\n\tNAME=Trash\n\tTRASH FOLDER=YES\n\n#CONTACT\n\tNAME=Deep\n\n-\n"
                      "stray line\n-\n");
    // Only two contacts sit at the top level, because the contacts after #FOLDER belong to that
    // folder.
    ASSERT_EQ(book.Contacts.size(), 2u);
    EXPECT_EQ(book.Contacts[0]->NAME, "Second");
    EXPECT_EQ(book.Contacts[0]->PHONE, "1");
    EXPECT_EQ(book.Contacts[0]->MAIL, "s@example.org");
    // A pair of \x02 bytes reads as CRLF, while a lone \x02 is kept as it is.
    EXPECT_EQ(book.Contacts[1]->DESCRIPTION, "a\r\nb\x02"
                                             "c");
    // A key line without '=' gives an empty value.
    EXPECT_EQ(book.Contacts[1]->URL, "");
    // Values are read as UTF-8 and stored as Latin-1, so C3 A5 becomes E5.
    EXPECT_EQ(book.Contacts[1]->POSTALADDRESS, "G\xE5tan 1");
    // The Trash folder is nested in Work: the first "-" closes Trash, the stray line is skipped
    // and the second "-" closes Work.
    ASSERT_EQ(book.Folders.size(), 1u);
    const TOABFolder &work = *book.Folders[0];
    EXPECT_EQ(work.NAME, "Work");
    EXPECT_FALSE(work.Trash);
    ASSERT_EQ(work.Contacts.size(), 1u);
    ASSERT_EQ(work.Folders.size(), 1u);
    EXPECT_TRUE(work.Folders[0]->Trash);
    EXPECT_EQ(work.Folders[0]->Contacts[0]->NAME, "Deep");

    TOAB onlyFolders;
    onlyFolders.LoadFromText("#FOLDER\n\tNAME=F\n\n#CONTACT\n\tNAME=x\n\n-\n");
    // A contact inside a folder never reaches the top-level list.
    EXPECT_TRUE(onlyFolders.Contacts.empty());

    EXPECT_THROW(book.LoadFromFile(m_home.path() + "missing.adr"), std::runtime_error);
}

TEST_F(AddressBooks, OperaWriteReadRoundTrip)
{
    TOAB book;
    auto contact = std::make_unique<TOABContact>();
    contact->NAME = "K\xE5re";
    contact->DESCRIPTION = "two\r\nlines \x80";
    contact->PHONE = "0701";
    book.Contacts.push_back(std::move(contact));
    auto folder = std::make_unique<TOABFolder>();
    folder->NAME = "Trash";
    folder->Trash = true;
    folder->Contacts.push_back(std::make_unique<TOABContact>());
    folder->Contacts.back()->MAIL = "m@example.org";
    folder->Folders.push_back(std::make_unique<TOABFolder>());
    folder->Folders.back()->NAME = "Inner";
    book.Folders.push_back(std::move(folder));

    const std::string text = book.SaveToText();
    // rfind with position 0 checks only the prefix. The writer turns Latin-1 into UTF-8 (0x80
    // becomes E2 82 AC), writes CRLF inside a value as \x02\x02, and ends each block with an empty
    // line.
    EXPECT_EQ(
        text.rfind(
            "#CONTACT\r\n\tNAME=K\xC3\xA5re\r\n\tDESCRIPTION=two\x02\x02lines \xE2\x82\xAC\r\n\tPHONE=0701\r\n\r\n"
            "#FOLDER\r\n\tNAME=Trash\r\n\tTRASH FOLDER=YES\r\n\r\n#CONTACT\r\n",
            0),
        0u);
    const std::string path = write("contacts.adr", text);
    TOAB back;
    back.LoadFromFile(path);
    ASSERT_EQ(back.Contacts.size(), 1u);
    EXPECT_EQ(back.Contacts[0]->NAME, "K\xE5re");
    // Reading maps E2 82 AC back to the single byte 0x80, so the description comes back unchanged.
    EXPECT_EQ(back.Contacts[0]->DESCRIPTION, "two\r\nlines \x80");
    ASSERT_EQ(back.Folders.size(), 1u);
    EXPECT_TRUE(back.Folders[0]->Trash);
    EXPECT_EQ(back.Folders[0]->Contacts[0]->MAIL, "m@example.org");
    EXPECT_EQ(back.Folders[0]->Folders[0]->NAME, "Inner");
    // A second save must match the first save byte for byte.
    EXPECT_EQ(back.SaveToText(), text);
}

TEST_F(AddressBooks, OperaHundredThousandNestedFolders)
{
    constexpr int kDepth = 100000;
    std::string text;
    for (int i = 0; i < kDepth; ++i)
        text += "#FOLDER\n\tNAME=f\n\n";
    text += "#CONTACT\n\tNAME=bottom\n\n";
    TOAB book;
    // No "-" line appears anywhere, so each folder nests inside the one before it.
    book.LoadFromText(text); // the end of the file closes every folder
    ASSERT_EQ(book.Folders.size(), 1u);
    const TOABFolder *folder = book.Folders[0].get();
    // Counting starts at 1 for the top folder, so reaching the bottom folder gives kDepth.
    int depth = 1;
    while (!folder->Folders.empty()) {
        folder = folder->Folders[0].get();
        ++depth;
    }
    EXPECT_EQ(depth, kDepth);
    EXPECT_EQ(folder->Contacts[0]->NAME, "bottom");
    const std::string saved = book.SaveToText();
    TOAB again;
    again.LoadFromText(saved);
    // The deep tree must also survive a save, a load and a second save unchanged.
    EXPECT_EQ(again.SaveToText(), saved);
}

} // namespace
