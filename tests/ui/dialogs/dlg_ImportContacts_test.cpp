// The import wizard offscreen on fixture files: sources, scan, duplicates, ticking,
// uploads with their replies, a refused upload, an unreadable source, closing mid-scan.
#include "ui/dialogs/dlg_ImportContacts.h"

#include "contacts/phonebook/ObjPhonebook.h"
#include "core/brand/LangKeys.h"
#include "core/brand/LangMod.h"
#include "core/protocol/EventIds.h"
#include "core/protocol/ObjEvent.h"
#include "core/protocol/ObjEventQue.h"
#include "core/protocol/ObjTransExec.h"
#include "platform/FileIo.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "tests/support/FakePromptService.h"
#include "tests/support/FakeTransSender.h"
#include "tests/support/TempHome.h"
#include "tests/support/Waits.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

// Records name only the fields a case sets; the rest keep their defaults on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

using namespace std::chrono_literals;

// Sources are plain strings, and setAddressBookFile records a choice so a test can check that it
// is kept.
class FixedSources : public ImportSources {
public:
    std::string addressBookFile() override { return addressBook; }
    void setAddressBookFile(const std::string &path) override { addressBook = path; }
    std::string operaFile() override { return opera; }
    std::string addressBook;
    std::string opera;
};

class ImportContacts : public TempHomeTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(lang.SetLanguageFile(platform::programDir() + "lang_pack.sib"));
        vcf = m_home.path() + "book.vcf";
        adr = m_home.path() + "contacts.adr";
        // The vCard file holds two contacts, one with a mobile number and one with only an email
        // address. The adr file holds one contact with a phone number.
        ASSERT_TRUE(platform::writeFileAtomically(vcf, "BEGIN:VCARD\nFN:Ann\nTEL;CELL:0701\nEND:VCARD\n"
                                                       "BEGIN:VCARD\nFN:Ben\nEMAIL:ben@example.org\nEND:VCARD\n"));
        ASSERT_TRUE(platform::writeFileAtomically(adr, "#CONTACT\n\tNAME=Cy\n\tPHONE=0303\n\n"));
        // The spy records the id of every event on the queue, so a test can check that a given
        // event was posted.
        auto *spy = new TObjEventListener("SPY");
        spy->SetOnEvent([this](const TObjEvent &e) { seen.push_back(e.Id()); });
        queue.Add(spy);
        phonebook = std::make_unique<TObjPhonebook>(queue, exec, lang);
        // Cleared so the list starts empty whatever the phonebook sent while it was being built.
        sender.sent.clear();
    }

    // The QPointer is null when the dialog has already deleted itself, as it does when closed or
    // when the session goes offline.
    void TearDown() override
    {
        if (dialog)
            delete dialog.data();
    }

    void open()
    {
        dialog = new TfrmImportContacts(lang, prompt, queue, sender, exec, *phonebook, sources);
        // With no pause the scan runs straight through; ClosingMidScanAndGoingOffline raises the
        // pause to hold the scan after its first row.
        dialog->SetScanPause(0ms);
        dialog->Start();
    }

    bool waitForPage(QWidget *page)
    {
        // Checks dialog first because the dialog can delete itself during the wait; gives false
        // after kEventWaitMs.
        return QTest::qWaitFor([&] { return dialog && dialog->Pages()->currentWidget() == page; }, kEventWaitMs);
    }

    QStringList rows() const
    {
        QStringList names;
        for (int i = 0; i < dialog->ContactView()->topLevelItemCount(); ++i)
            names << dialog->ContactView()->topLevelItem(i)->text(0);
        return names;
    }

    // Posts the server's answer to one upload: TRANS_ID matches the ID attribute of the upload
    // request, ID is the new phonebook id, and SUCCESS is 1 or 0.
    void reply(int32_t transId, int32_t id, int success)
    {
        auto event = std::make_unique<TObjEvent>(EventId::kPhonebookEntryAdded);
        event->AddIntTag("TRANS_ID", transId);
        event->AddIntTag("ID", id);
        event->AddIntTag("SUCCESS", success);
        queue.Post(std::move(event));
    }

    TLangMod lang;
    FakePromptService prompt;
    TObjEventQue queue;
    FakeTransSender sender;
    TObjTransExec exec{sender};
    std::unique_ptr<TObjPhonebook> phonebook;
    FixedSources sources;
    QPointer<TfrmImportContacts> dialog;
    std::string vcf;
    std::string adr;
    std::vector<int32_t> seen;
};

TEST_F(ImportContacts, NoSourceUntilAFileIsChosen)
{
    open();
    // No adr file is configured, so its tick box stays hidden.
    EXPECT_FALSE(dialog->OperaBox()->isVisibleTo(dialog));
    EXPECT_FALSE(dialog->AddressBookBox()->isChecked());
    EXPECT_FALSE(dialog->NextButton()->isEnabled());
    // No path is queued, so the fake file dialog returns nothing and Next stays disabled.
    dialog->ChooseButton()->click(); // cancelled
    EXPECT_FALSE(dialog->NextButton()->isEnabled());
    prompt.chooseFile(QString::fromStdString(vcf));
    dialog->ChooseButton()->click();
    EXPECT_TRUE(dialog->AddressBookBox()->isChecked());
    EXPECT_TRUE(dialog->NextButton()->isEnabled());
    EXPECT_EQ(sources.addressBook, vcf); // kept for the next time
    dialog->AddressBookBox()->setChecked(false);
    EXPECT_FALSE(dialog->NextButton()->isEnabled());
}

TEST_F(ImportContacts, OneContactFoundReadsAsOne)
{
    sources.opera = adr;
    open();
    dialog->NextButton()->click();
    ASSERT_TRUE(waitForPage(dialog->Tab2Page()));
    ASSERT_EQ(rows(), QStringList{"Cy"});
    auto *found = dialog->findChild<QLabel *>("lbl_page2");
    // With a single contact found, the wording is singular, and switching language rewrites it at
    // once.
    EXPECT_EQ(found->text(), "1 new contact was found. Tick it if you want to add it to your phonebook.");
    lang.SetActiveLanguage(TLangMod::kSwedish);
    EXPECT_EQ(found->text(), "1 ny kontakt hittades. Markera den om du vill lägga till den i telefonboken.");
}

TEST_F(ImportContacts, ScanDropsDuplicatesThenUploadsTheTickedRows)
{
    // This entry shares its email address with the second vCard contact, so the scan drops that
    // contact and two rows remain.
    phonebook->AddEntry(WCntRec{.ID = 1, .FileAs = "Ben", .Email1Address = "ben@example.org"});
    sources.addressBook = vcf;
    sources.opera = adr;
    open();
    EXPECT_TRUE(dialog->OperaBox()->isChecked());
    dialog->NextButton()->click();
    ASSERT_TRUE(waitForPage(dialog->Tab2Page()));
    EXPECT_EQ(rows(), (QStringList{"Ann", "Cy"}));
    EXPECT_TRUE(dialog->findChild<QLabel *>("lbl_page2")->text().startsWith("2 "));

    dialog->NextButton()->click(); // nothing ticked
    // Next with no row ticked shows the info_2 message, stays on the list and sends nothing.
    EXPECT_TRUE(prompt.shown(lang.GetText(LangKey::info_2)));
    EXPECT_EQ(dialog->Pages()->currentWidget(), dialog->Tab2Page());
    EXPECT_TRUE(sender.sent.empty());

    dialog->findChild<QPushButton *>("btn_selectAll")->click();
    dialog->NextButton()->click();
    EXPECT_EQ(dialog->Pages()->currentWidget(), dialog->ProgressPage());
    ASSERT_EQ(sender.sent.size(), 2u);
    // Each ticked row goes out as its own request, with IDs 0 and 1 in row order, and a
    // kPhonebookChanged event is posted by this point.
    EXPECT_EQ(sender.sent[0].rfind("<TRANS TYPE=\"513\" ID=\"0\"><ENTRY>", 0), 0u) << sender.sent[0];
    EXPECT_EQ(sender.sent[1].rfind("<TRANS TYPE=\"513\" ID=\"1\"><ENTRY>", 0), 0u) << sender.sent[1];
    EXPECT_NE(std::find(seen.begin(), seen.end(), EventId::kPhonebookChanged), seen.end());
    sender.sent.clear();

    reply(7, 500, 1); // no such upload: nothing changes
    reply(1, 0, 0);   // refused: listed as not added
    EXPECT_EQ(dialog->Pages()->currentWidget(), dialog->ProgressPage());
    // After the last reply, the wizard returns to the list with the refused row marked and first.
    // The accepted row is added to the phonebook under id 321 with its vCard mobile number, and
    // one more request is sent.
    reply(0, 321, 1);
    EXPECT_EQ(dialog->Pages()->currentWidget(), dialog->Tab2Page());
    EXPECT_EQ(rows(), (QStringList{"Cy " + lang.GetText(LangKey::info_import_row_failed), "Ann"}));
    ASSERT_NE(phonebook->FindEntry(321), nullptr);
    EXPECT_EQ(phonebook->FindEntry(321)->MobileTelephoneNumber, "0701");
    EXPECT_EQ(sender.sent, std::vector<std::string>{"<TRANS TYPE=\"511\"></TRANS>"});
    sender.sent.clear();
    reply(0, 321, 1); // the end check ran once; later replies change nothing
    EXPECT_TRUE(sender.sent.empty());
}

TEST_F(ImportContacts, AllDuplicatesShowNothingFound)
{
    // This entry has the same name and number as the adr contact, so nothing new is found; the
    // wizard goes straight to Tab3Page with Next hidden.
    phonebook->AddEntry(WCntRec{.FileAs = "Cy", .PrimaryTelephoneNumber = "0303"});
    sources.opera = adr;
    open();
    dialog->NextButton()->click();
    ASSERT_TRUE(waitForPage(dialog->Tab3Page()));
    EXPECT_FALSE(dialog->NextButton()->isVisibleTo(dialog));
}

TEST_F(ImportContacts, AnUnreadableSourceIsReportedAndTheOtherRead)
{
    sources.addressBook = vcf;
    sources.opera = adr;
    open();
    ASSERT_EQ(std::remove(vcf.c_str()), 0); // gone between detection and scan
    dialog->NextButton()->click();
    ASSERT_TRUE(waitForPage(dialog->Tab2Page()));
    EXPECT_EQ(rows(), QStringList{"Cy"});
    ASSERT_EQ(prompt.boxes().size(), 1u);
    // The failed source is reported by a non-blocking box that names the file, and the other
    // source's contact is still listed.
    EXPECT_FALSE(prompt.boxes()[0].blocking);
    EXPECT_TRUE(prompt.boxes()[0].text.contains("book.vcf"));
}

TEST_F(ImportContacts, ClosingMidScanAndGoingOffline)
{
    sources.addressBook = vcf;
    sources.opera = adr;
    open();
    // A 60-second pause holds the scan after its first row, so the close lands while the scan is
    // still running.
    dialog->SetScanPause(60s);
    const int listeners = queue.GetCount();
    dialog->NextButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->ContactView()->topLevelItemCount() == 1; }, kEventWaitMs));
    dialog->close(); // the long pause ends at once
    // Closing removes the dialog's listener from the queue, and the dialog then deletes itself.
    EXPECT_EQ(queue.GetCount(), listeners - 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, kEventWaitMs));

    open();
    // A kOffline event on the queue also closes a dialog that is open.
    queue.Post(std::make_unique<TObjEvent>(EventId::kOffline));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, kEventWaitMs));
}

// With nothing stored, both paths are empty. An address book path is returned only while it names
// a file, and the other source is found once its contacts.adr file exists under .opera in the home
// folder.
TEST_F(ImportContacts, RegistrySourcesFindTheFilesInTheirPlaces)
{
    platform::Registry registry;
    RegistryImportSources found(registry);
    EXPECT_EQ(found.addressBookFile(), "");
    EXPECT_EQ(found.operaFile(), "");
    found.setAddressBookFile(vcf);
    EXPECT_EQ(found.addressBookFile(), vcf);
    found.setAddressBookFile(m_home.path()); // a folder is no file
    EXPECT_EQ(found.addressBookFile(), "");
    const std::string opera = platform::homeDir() + ".opera/contacts.adr";
    ASSERT_TRUE(platform::makeFolders(platform::homeDir() + ".opera"));
    ASSERT_TRUE(platform::writeFileAtomically(opera, "#CONTACT\n"));
    EXPECT_EQ(found.operaFile(), opera);
}

} // namespace
