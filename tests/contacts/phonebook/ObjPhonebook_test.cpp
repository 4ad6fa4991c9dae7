// The phonebook model: download decoding, byte-exact upload, cleaning, look-ups,
// duplicates, the HTML export and the local-only fields across reloads.
#include "contacts/phonebook/ObjPhonebook.h"

#include "core/brand/LangMod.h"
#include "core/protocol/EventIds.h"
#include "core/protocol/ObjEvent.h"
#include "core/protocol/ObjEventQue.h"
#include "core/protocol/ObjTransExec.h"
#include "core/text/TextCodec.h"
#include "platform/FileIo.h"
#include "platform/Paths.h"
#include "tests/support/FakeTransSender.h"
#include "tests/support/TempHome.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// Records are written with designated initializers naming only the fields a case sets;
// the rest keep their defaults on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// Builds an ENTRY payload as the download expects it: the text goes through Latin1ToUtf8 twice,
// then Base64. takeUploadXml undoes the same three steps in reverse order.
std::string encodeEntry(const std::string &xml) { return StrToBase64(Latin1ToUtf8(Latin1ToUtf8(xml))); }

// A phonebook on a real queue and the real language pack; every event the queue sees
// after construction is journalled by id.
class ObjPhonebook : public TempHomeTest {
protected:
    // Builds the fixture in a fixed order: the language pack, then the spy, then the phonebook.
    // The spy is on the queue before the phonebook exists, so it is registered ahead of any
    // listener the phonebook adds.
    void SetUp() override
    {
        // The pack is read from the program directory, so a missing file stops each test here,
        // before anything is built.
        ASSERT_TRUE(lang.SetLanguageFile(platform::programDir() + "lang_pack.sib"));
        auto *spy = new TObjEventListener("SPY");
        // Keeps only each event's id, in the order the queue hands them out.
        spy->SetOnEvent([this](const TObjEvent &e) { seen.push_back(e.Id()); });
        queue.Add(spy);
        // Built last, with the fakes already wired. Constructing it sends one request line on its
        // own, as AsksForThePhonebookWhenMade checks.
        book = std::make_unique<TObjPhonebook>(queue, exec, lang);
    }

    // Posts event 53 with the given ENTRY elements (text inside <TRANS>).
    void download(const std::string &entries)
    {
        // Each call makes a fresh event, which the queue then takes over.
        auto event = std::make_unique<TObjEvent>(EventId::kPhonebook);
        // The entries are pasted in as raw text, so a case can mix well-formed entries with
        // garbage and foreign elements.
        event->LoadXml("<TRANS TYPE=\"-511\">" + entries + "</TRANS>");
        // The tests read the book straight after this returns, so they rely on the event being
        // handled inside Post.
        queue.Post(std::move(event));
    }

    // Example: entryXml(5, 12, f) gives <ENTRY ID="5" UID="12"> with the encoded contact document,
    // then </ENTRY>. The fields go in unchecked, so a case can feed in invalid XML.
    static std::string entryXml(int id, int uid, const std::string &fields)
    {
        return "<ENTRY ID=\"" + std::to_string(id) + "\" UID=\"" + std::to_string(uid) + "\">"
               + encodeEntry("<?xml version=\"1.0\" encoding=\"UTF-8\"?><contact>" + fields + "</contact>")
               + "</ENTRY>";
    }

    // The XML document inside the one TRANS line sent since the last call.
    std::string takeUploadXml(std::string *line = nullptr)
    {
        // Takes the single line the fake sender has recorded since the last take.
        const std::string sent = sender.takeOne();
        if (line)
            *line = sent;
        const auto entry = sent.find("<ENTRY");
        const auto close = sent.find("</ENTRY>");
        // With no ENTRY element this returns an empty string, so the caller's comparison fails
        // instead of substr running past npos.
        if (entry == std::string::npos || close == std::string::npos)
            return {};
        // Skips to the end of the opening ENTRY tag, whatever attributes it has: a bare <ENTRY>,
        // one with a UID, or one with both ID and UID.
        const auto open = sent.find('>', entry) + 1;
        // Undoes encodeEntry: Base64 first, then two UTF-8-to-Latin-1 steps, which leaves the XML
        // as the phonebook built it.
        return Utf8ToLatin1(Utf8ToLatin1(Base64ToStr(sent.substr(open, close - open))));
    }

    // Members are built in declaration order, so sender exists before exec takes it. The book is
    // declared after all its collaborators, so it is destroyed before them.
    TLangMod lang;
    TObjEventQue queue;
    FakeTransSender sender;
    TObjTransExec exec{sender};
    std::unique_ptr<TObjPhonebook> book;
    // Every event id the spy has seen, in delivery order.
    std::vector<int32_t> seen;
};

TEST_F(ObjPhonebook, AsksForThePhonebookWhenMade)
{
    // The whole vector is compared, so construction sends exactly this one empty request and
    // nothing else.
    EXPECT_EQ(sender.sent, std::vector<std::string>{"<TRANS TYPE=\"511\"></TRANS>"});
}

TEST_F(ObjPhonebook, DownloadDecodesEveryEntry)
{
    // This entry is not in the download and is gone afterwards: the book ends with four entries,
    // not five.
    book->AddEntry(WCntRec{.ID = 99, .FileAs = "stale"}); // replaced by the download
    // Entry 5 also holds an unknown element, which has no field and is dropped. Its Body is
    // wrapped in one more UTF-8 step than its other fields.
    download(entryXml(5, 12,
                      "<FileAs>Anna \xE5</FileAs><FirstName>Anna</FirstName><Birthday>19800102</Birthday>"
                      "<Body>"
                          + Latin1ToUtf8("line\xE9")
                          + "</Body><HomeTelephoneNumber>0701</HomeTelephoneNumber>"
                            "<CarTelephoneNumber>0709</CarTelephoneNumber><Unknown>x</Unknown>")
             // Notes stored without their extra step read as they are.
             + entryXml(6, 0,
                        "<FileAs>Bo</FileAs><Birthday>1980010</Birthday><FileAs>second</FileAs>"
                        "<Body>\xE5 \xE4 \xF6</Body>")
             // Not valid XML: the fields before the fault stay.
             + entryXml(7, -1, "<FileAs>Cy</FileAs><LastName>Dee</LastName x><Email1Address>x</Email1Address>")
             + "<ENTRY>" + encodeEntry("garbage") + "</ENTRY>" + "<OTHER>ignored</OTHER>");

    // Four entries: three built with entryXml plus the garbage one. The OTHER element adds
    // nothing.
    ASSERT_EQ(book->Entries().size(), 4u);
    const WCntRec &a = book->Entries()[0];
    EXPECT_EQ(a.ID, 5);
    EXPECT_EQ(a.UID, 12);
    EXPECT_EQ(a.FileAs, "Anna \xE5");
    // The eight digits 19800102 come back as 1980-01-02. Entry 6's seven digits, 1980010, give an
    // empty birthday instead.
    EXPECT_EQ(a.Birthday, "1980-01-02");
    EXPECT_EQ(a.Body, "line\xE9"); // one more UTF-8 step than the other fields
    EXPECT_EQ(a.CarTelephoneNumber, "0709");
    const WCntRec &b = book->Entries()[1];
    EXPECT_EQ(b.Birthday, "");
    EXPECT_EQ(b.FileAs, "Bo"); // the first of a name counts
    EXPECT_EQ(b.Body, "\xE5 \xE4 \xF6");
    const WCntRec &c = book->Entries()[2];
    EXPECT_EQ(c.FileAs, "Cy");
    // The email follows the malformed LastName tag, so it is lost, while FileAs, which comes
    // before the fault, is kept.
    EXPECT_EQ(c.Email1Address, "");
    EXPECT_EQ(c.UID, -1);
    // The garbage ENTRY has no ID attribute and decodes to nothing, leaving ID -1 and empty
    // fields.
    EXPECT_EQ(book->Entries()[3].ID, -1);
    EXPECT_EQ(book->Entries()[3].FileAs, "");

    // Four entries times seven number kinds gives 28 numbers, whether or not they are filled.
    EXPECT_EQ(book->Numbers().size(), 28u); // seven per entry, empty ones included
    EXPECT_EQ(book->rowCount(), 4);
    // Event 113 is posted from inside the dispatch of 53, so listeners registered before
    // the phonebook hear it first.
    EXPECT_EQ(seen, (std::vector<int32_t>{EventId::kPhonebookLoaded, EventId::kPhonebook}));
}

TEST_F(ObjPhonebook, TableShowsCaptionAndTheLastNumberInKindOrder)
{
    // Entry 3 has no fields at all; it shows the language's placeholder caption and an empty
    // number cell.
    download(entryXml(1, 0, "<FileAs>Home only</FileAs><HomeTelephoneNumber>111</HomeTelephoneNumber>")
             + entryXml(2, 0,
                        "<FirstName>Eva</FirstName><HomeTelephoneNumber>111</HomeTelephoneNumber>"
                        "<MobileTelephoneNumber>222</MobileTelephoneNumber>"
                        "<OtherTelephoneNumber>333</OtherTelephoneNumber>")
             + entryXml(3, 0, ""));
    // Reads the cell's display text at row and column.
    auto cell = [&](int row, int column) { return book->data(book->index(row, column)).toString(); };
    EXPECT_EQ(cell(0, 0), "Home only");
    EXPECT_EQ(cell(0, 1), "111");
    EXPECT_EQ(cell(1, 0), "Eva");
    // Eva has home, mobile and other numbers, and the mobile one is shown.
    EXPECT_EQ(cell(1, 1), "222");
    EXPECT_EQ(cell(2, 0), lang.GetText("fld_na"));
    EXPECT_EQ(cell(2, 1), "");
    // The entry-id role gives the entry's ID (2) rather than its row (1).
    EXPECT_EQ(book->data(book->index(1, 0), TObjPhonebook::kEntryIdRole).toInt(), 2);

    struct Case {
        WCntRec entry;
        const char *caption;
    };
    // The caption takes FileAs first, then NickName, then first and last names joined by a blank.
    // With only one of those two names present there is no stray blank: "B" and "A".
    const Case cases[] = {
        {{.FileAs = "F", .NickName = "N", .FirstName = "A", .LastName = "B"}, "F"},
        {{.NickName = "N", .FirstName = "A", .LastName = "B"}, "N"},
        {{.FirstName = "A", .LastName = "B"}, "A B"},
        {{.LastName = "B"}, "B"},
        {{.FirstName = "A"}, "A"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(book->EntryCaption(c.entry), c.caption);
}

TEST_F(ObjPhonebook, UploadIsByteExact)
{
    // Drops the constructor's request so takeUploadXml sees only the upload.
    sender.sent.clear();
    // ID, NickName, Birthday, PrimaryTelephoneNumber and PictureFile are set here, but none of
    // them appears in the XML below.
    WCntRec entry{.ID = 3,
                  .UID = -1,
                  .FileAs = "F\xE5",
                  .NickName = "nick",
                  .FirstName = "A",
                  .Birthday = "2000-01-01",
                  .MobileTelephoneNumber = "0702",
                  .Body = "b\xE5",
                  .PrimaryTelephoneNumber = "9",
                  .PictureFile = "/p.jpg"};
    // Entry id -1, no update and transaction id -1 give a TRANS without an ID and a bare ENTRY.
    book->UploadEntry(entry, -1, false, -1);
    std::string line;
    const std::string xml = takeUploadXml(&line);
    // rfind from position 0 checks for a prefix; it returns 0 only if the line starts with that
    // text.
    EXPECT_EQ(line.rfind("<TRANS TYPE=\"513\"><ENTRY>", 0), 0u) << line;
    // The fields come in a fixed order, each written even when empty. Body alone carries an extra
    // UTF-8 step, so its \xE5 shows up as \xC3\xA5 even after both decoding steps.
    EXPECT_EQ(xml,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><contact><FirstName>A</FirstName><MiddleName></MiddleName>"
              "<LastName></LastName><FileAs>F\xE5</FileAs><Email1Address></Email1Address>"
              "<PersonalHomePage></PersonalHomePage><HomeAddressStreet></HomeAddressStreet>"
              "<HomeAddressPostalCode></HomeAddressPostalCode><HomeAddressCountry></HomeAddressCountry>"
              "<HomeAddressCity></HomeAddressCity><HomeAddressState></HomeAddressState>"
              "<HomeTelephoneNumber></HomeTelephoneNumber><HomeFaxNumber></HomeFaxNumber>"
              "<OtherTelephoneNumber></OtherTelephoneNumber><MobileTelephoneNumber>0702</MobileTelephoneNumber>"
              "<PagerNumber></PagerNumber><CompanyName></CompanyName><JobTitle></JobTitle>"
              "<Department></Department><BusinessAddressStreet></BusinessAddressStreet>"
              "<BusinessAddressCity></BusinessAddressCity><BusinessAddressPostalCode></BusinessAddressPostalCode>"
              "<BusinessAddressState></BusinessAddressState><BusinessTelephoneNumber></BusinessTelephoneNumber>"
              "<BusinessAddressCountry></BusinessAddressCountry><BusinessFaxNumber></BusinessFaxNumber>"
              "<BusinessHomePage></BusinessHomePage><OfficeLocation></OfficeLocation><Body>b\xC3\xA5</Body></contact>");
    // The text is doubled UTF-8 before its Base64: "\xE5" travels as four bytes.
    const std::string raw = Base64ToStr(line.substr(25, line.find("</ENTRY>") - 25));
    // The payload starts after the 25 bytes of <TRANS TYPE="513"><ENTRY>. FileAs \xE5 goes C3 A5
    // after the first step, then C3 83 C2 A5 after the second.
    EXPECT_NE(raw.find("F\xC3\x83\xC2\xA5<"), std::string::npos);

    struct Case {
        int32_t uid, entryId;
        bool update;
        int32_t transId;
        const char *head;
    };
    // An update uses TYPE 512 and a new entry TYPE 513. A transaction id of -1 drops TRANS's ID,
    // but 0 keeps it. Entry id -1 and UID -1 drop their ENTRY attributes, while UID 0 is still
    // written.
    const Case cases[] = {
        {0, -1, false, 4, "<TRANS TYPE=\"513\" ID=\"4\"><ENTRY UID=\"0\">"},
        {-1, 8, true, 0, "<TRANS TYPE=\"512\" ID=\"0\"><ENTRY ID=\"8\">"},
        {15, 8, true, 2, "<TRANS TYPE=\"512\" ID=\"2\"><ENTRY ID=\"8\" UID=\"15\">"},
    };
    for (const Case &c : cases) {
        WCntRec e{.UID = c.uid, .FileAs = "x"};
        book->UploadEntry(e, c.entryId, c.update, c.transId);
        const std::string sent = sender.takeOne();
        EXPECT_EQ(sent.rfind(c.head, 0), 0u) << sent;
        // ends_with checks that the line closes both elements with nothing after them.
        EXPECT_TRUE(sent.ends_with("</ENTRY></TRANS>")) << sent;
    }
}

// What an upload sends, the download reads back: every uploaded field, the notes with
// their extra step included, for every byte a Latin-1 text can hold.
TEST_F(ObjPhonebook, UploadAndDownloadRoundTrip)
{
    // Every byte value from 1 to 255 except '<', '>', CR and LF.
    std::string allBytes;
    for (int byte = 1; byte < 256; ++byte)
        if (byte != '<' && byte != '>' && byte != '\r' && byte != '\n')
            allBytes += static_cast<char>(byte);
    // Includes a text that already looks like UTF-8, C1 control bytes, a literal entity and CRLF.
    // These are the inputs most likely to be decoded once too often or too rarely.
    const std::string texts[] = {"Anteckning: \xE5 \xE4 \xF6 \xE9 \xFC \xDF",
                                 "\x7F del",
                                 "x\xC3\xA5y (looks like UTF-8)",
                                 "\x80\x9F\xA0\xFF",
                                 "v\xE5\xFF&amp;\r\nsecond line",
                                 "i" + allBytes + "i"};
    for (const std::string &text : texts) {
        SCOPED_TRACE(text);
        WCntRec entry{.UID = 0};
        int n = 0;
        // Each of the nine uploaded fields gets its own prefix, v0 to v8, so a value landing in
        // the wrong field cannot go unnoticed.
        for (std::string *field :
             {&entry.FileAs, &entry.FirstName, &entry.MiddleName, &entry.LastName, &entry.Email1Address,
              &entry.HomeAddressStreet, &entry.BusinessFaxNumber, &entry.OfficeLocation, &entry.Body})
            *field = "v" + std::to_string(n++) + text;
        // The expected form comes from the static cleaner, not from the upload itself.
        WCntRec cleaned = entry;
        TObjPhonebook::CleanForUpload(cleaned);
        sender.sent.clear();
        book->UploadEntry(entry, -1, false, 1);
        // The upload cleans the caller's record in place, exactly as CleanForUpload does.
        EXPECT_EQ(entry, cleaned);
        const std::string line = sender.takeOne();
        const auto open = line.find('>', line.find("<ENTRY")) + 1;
        // The sent payload is decoded directly; the second argument becomes the ID, so 40 is set
        // on the expected record too.
        const WCntRec back = TObjPhonebook::DecodeEntry(line.substr(open, line.find("</ENTRY>") - open), 40, 0);
        WCntRec expected = cleaned;
        expected.ID = 40;
        EXPECT_EQ(back, expected);
        // EncodeEntry's output decodes to the same record, so saving a downloaded entry loses
        // nothing.
        EXPECT_EQ(TObjPhonebook::DecodeEntry(TObjPhonebook::EncodeEntry(back), 40, 0), expected) << "saved again";
    }
}

TEST_F(ObjPhonebook, CleaningBeforeUpload)
{
    // A different field is chosen for each rule, so the fields that keep line breaks and the field
    // left alone can be told apart.
    WCntRec entry{.FileAs = "a<b>c",
                  .FirstName = "x\r\ny",
                  .Email1Address = "<script>",
                  .HomeAddressStreet = "Road 1\r\nFlat <2>",
                  .BusinessAddressStreet = "A\nB",
                  .Body = "n1\r\nn2>",
                  .PrimaryTelephoneNumber = "not uploaded <"};
    sender.sent.clear();
    book->UploadEntry(entry, -1, false, 0);
    // Angle brackets become parentheses in every uploaded field checked here, addresses and notes
    // included.
    EXPECT_EQ(entry.FileAs, "a(b)c");
    // In FirstName, CR and LF each become a blank, while the street address and Body keep their
    // line breaks.
    EXPECT_EQ(entry.FirstName, "x  y");
    EXPECT_EQ(entry.Email1Address, "(script)");
    EXPECT_EQ(entry.HomeAddressStreet, "Road 1\r\nFlat (2)");
    EXPECT_EQ(entry.BusinessAddressStreet, "A\nB");
    EXPECT_EQ(entry.Body, "n1\r\nn2)");
    // PrimaryTelephoneNumber is not uploaded and keeps its '<' untouched.
    EXPECT_EQ(entry.PrimaryTelephoneNumber, "not uploaded <");
    const std::string xml = takeUploadXml();
    // The document sent carries the cleaned text, not the original.
    EXPECT_NE(xml.find("<FileAs>a(b)c</FileAs>"), std::string::npos);
}

TEST_F(ObjPhonebook, FindNumberAndDisplayName)
{
    // The mobile number is stored with a dash and a blank, to exercise matching against its
    // normalised form.
    download(entryXml(1, 0, "<FileAs>Anna</FileAs><MobileTelephoneNumber>070-12 34</MobileTelephoneNumber>")
             + entryXml(2, 0,
                        "<FileAs>Bo</FileAs><HomeTelephoneNumber>0812</HomeTelephoneNumber>"
                        "<OtherTelephoneNumber>0812</OtherTelephoneNumber>"));
    // Replaces a leading 0 with 0046 and leaves other numbers as they are.
    book->SetDialPrefixRewrite(
        [](std::string_view n) { return n.substr(0, 1) == "0" ? "0046" + std::string(n.substr(1)) : std::string(n); });
    struct Case {
        const char *number;
        int32_t entry; // -1: none
        const char *kind;
    };
    // Trace: the stored "070-12 34" loses its blanks and dash to become 0701234, and the rewrite
    // makes it 0046701234. "07012 34" matches neither the stored text nor that rewritten form.
    const Case cases[] = {
        {"070-12 34", 1, "PHONE_MOBILE"}, // as stored
        {"004670123"
         "4",
         1, "PHONE_MOBILE"}, // blanks and dashes out, then rewritten
        {"07012 34", -1, ""},
        {"0812", 2, "PHONE_OTHER"}, // the last match wins
        {"", -1, ""},
        {"08", -1, ""}, // too short to mean anything
    };
    for (const Case &c : cases) {
        const WPCntRec *found = book->FindNumber(c.number);
        if (c.entry < 0) {
            EXPECT_EQ(found, nullptr) << c.number;
            // With no match, the display name is the number as given.
            EXPECT_EQ(book->DisplayNameForNumber(c.number), QString::fromLatin1(c.number));
        } else {
            ASSERT_NE(found, nullptr) << c.number;
            EXPECT_EQ(found->EntryID, c.entry);
            EXPECT_EQ(found->Kind, c.kind);
        }
    }
    // The entry's caption plus the label of the matching kind. Other is the last match, as in the
    // table above.
    EXPECT_EQ(book->DisplayNameForNumber("0812"), "Bo (Other)");
    // A number whose entry is gone is no match.
    book->RemoveEntry(2, false);
    // Entry 2's numbers are not found once it is removed.
    EXPECT_EQ(book->FindNumber("0812"), nullptr);
    // The number id resolves to the stored text, dash and blank included.
    EXPECT_EQ(book->GetNumberById(book->NumbersOfEntry(1).back()->ID), "070-12 34");
    // An unknown id gives an empty string.
    EXPECT_EQ(book->GetNumberById(9999), "");
}

TEST_F(ObjPhonebook, DuplicatesByFingerprint)
{
    // Body holds '<', so its cleaned form differs from what IsDuplicate is given.
    const WCntRec twin{.FileAs = "Same", .Email1Address = "a@b.c", .Body = "x<y"};
    WCntRec stored = twin;
    TObjPhonebook::CleanForUpload(stored);
    // Two equal stored copies are allowed, and the look-up still answers true.
    book->AddEntry(WCntRec{stored});
    book->AddEntry(WCntRec{stored});
    EXPECT_TRUE(book->IsDuplicate(twin)); // compared in its cleaned form
    WCntRec ids = twin;
    ids.ID = 123;
    ids.UID = 7;
    EXPECT_TRUE(book->IsDuplicate(ids)); // ids are not part of the fingerprint
    WCntRec other = twin;
    other.CarTelephoneNumber = "1";
    EXPECT_FALSE(book->IsDuplicate(other));
    // FileAs "abc" and LastName "ABC" give the same fingerprint: neither letter case nor which of
    // the two fields holds the text changes it.
    EXPECT_EQ(TObjPhonebook::Fingerprint(WCntRec{.FileAs = "abc"}),
              TObjPhonebook::Fingerprint(WCntRec{.LastName = "ABC"}));
    // The digest is written as 32 uppercase hex digits.
    EXPECT_EQ(TObjPhonebook::Fingerprint(WCntRec{}), "D41D8CD98F00B204E9800998ECF8427E"); // MD5 of nothing
}

// The numbers the service keeps no field for take the first empty place among the other,
// home, mobile and business numbers; a blank place counts as empty, and a number without
// a place stays where it was.
TEST_F(ObjPhonebook, UnsentNumbersTakeTheFreeUploadedPlaces)
{
    struct Case {
        WCntRec in;
        WCntRec out;
    };
    // Case 1 trace: Primary 1 goes to Other, Home2 2 to Home, Car 3 to Mobile, and each source is
    // emptied. In case 2 the blank Other counts as free, and Home is taken, so 2 goes to Mobile
    // and 3 to Business. In case 3 every place is taken, so nothing moves.
    const Case cases[] = {
        {{.PrimaryTelephoneNumber = "1", .Home2TelephoneNumber = "2", .CarTelephoneNumber = "3"},
         {.HomeTelephoneNumber = "2", .MobileTelephoneNumber = "3", .OtherTelephoneNumber = "1"}},
        {{.HomeTelephoneNumber = "h",
          .OtherTelephoneNumber = " ",
          .PrimaryTelephoneNumber = "1",
          .Home2TelephoneNumber = "2",
          .CarTelephoneNumber = "3"},
         {.HomeTelephoneNumber = "h",
          .MobileTelephoneNumber = "2",
          .OtherTelephoneNumber = "1",
          .BusinessTelephoneNumber = "3"}},
        {{.HomeTelephoneNumber = "h",
          .MobileTelephoneNumber = "m",
          .OtherTelephoneNumber = "o",
          .BusinessTelephoneNumber = "b",
          .PrimaryTelephoneNumber = "1",
          .CarTelephoneNumber = "3"},
         {.HomeTelephoneNumber = "h",
          .MobileTelephoneNumber = "m",
          .OtherTelephoneNumber = "o",
          .BusinessTelephoneNumber = "b",
          .PrimaryTelephoneNumber = "1",
          .CarTelephoneNumber = "3"}},
        {{.PrimaryTelephoneNumber = " "}, {.PrimaryTelephoneNumber = " "}},
    };
    for (const Case &c : cases) {
        WCntRec entry = c.in;
        TObjPhonebook::CarryUnsentNumbers(entry);
        EXPECT_EQ(entry, c.out) << c.in.PrimaryTelephoneNumber << "|" << c.in.HomeTelephoneNumber;
    }
}

// An imported record is a duplicate of what the service keeps of it: right after its
// upload, after the download that follows, and in a later session without the nickname
// this one remembers; its edge blanks, nickname and carried number make no difference.
TEST_F(ObjPhonebook, DuplicatesCompareWhatTheServiceKeeps)
{
    // Edge blanks, a trailing CRLF in the notes, a nickname and a number with no uploaded field:
    // each of these could make the stored copy differ from the import.
    const WCntRec imported{.ID = 100002,
                           .FileAs = " Carl Ek ",
                           .NickName = "Calle",
                           .HomeAddressPostalCode = " 41101",
                           .Body = "rad 1\r\nrad 2\r\n",
                           .PrimaryTelephoneNumber = "070-555 12 12"};
    WCntRec sent = imported;
    // The Primary number has a free Other place, so it moves there before upload.
    TObjPhonebook::CarryUnsentNumbers(sent);
    sender.sent.clear();
    book->UploadEntry(sent, -1, false, 1);
    const std::string line = sender.takeOne();
    const auto open = line.find('>', line.find("<ENTRY")) + 1;
    // The exact payload sent, kept so it can be replayed as a download in each session.
    const std::string stored = line.substr(open, line.find("</ENTRY>") - open);
    sent.ID = 40;
    // The book holds the record as sent, under ID 40, before any download.
    book->AddEntry(sent);
    EXPECT_TRUE(book->IsDuplicate(imported)) << "as uploaded";

    // Differs only in the carried number, so the comparison has to look at it.
    WCntRec changed = imported;
    changed.PrimaryTelephoneNumber = "070-555 12 13";
    for (int session = 0; session < 2; ++session) {
        SCOPED_TRACE(session);
        // Replays the stored payload as entry 40. The download replaces the whole book, so it ends
        // with this one entry.
        download("<ENTRY ID=\"40\" UID=\"-1\">" + stored + "</ENTRY>");
        ASSERT_EQ(book->Entries().size(), 1u);
        // The edge blanks of " Carl Ek " are gone in what comes back.
        EXPECT_EQ(book->Entries()[0].FileAs, "Carl Ek");
        EXPECT_EQ(book->Entries()[0].OtherTelephoneNumber, "070-555 12 12");
        EXPECT_TRUE(book->IsDuplicate(imported));
        EXPECT_FALSE(book->IsDuplicate(changed));
        // make_unique builds the new phonebook before the old one is destroyed, so for a moment
        // both are on the same queue. The new one starts without the nickname this one remembers.
        book = std::make_unique<TObjPhonebook>(queue, exec, lang); // the next start
    }
}

TEST_F(ObjPhonebook, ExportHtmlEscapesAndListsSevenNumbers)
{
    book->AddEntry(WCntRec{.ID = 1, .FileAs = "zed", .MobileTelephoneNumber = "07<1>"});
    // The length 27 keeps an embedded NUL after the 25-byte script text. The page shows the text
    // followed directly by x, with the NUL gone.
    book->AddEntry(WCntRec{.ID = 2, .FileAs = std::string("<script>alert(1)</script>\0x", 27)});
    const std::string file = m_home.path() + "book.html";
    // The title text is escaped as well, and its first letter is uppercased to Mallory.
    ASSERT_TRUE(book->ExportHtml(file, "mallory<b>"));
    const std::string html = platform::readFile(file).value_or("");
    EXPECT_NE(html.find("\t<title>Zelvo&trade; Phonebook - Mallory&lt;b&gt;</title>\n"), std::string::npos);
    EXPECT_EQ(html.find("<script>"), std::string::npos);
    EXPECT_NE(html.find("&lt;script&gt;alert(1)&lt;/script&gt;x</font>"), std::string::npos);
    EXPECT_NE(html.find("07&lt;1&gt;"), std::string::npos);
    // '<' sorts before 'z', so the escaped script entry comes first.
    EXPECT_LT(html.find("&lt;script"), html.find(">zed<")); // sorted by FileAs
    size_t count = 0;
    for (size_t at = html.find(":</font></td>"); at != std::string::npos; at = html.find(":</font></td>", at + 1))
        ++count;
    // Two entries with seven number rows each give 14 labelled rows, empty numbers included.
    EXPECT_EQ(count, 14u);
    EXPECT_NE(html.find("PHONE_CAR:"), std::string::npos);
    // A file in a folder that does not exist cannot be written, and the export returns false.
    EXPECT_FALSE(book->ExportHtml(m_home.path() + "missing/dir/x.html", "a"));
}

// The page is UTF-8 and says so (a browser set to another charset still shows "\xC3\xA5"
// as one letter), and lists the entries in the alphabet of the language of the moment.
TEST_F(ObjPhonebook, ExportHtmlIsUtf8InTheLanguagesOrder)
{
    int id = 1;
    // The names hold Latin-1 bytes above 0x7F, which the page writes as two-byte UTF-8. For
    // example, \xC4 becomes \xC3\x84.
    for (const char *name : {"Anna", "Zoe", "\xC4rla", "\xC5sa", "\xC9mile", "\xD6rjan"})
        book->AddEntry(WCntRec{.ID = id++, .FileAs = name, .MobileTelephoneNumber = "07\xB2"});
    struct Case {
        QLocale locale;
        std::vector<std::string> order;
    };
    // The Swedish order puts these three letters after Z, while the English order puts them next
    // to their base letters.
    const Case cases[] = {
        {QLocale(QLocale::Swedish, QLocale::Sweden),
         {"Anna", "\xC3\x89mile", "Zoe", "\xC3\x85sa", "\xC3\x84rla", "\xC3\x96rjan"}},
        {QLocale(QLocale::English, QLocale::UnitedStates),
         {"Anna", "\xC3\x84rla", "\xC3\x85sa", "\xC3\x89mile", "\xC3\x96rjan", "Zoe"}},
    };
    // Saves the default locale, so the tests that follow are not run in a changed one.
    const QLocale before;
    const std::string file = m_home.path() + "book.html";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        // The export sorts by the default locale at the time of the call.
        QLocale::setDefault(c.locale);
        ASSERT_TRUE(book->ExportHtml(file, "\xE5sa"));
        const std::string html = platform::readFile(file).value_or("");
        EXPECT_EQ(html.rfind("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\n<html>\n<head>\n"
                             "\t<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n"
                             "\t<title>Zelvo&trade; Phonebook - \xC3\xA5sa</title>\n",
                             0),
                  0u);
        // Converting to QString and back reproduces the bytes exactly only if they are valid
        // UTF-8.
        EXPECT_TRUE(QString::fromUtf8(html).toUtf8().toStdString() == html) << "well-formed UTF-8";
        // The number's Latin-1 byte \xB2 is written as \xC2\xB2.
        EXPECT_NE(html.find(">07\xC2\xB2</font>"), std::string::npos);
        size_t at = 0;
        for (const std::string &name : c.order) {
            // Each name is found by its bold caption cell, and each must appear after the one
            // before it.
            const size_t found = html.find("<b><font face=\"verdana\" size=\"2\">" + name + "</font>");
            ASSERT_NE(found, std::string::npos) << name;
            EXPECT_GT(found, at) << name;
            at = found;
        }
    }
    // Restores the locale saved before the loop.
    QLocale::setDefault(before);
}

TEST_F(ObjPhonebook, PictureAndNicknameSurviveAReload)
{
    const std::string picture = m_home.path() + "me.jpg";
    // The file must exist: once it is removed, the same look-up returns nothing.
    ASSERT_TRUE(platform::writeFileAtomically(picture, "jpg"));
    download(entryXml(4, 0, "<FileAs>Eva</FileAs><HomeTelephoneNumber>0123</HomeTelephoneNumber>"));
    // Works on a copy of the downloaded entry, then replaces the original with it.
    WCntRec edited = *book->FindEntry(4);
    edited.PictureFile = picture;
    edited.NickName = "Evi";
    book->RemoveEntry(4, true);
    book->AddEntry(edited);
    // The picture is found through a number of its entry.
    EXPECT_EQ(book->PictureForNumber("0123"), picture);

    // A fresh download replaces the entries. Entry 4 gets back the picture and nickname stored for
    // it, and the new entry 5 gets none.
    download(entryXml(4, 0, "<FileAs>Eva</FileAs><HomeTelephoneNumber>0123</HomeTelephoneNumber>")
             + entryXml(5, 0, "<FileAs>Other</FileAs>"));
    EXPECT_EQ(book->FindEntry(4)->PictureFile, picture);
    EXPECT_EQ(book->FindEntry(4)->NickName, "Evi");
    EXPECT_EQ(book->FindEntry(5)->PictureFile, "");
    // Number ids keep counting across reloads.
    EXPECT_GT(book->NumbersOfEntry(4).front()->ID, 14);

    // The file went away: no picture to show.
    ASSERT_EQ(std::remove(picture.c_str()), 0);
    // The path is still recorded, but no picture is returned once the file is missing.
    EXPECT_EQ(book->PictureForNumber("0123"), "");
}

// One user, bob, with uid 9. The status it reports is whatever the test sets, 0 by default.
class FakeDirectory : public ContactDirectory {
public:
    std::vector<std::string> UsernameList() const override { return {"bob"}; }
    std::string GetUsername(int32_t uid) const override { return uid == 9 ? "bob" : ""; }
    int32_t GetStatus(int32_t) const override { return status; }
    int32_t FindUidByUsername(std::string_view name) const override { return name == "bob" ? 9 : -1; }
    int32_t status = 0;
};

TEST_F(ObjPhonebook, EntryMenu)
{
    // UID 9 links the entry to bob in the fake directory.
    book->AddEntry(WCntRec{.ID = 1, .UID = 9, .HomeTelephoneNumber = "0812", .MobileTelephoneNumber = "0701"});
    FakeDirectory contacts;
    using Action = EntryMenuItem::Action;
    // Writes each item as its action number, then "d" if disabled, then each child's text in
    // brackets, then a blank.
    auto summary = [](const std::vector<EntryMenuItem> &menu) {
        std::string text;
        for (const EntryMenuItem &item : menu) {
            text += std::to_string(static_cast<int>(item.action)) + (item.enabled ? "" : "d");
            for (const EntryMenuItem &child : item.children)
                text += "[" + child.text.toStdString() + "]";
            text += " ";
        }
        return text;
    };
    // The last argument, 1, is not bob's uid, so the dial item is present.
    const auto menu = book->BuildEntryMenu(1, contacts, 1);
    ASSERT_GE(menu.size(), 3u);
    EXPECT_EQ(menu[0].action, Action::DialContact);
    EXPECT_EQ(menu[0].text, "bob");
    EXPECT_EQ(menu[0].tag, 9);
    // Two submenus list the same two numbers as "Label (number)". The dial item comes first and is
    // disabled.
    EXPECT_EQ(summary(menu), "1d 0 2[Home (0812)][Mobile (0701)] 2[Home (0812)][Mobile (0701)] 0 5 6 7 0 8 ");
    // A child's tag is a number id, and the phonebook resolves it to the number text.
    EXPECT_EQ(book->GetNumberById(menu[2].children[1].tag), "0701");
    // The own user gets no dial item.
    EXPECT_EQ(summary(book->BuildEntryMenu(1, contacts, 9)).substr(0, 2), "2[");
}

} // namespace
