// The phonebook over a real session with the scripted front-end server: the download is
// listed, a new entry travels as TRANS 513 and is listed once the server accepts it, and
// an import of a two-contact "contacts.adr" sends one TRANS 513 per ticked row, then 511.
#include "contacts/phonebook/ObjPhonebook.h"
#include "core/brand/LangMod.h"
#include "core/net/ObjComm.h"
#include "core/protocol/ObjEvent.h"
#include "core/protocol/ObjEventQue.h"
#include "core/text/TextCodec.h"
#include "platform/FileIo.h"
#include "platform/Paths.h"
#include "platform/SystemInfo.h"
#include "tests/support/FakePromptService.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TempHome.h"
#include "tests/support/Waits.h"
#include "ui/dialogs/dlg_AddWContact.h"
#include "ui/dialogs/dlg_ImportContacts.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using namespace std::chrono_literals;

// The scripted server sends this greeting as soon as the client connects, before the client has
// sent anything.
const std::string kHello = "<TRANS TYPE=\"0\"><PROTOCOL>2.6.0</PROTOCOL><VERSION>srv-1</VERSION><TIMESTAMP>1700000000"
                           "</TIMESTAMP><RAND>12345</RAND><COOKIE>1</COOKIE><UDP_PORT>1066</UDP_PORT></TRANS>";
// This is the answer to the login request, which is matched on TYPE="1". SetUp waits until
// hub->UID() reports the UID 258 carried here, so login has finished only once this reply has been
// parsed.
const std::string kLoginOk = "<TRANS TYPE=\"-1\"><RESULT>200</RESULT><USERNAME>YW5u</USERNAME><UID>258</UID>"
                             "<ZELVO_ID>9001</ZELVO_ID></TRANS>";

// This directory has no users, so every username lookup misses: FindUidByUsername gives -1 and
// GetUsername gives an empty string.
class NoContacts : public ContactDirectory {
public:
    std::vector<std::string> UsernameList() const override { return {}; }
    std::string GetUsername(int32_t) const override { return {}; }
    int32_t GetStatus(int32_t) const override { return 0; }
    int32_t FindUidByUsername(std::string_view) const override { return -1; }
};

// Only operaFile() returns a path, taken from the public opera field. The address book file is
// always empty, and setting it has no effect.
class Sources : public ImportSources {
public:
    std::string addressBookFile() override { return {}; }
    void setAddressBookFile(const std::string &) override {}
    std::string operaFile() override { return opera; }
    std::string opera;
};

// Each test starts with a logged-in session and a phonebook that already lists the single entry
// the server returns for TRANS 511.
class PhonebookEndToEnd : public TempHomeTest {
protected:
    // Every server script is registered before Connect, because the greeting and the login answer
    // are needed as soon as the client starts talking.
    void SetUp() override
    {
        // ASSERT_TRUE stops SetUp if the language pack cannot be loaded, so no test runs without
        // its texts.
        ASSERT_TRUE(lang.SetLanguageFile(platform::programDir() + "lang_pack.sib"));
        facts.ip = "192.0.2.10";
        facts.userId = "user-1000";
        options.systemInfo = &facts;
        options.apiPort = -1;
        hub = std::make_unique<TObjComm>(scheduler, options);
        server.greet({kHello});
        server.answer("TYPE=\"1\"", {kLoginOk});
        // The ENTRY body is the contact XML passed through Latin1ToUtf8 twice and then Base64. The
        // test's first checks must read FileAs "Stored" and the number "0701" back from it.
        const std::string entry = StrToBase64(
            Latin1ToUtf8(Latin1ToUtf8("<?xml version=\"1.0\" encoding=\"UTF-8\"?><contact><FileAs>Stored</FileAs>"
                                      "<MobileTelephoneNumber>0701</MobileTelephoneNumber></contact>")));
        // Every 511 request, including the reload the import sends, gets this same one-entry list
        // with ID 3. That is why the list drops back to one row at the end of the test.
        server.answer("<TRANS TYPE=\"511\">",
                      {"<TRANS TYPE=\"-511\"><ENTRY ID=\"3\" UID=\"0\">" + entry + "</ENTRY></TRANS>"});
        // Every new entry is accepted under the next free id.
        server.onLine([this](const ScriptedServer::Line &line) {
            // Only lines that begin with this head get a -513 answer; all other lines are left to
            // the answer() scripts.
            const std::string head = "<TRANS TYPE=\"513\" ID=\"";
            if (line.text.rfind(head, 0) != 0)
                return;
            // The request id is the text between ID=" and the next quote. For example, <TRANS
            // TYPE="513" ID="17"> gives "17", and the reply echoes it with nextId as the stored
            // id: 40 for the first entry, then 41 and 42.
            const std::string id = line.text.substr(head.size(), line.text.find('"', head.size()) - head.size());
            server.sendLine("<TRANS TYPE=\"-513\" ID=\"" + id + "\"><ID>" + std::to_string(nextId++)
                            + "</ID><SUCCESS>1</SUCCESS></TRANS>");
        });
        hub->SetFrontendHost(server.host());
        hub->SetFrontendPort(server.port());
        hub->SetLogin("ann", "secret");
        hub->Connect();
        // The UID 258 is known only after kLoginOk has been handled, so the phonebook below is
        // built on a logged-in session.
        ASSERT_TRUE(QTest::qWaitFor([&] { return hub->UID() == 258; }, kEventWaitMs));
        phonebook = std::make_unique<TObjPhonebook>(hub->EventQue(), hub->TransExec(), lang);
        // rowCount reaching 1 shows that the 511 download arrived and its single entry was listed.
        ASSERT_TRUE(QTest::qWaitFor([&] { return phonebook->rowCount() == 1; }, kEventWaitMs));
    }

    // Counts the client's sent lines that begin with prefix. rfind(prefix, 0) == 0 is a
    // starts-with test, and the bool adds 1 or 0.
    size_t sentCount(const std::string &prefix) const
    {
        size_t n = 0;
        for (const auto &line : server.lines())
            n += line.text.rfind(prefix, 0) == 0;
        return n;
    }

    TLangMod lang;
    platform::FixedSystemInfo facts;
    ManualScheduler scheduler;
    CommOptions options;
    ScriptedServer server;
    std::unique_ptr<TObjComm> hub;
    std::unique_ptr<TObjPhonebook> phonebook;
    FakePromptService prompt;
    // The server hands out ids starting at 40, so the editor's new entry is expected under
    // FindEntry(40).
    int nextId = 40;
};

TEST_F(PhonebookEndToEnd, DownloadNewEntryAndImport)
{
    // Column 0 holds the display name and column 1 the number, both decoded from the Base64 entry.
    EXPECT_EQ(phonebook->data(phonebook->index(0, 0)).toString(), "Stored");
    EXPECT_EQ(phonebook->data(phonebook->index(0, 1)).toString(), "0701");

    NoContacts contacts;
    // The QPointer turns null once the editor deletes itself after a successful save, which the
    // wait further down relies on.
    QPointer<TAddWContact> editor = new TAddWContact(lang, prompt, hub->EventQue(), *hub, *phonebook, contacts);
    editor->StartNew();
    // The request id is read before OK is clicked so that the exact 513 line carrying it can be
    // counted.
    const int32_t request = editor->RequestId();
    editor->Edit("first_name")->setText("New");
    editor->OkButton()->click();
    // The entry appears only after the server's -513 reply gives it id 40; the editor does not add
    // it any earlier.
    ASSERT_TRUE(QTest::qWaitFor([&] { return phonebook->FindEntry(40) != nullptr; }, kEventWaitMs));
    // Exactly one upload carries this request id, and it starts with ENTRY UID="0".
    EXPECT_EQ(sentCount("<TRANS TYPE=\"513\" ID=\"" + std::to_string(request) + "\"><ENTRY UID=\"0\">"), 1u);
    EXPECT_EQ(phonebook->rowCount(), 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor.isNull(); }, kEventWaitMs));

    Sources sources;
    sources.opera = m_home.path() + "contacts.adr";
    // The file holds two #CONTACT records; only the first has a MAIL line.
    ASSERT_TRUE(platform::writeFileAtomically(
        sources.opera, "#CONTACT\n\tNAME=Opera A\n\tMAIL=a@example.org\n\n#CONTACT\n\tNAME=Opera B\n\n"));
    QPointer<TfrmImportContacts> import =
        new TfrmImportContacts(lang, prompt, hub->EventQue(), *hub, hub->TransExec(), *phonebook, sources);
    import->SetScanPause(0ms);
    import->Start();
    import->NextButton()->click();
    // The first Next reads the file and moves to the page listing the found contacts.
    ASSERT_TRUE(QTest::qWaitFor([&] { return import->Pages()->currentWidget() == import->Tab2Page(); }, kEventWaitMs));
    // Taking the 511 count before the import lets the wait below detect the one extra reload the
    // import sends.
    const size_t requests511 = sentCount("<TRANS TYPE=\"511\">");
    import->findChild<QPushButton *>("btn_selectAll")->click();
    import->NextButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sentCount("<TRANS TYPE=\"511\">") == requests511 + 1; }, kEventWaitMs));
    // Three uploads in all: one from the editor plus one for each of the two ticked contacts.
    EXPECT_EQ(sentCount("<TRANS TYPE=\"513\""), 3u);
    // The last lines: two uploads, then the request for the whole phonebook.
    const auto &lines = server.lines();
    ASSERT_GE(lines.size(), 3u);
    // rfind(..., 0) == 0 checks that the line begins with the 513 head.
    EXPECT_EQ(lines[lines.size() - 3].text.rfind("<TRANS TYPE=\"513\"", 0), 0u);
    EXPECT_EQ(lines[lines.size() - 2].text.rfind("<TRANS TYPE=\"513\"", 0), 0u);
    // The reload request has an empty body.
    EXPECT_EQ(lines.back().text, "<TRANS TYPE=\"511\"></TRANS>");
    // The reload replaces the list with the server's, where the imports are not yet.
    ASSERT_TRUE(QTest::qWaitFor([&] { return phonebook->rowCount() == 1; }, kEventWaitMs));
    // The import dialog is deleted here, while the hub and phonebook it was built on still exist.
    delete import.data();
}

} // namespace
