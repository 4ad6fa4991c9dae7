// The phonebook entry editor and the vCard number chooser offscreen: display-name rule,
// validation, the notes' typing limit, photo sizes, the three modes with their replies,
// the link rule, dialling.
#include "ui/dialogs/dlg_AddWContact.h"
#include "ui/dialogs/dlg_VCard.h"

#include "contacts/phonebook/ObjPhonebook.h"
#include "contacts/phonebook/ObjvCard.h"
#include "core/brand/LangKeys.h"
#include "core/brand/LangMod.h"
#include "core/protocol/EventIds.h"
#include "core/protocol/ObjEvent.h"
#include "core/protocol/ObjEventQue.h"
#include "core/protocol/ObjTransExec.h"
#include "platform/FileIo.h"
#include "platform/Paths.h"
#include "tests/support/FakePromptService.h"
#include "tests/support/FakeTransSender.h"
#include "tests/support/TempHome.h"
#include "tests/support/Waits.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>

// Records name only the fields a case sets; the rest keep their defaults on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// Only uid 9 and uid 10 have names, and every uid reports status 1. Any other name gives -1 and
// any other uid an empty string.
class Directory : public ContactDirectory {
public:
    std::vector<std::string> UsernameList() const override { return {"bob", "eve"}; }
    std::string GetUsername(int32_t uid) const override { return uid == 9 ? "bob" : uid == 10 ? "eve" : ""; }
    int32_t GetStatus(int32_t) const override { return 1; }
    int32_t FindUidByUsername(std::string_view name) const override
    {
        return name == "bob" ? 9 : name == "eve" ? 10 : -1;
    }
};

class AddWContact : public TempHomeTest {
protected:
    // A listener called SPY records every event id and the NUMBER of each dial event. Whatever the
    // phonebook sent while it was being built is cleared, so each test sees only its own sends.
    void SetUp() override
    {
        ASSERT_TRUE(lang.SetLanguageFile(platform::programDir() + "lang_pack.sib"));
        auto *spy = new TObjEventListener("SPY");
        spy->SetOnEvent([this](const TObjEvent &e) {
            seen.push_back(e.Id());
            if (e.Id() == EventId::kDialNumber)
                dialled = e.GetStr("NUMBER");
        });
        queue.Add(spy);
        phonebook = std::make_unique<TObjPhonebook>(queue, exec, lang);
        sender.sent.clear();
    }
    // A dialog that closed itself has already nulled the QPointer, so only one still open is
    // deleted here.
    void TearDown() override
    {
        if (dialog)
            delete dialog.data();
    }
    // Each call replaces dialog, so a test that makes several editors waits for the previous one
    // to be gone first.
    TAddWContact &make()
    {
        dialog = new TAddWContact(lang, prompt, queue, sender, *phonebook, contacts);
        return *dialog;
    }
    // Builds the reply the editor waits for: TRANS_ID selects the request, ID is the stored entry
    // id, and SUCCESS is 0 or 1.
    void reply(int32_t id, int32_t transId, int32_t entryId, int success)
    {
        auto event = std::make_unique<TObjEvent>(id);
        event->AddIntTag("TRANS_ID", transId);
        event->AddIntTag("ID", entryId);
        event->AddIntTag("SUCCESS", success);
        queue.Post(std::move(event));
    }
    bool gone()
    {
        return QTest::qWaitFor([&] { return dialog.isNull(); }, kEventWaitMs);
    }

    TLangMod lang;
    FakePromptService prompt;
    TObjEventQue queue;
    FakeTransSender sender;
    // exec is declared after sender, so it is constructed from an already-built sender.
    TObjTransExec exec{sender};
    Directory contacts;
    std::unique_ptr<TObjPhonebook> phonebook;
    QPointer<TAddWContact> dialog;
    std::vector<int32_t> seen;
    std::string dialled;
};

TEST_F(AddWContact, DisplayNameFollowsTheNamesUntilTyped)
{
    TAddWContact &d = make();
    d.StartNew();
    d.Edit("first_name")->setText("Anna");
    d.Edit("last_name")->setText("Berg");
    // The display name joins the non-empty names in first, middle, last order: "Anna Berg", then
    // "Anna C Berg".
    EXPECT_EQ(d.Edit("display")->text(), "Anna Berg");
    d.Edit("middle_name")->setText("C");
    EXPECT_EQ(d.Edit("display")->text(), "Anna C Berg");
    d.Edit("display")->setFocus();
    // Once the user has typed into the display field, it no longer follows the name fields.
    QTest::keyClicks(d.Edit("display"), "!");
    d.Edit("first_name")->setText("Eva");
    EXPECT_EQ(d.Edit("display")->text(), "Anna C Berg!");
}

TEST_F(AddWContact, ValidationKeepsTheTabAndSendsNothing)
{
    TAddWContact &d = make();
    d.StartNew();
    // A new entry has no summary tab, so editing starts on tab 1.
    EXPECT_FALSE(d.Pages()->isTabVisible(0)); // no summary for a new entry
    EXPECT_EQ(d.Pages()->currentIndex(), 1);
    // Leaving tab 1 without a name is refused and shows info_need_name.
    d.Pages()->setCurrentIndex(2);
    EXPECT_EQ(d.Pages()->currentIndex(), 1);
    EXPECT_TRUE(prompt.shown(lang.GetText(LangKey::info_need_name)));
    // A nickname alone counts as a name; only the email check stops the OK click.
    d.Edit("nickname")->setText("Nick");
    d.Edit("email")->setText("not an address");
    d.OkButton()->click();
    EXPECT_TRUE(prompt.shown(lang.GetText(LangKey::info_bad_email)));
    EXPECT_TRUE(sender.sent.empty());
    EXPECT_FALSE(d.IsBusy());
    d.Edit("email")->setText("nick@example.org");
    d.Pages()->setCurrentIndex(2);
    EXPECT_EQ(d.Pages()->currentIndex(), 2);
}

TEST_F(AddWContact, PhotoSizeRule)
{
    // The boundary is 52224 bytes (51 × 1024): 52223 is accepted and 52224 refused, even though
    // the message speaks of 50 KB.
    EXPECT_TRUE(TAddWContact::PhotoSizeAccepted(51200));
    EXPECT_TRUE(TAddWContact::PhotoSizeAccepted(52223));
    EXPECT_FALSE(TAddWContact::PhotoSizeAccepted(52224));
    const std::string small = m_home.path() + "small.jpg";
    const std::string large = m_home.path() + "large.jpg";
    ASSERT_TRUE(platform::writeFileAtomically(small, std::string(52223, 'x')));
    ASSERT_TRUE(platform::writeFileAtomically(large, std::string(52224, 'x')));
    TAddWContact &d = make();
    d.StartNew();
    prompt.chooseFile(QString::fromStdString(large));
    d.PhotoButton()->click();
    // A refused photo leaves the filename field empty.
    EXPECT_TRUE(prompt.shown("Image is to large Max file size is 50 KB"));
    EXPECT_EQ(d.Edit("edt_photo_filename")->text(), "");
    prompt.chooseFile(QString::fromStdString(small));
    d.PhotoButton()->click();
    EXPECT_EQ(d.Edit("edt_photo_filename")->text().toStdString(), small);
}

TEST_F(AddWContact, NewEntryIsStoredBeforeTheListChanges)
{
    const std::string photo = m_home.path() + "p.jpg";
    ASSERT_TRUE(platform::writeFileAtomically(photo, "jpg"));
    TAddWContact &d = make();
    d.StartNew();
    const int32_t request = d.RequestId();
    // The angle brackets become parentheses in the stored record, as checked below.
    d.Edit("first_name")->setText("Anna <x>");
    d.Edit("nickname")->setText("An");
    d.Edit("home_mobile")->setText("0701");
    prompt.chooseFile(QString::fromStdString(photo));
    d.PhotoButton()->click();
    d.OkButton()->click();
    // The editor is busy while waiting for the reply, and nothing enters the phonebook before it.
    EXPECT_TRUE(d.IsBusy());
    const std::string sent = sender.takeOne();
    EXPECT_EQ(sent.rfind("<TRANS TYPE=\"513\" ID=\"" + std::to_string(request) + "\"><ENTRY UID=\"0\">", 0), 0u)
        << sent;
    EXPECT_TRUE(phonebook->Entries().empty());

    // A reply with a different TRANS_ID is ignored. The refusal shows info_upd_fail, clears busy,
    // and keeps the input for a retry.
    reply(EventId::kPhonebookEntryAdded, request + 1, 70, 1); // another request
    reply(EventId::kPhonebookEntryAdded, request, 0, 0);      // refused
    EXPECT_TRUE(prompt.shown(lang.GetText(LangKey::info_upd_fail)));
    EXPECT_FALSE(d.IsBusy());
    EXPECT_TRUE(phonebook->Entries().empty());
    EXPECT_EQ(d.Edit("first_name")->text(), "Anna <x>"); // the input stays

    d.OkButton()->click();
    reply(EventId::kPhonebookEntryAdded, request, 77, 1);
    // The second OK resends the entry, and the accepted reply stores it under the server's id 77.
    const WCntRec *stored = phonebook->FindEntry(77);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->FirstName, "Anna (x)"); // the cleaned record is what the list keeps
    EXPECT_EQ(stored->FileAs, "Anna (x)");
    EXPECT_EQ(stored->NickName, "An");
    EXPECT_EQ(stored->PictureFile, photo);
    // Storing the entry posts kPhonebookChanged on the queue.
    EXPECT_NE(std::find(seen.begin(), seen.end(), EventId::kPhonebookChanged), seen.end());
    EXPECT_TRUE(gone());
}

TEST_F(AddWContact, EditAndViewModes)
{
    phonebook->AddEntry(WCntRec{.ID = 5,
                                .UID = 10,
                                .FileAs = "Shown",
                                .FirstName = "Eva",
                                .LastName = "Lund",
                                .BusinessHomePage = "example.org"});
    TAddWContact &d = make();
    d.StartEdit(5);
    EXPECT_TRUE(d.IsEditMode());
    EXPECT_EQ(d.windowTitle(), lang.GetText(LangKey::cap_edit));
    EXPECT_EQ(d.Pages()->currentIndex(), 0);
    EXPECT_EQ(d.Edit("display")->text(), "Shown"); // the stored name, not the composed one
    // UID 10 selects "eve" in the user list.
    EXPECT_EQ(d.UserList()->currentText(), "eve");
    EXPECT_EQ(d.findChild<QLabel *>("sum_name")->text(), "Eva Lund");
    d.Edit("last_name")->setText("Berg");
    d.OkButton()->click();
    const std::string sent = sender.takeOne();
    EXPECT_EQ(
        sent.rfind("<TRANS TYPE=\"512\" ID=\"" + std::to_string(d.RequestId()) + "\"><ENTRY ID=\"5\" UID=\"10\">", 0),
        0u)
        << sent;
    // The update reply's ID of -1 does not move the entry; it keeps id 5.
    reply(EventId::kPhonebookEntryUpdated, d.RequestId(), -1, 1);
    ASSERT_EQ(phonebook->Entries().size(), 1u);
    EXPECT_EQ(phonebook->FindEntry(5)->LastName, "Berg");
    EXPECT_EQ(phonebook->NumbersOfEntry(5).size(), 7u);
    EXPECT_TRUE(gone());

    TAddWContact &v = make();
    // View mode makes the fields read-only, and OK closes the editor without sending anything.
    v.StartView(WCntRec{.FileAs = "Found", .FirstName = "Imported"}, 100003);
    EXPECT_TRUE(v.IsViewMode());
    EXPECT_TRUE(v.Edit("first_name")->isReadOnly());
    EXPECT_FALSE(v.UserList()->isEnabled());
    v.OkButton()->click();
    EXPECT_TRUE(sender.sent.empty());
    EXPECT_TRUE(gone());

    TAddWContact &o = make();
    o.StartNew();
    // Going offline closes an open editor.
    queue.Post(std::make_unique<TObjEvent>(EventId::kOffline));
    EXPECT_TRUE(gone());
}

// The notes' limit of 1023 characters holds for what the user adds, by key, input method
// or paste, where the caret stands; what was stored is shown whole and may only shrink.
TEST_F(AddWContact, NotesLimitHoldsForTypingOnly)
{
    // The stored 3000 characters are far past the 1023-character limit.
    const std::string stored = std::string(1500, 'a') + std::string(1500, 'b');
    phonebook->AddEntry(WCntRec{.ID = 5, .FileAs = "Long", .CompanyName = std::string(60, 'c'), .Body = stored});
    TAddWContact &d = make();
    d.StartEdit(5);
    QPlainTextEdit &notes = *d.Memo("fld_notes");
    EXPECT_EQ(notes.toPlainText().toStdString(), stored);
    EXPECT_EQ(d.Edit("company_name")->text().size(), 60) << "a stored field is never cut";
    d.Pages()->setCurrentIndex(4);
    // Switching to tab 4 puts focus on the notes, which the key clicks below rely on.
    ASSERT_EQ(d.focusWidget(), &notes);

    QTextCursor at = notes.textCursor();
    at.setPosition(10);
    notes.setTextCursor(at);
    // Over the limit, typed characters and Return are all refused, and the caret stays at 10.
    QTest::keyClicks(&notes, QStringLiteral("xy"));
    QTest::keyClick(&notes, Qt::Key_Return);
    EXPECT_EQ(notes.toPlainText().toStdString(), stored);
    EXPECT_EQ(notes.textCursor().position(), 10);
    // Backspace removes the 'a' before the caret, so the text is 2999 long with the caret at 9.
    // The following "z" is still refused because the note remains over the limit.
    QTest::keyClick(&notes, Qt::Key_Backspace);
    QTest::keyClicks(&notes, QStringLiteral("z"));
    EXPECT_EQ(notes.toPlainText().size(), 2999) << "past the limit a note only shrinks";
    EXPECT_EQ(notes.textCursor().position(), 9);
    notes.undo();
    EXPECT_EQ(notes.toPlainText().toStdString(), stored);
    at.setPosition(0);
    // Typing "Q" replaces the three selected characters. The "x" would still leave the note over
    // the limit, so it is refused.
    at.setPosition(3, QTextCursor::KeepAnchor);
    notes.setTextCursor(at);
    QTest::keyClicks(&notes, QStringLiteral("Qx"));
    EXPECT_EQ(notes.toPlainText().toStdString(), "Q" + stored.substr(3)) << "a selection takes no more than it held";

    // Below the limit: what fits goes in at the caret, the rest is refused.
    struct Case {
        const char *how;
        std::function<void()> add;
        QString expected;
    };
    // The note holds 1020 characters, three short of the limit, so each way of adding text gets
    // exactly three characters in at position 500.
    const QString full(1020, QLatin1Char('a'));
    const Case cases[] = {
        {"keys", [&] { QTest::keyClicks(&notes, QStringLiteral("bcde")); }, QStringLiteral("bcd")},
        {"paste",
         [&] {
             // A paste of "123\n45" takes only "123"; the Return in the next case counts as one
             // character, leaving room for "bc".
             QApplication::clipboard()->setText(QStringLiteral("123\n45"));
             notes.paste();
         },
         QStringLiteral("123")},
        {"input method",
         [&] {
             QInputMethodEvent composed;
             composed.setCommitString(QStringLiteral("\u00E9\u00E5\u00FC\u00DF"));
             QApplication::sendEvent(&notes, &composed);
         },
         QStringLiteral("\u00E9\u00E5\u00FC")},
        {"line break",
         [&] {
             QTest::keyClick(&notes, Qt::Key_Return);
             QTest::keyClicks(&notes, QStringLiteral("bcd"));
         },
         QStringLiteral("\nbc")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        notes.setPlainText(full);
        at = notes.textCursor();
        at.setPosition(500);
        notes.setTextCursor(at);
        c.add();
        EXPECT_EQ(notes.toPlainText(), full.left(500) + c.expected + full.mid(500));
        EXPECT_EQ(notes.textCursor().position(), 500 + c.expected.size());
        // At most three undos bring the note back to the 1020 characters.
        for (int step = 0; step < 3 && notes.document()->isUndoAvailable(); ++step)
            notes.undo();
        EXPECT_EQ(notes.toPlainText(), full);
    }
}

TEST_F(AddWContact, VCardPrefillsANewEntry)
{
    TObjvCard card(lang);
    // The editor takes the first name from the second N component and leaves the middle name
    // empty.
    ASSERT_TRUE(card.LoadFromText("BEGIN:VCARD\nN:Lund;Eva;Maria;;\nNICKNAME:Evi\nNOTE:hello\nEND:VCARD\n"));
    TAddWContact &d = make();
    d.StartFromVCard(card);
    EXPECT_EQ(d.Edit("first_name")->text(), "Eva");
    EXPECT_EQ(d.Edit("last_name")->text(), "Lund");
    EXPECT_EQ(d.Edit("middle_name")->text(), "");
    EXPECT_EQ(d.Edit("nickname")->text(), "Evi");
    EXPECT_EQ(d.Memo("fld_notes")->toPlainText(), "hello");
    // A prefilled new entry has no stored id, so ShownEntryId is -1.
    EXPECT_EQ(d.ShownEntryId(), -1);
}

TEST(AddWContactLinks, OnlyWebAndMailLinksOpen)
{
    struct Case {
        const char *text;
        bool mailto;
        const char *link;
    };
    const Case cases[] = {
        {"http://example.org/a", false, "http://example.org/a"},
        {"HTTPS://example.org", false, "HTTPS://example.org"},
        {"example.org", false, "http://example.org"},
        {"  example.org  ", false, "http://example.org"},
        {"ann@example.org", true, "mailto:ann@example.org"},
        {"ann@example.org", false, ""},
        {"mailto:ann@example.org", true, "mailto:ann@example.org"},
        {"file:///etc/passwd", false, ""},
        {"javascript:alert(1)", true, ""},
        {"", false, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TAddWContact::LinkTarget(c.text, c.mailto), c.link) << c.text;
}

TEST_F(AddWContact, VCardChooserDialsTheChosenNumber)
{
    TObjvCard card(lang);
    ASSERT_TRUE(card.LoadFromText("BEGIN:VCARD\nFN:Bo\nTEL;CELL:0701\nTEL;HOME:0802\nEND:VCARD\n"));
    QPointer<TfrmVCard> chooser = new TfrmVCard(lang, queue);
    chooser->Start(card);
    EXPECT_EQ(chooser->ShownName(), "Bo");
    // Each TEL gives one row; CELL is labelled pb_phn_mobile.
    ASSERT_EQ(chooser->NumberView()->topLevelItemCount(), 2);
    EXPECT_EQ(chooser->NumberView()->topLevelItem(0)->text(0), lang.GetText(LangKey::pb_phn_mobile));
    // Dial stays disabled until a row is chosen. Dialling posts kDialNumber with that row's
    // number, which SPY records, and the chooser then deletes itself.
    EXPECT_FALSE(chooser->DialButton()->isEnabled());
    chooser->NumberView()->setCurrentItem(chooser->NumberView()->topLevelItem(1));
    EXPECT_TRUE(chooser->DialButton()->isEnabled());
    chooser->DialButton()->click();
    EXPECT_EQ(dialled, "0802");
    EXPECT_TRUE(QTest::qWaitFor([&] { return chooser.isNull(); }, kEventWaitMs));
}

} // namespace
