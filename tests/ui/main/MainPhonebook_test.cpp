// The "My Phonebook" page: the session's phonebook on the list view with each entry's
// picture, refilled on event 59, and the commands that open the entry editor, the import
// wizard and the synchronisation, with their headers and frames in both languages; the
// editor's saves of long notes, accented notes and a photo against a service that keeps
// what it is sent.
#include "tests/ui/main/MainFormFixture.h"

#include "core/brand/LangKeys.h"
#include "core/protocol/EventIds.h"
#include "core/protocol/ObjEventInternal.h"
#include "core/protocol/ObjTransExec.h"
#include "platform/FileIo.h"
#include "tests/support/ListChecks.h"
#include "tests/support/Waits.h"
#include "ui/dialogs/dlg_AddWContact.h"
#include "ui/dialogs/dlg_ImportContacts.h"
#include "ui/dialogs/dlg_SendSMS.h"
#include "ui/dialogs/dlg_VCard.h"
#include "ui/dialogs/dlg_syncStatus.h"
#include "ui/main/DialogRegistry.h"
#include "ui/pages/PhonebookPage.h"
#include "ui/widgets/KPanelMvGrad.h"
#include "ui/widgets/MainIcons.h"
#include "ui/widgets/TitleWidth.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QHash>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTextCursor>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <map>
#include <regex>
#include <set>

namespace {

using namespace std::chrono_literals;

// The phonebook download answers with one entry, "Stored", holding the given number element.
void answerOnePhonebookEntry(ScriptedServer &server, const std::string &numberElement)
{
    const std::string entry = StrToBase64(Latin1ToUtf8(Latin1ToUtf8(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><contact><FileAs>Stored</FileAs>" + numberElement + "</contact>")));
    server.answer("<TRANS TYPE=\"511\">",
                  {"<TRANS TYPE=\"-511\"><ENTRY ID=\"3\" UID=\"0\">" + entry + "</ENTRY></TRANS>"});
}

// The answer to the phonebook download: one entry per name, with ids from 3 on.
std::string phonebookReply(std::initializer_list<const char *> names)
{
    std::string reply = "<TRANS TYPE=\"-511\">";
    int id = 3;
    for (const char *name : names)
        reply += "<ENTRY ID=\"" + std::to_string(id++) + "\" UID=\"0\">"
                 + StrToBase64(Latin1ToUtf8(Latin1ToUtf8(std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")
                                                         + "<contact><FileAs>" + name + "</FileAs></contact>")))
                 + "</ENTRY>";
    return reply + "</TRANS>";
}

// The colour most of a picture's opaque pixels have.
QRgb mainColour(const QImage &picture)
{
    QHash<QRgb, int> counts;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (qAlpha(picture.pixel(x, y)) == 255)
                ++counts[picture.pixel(x, y)];
    QRgb best = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > counts.value(best))
            best = it.key();
    return best;
}

void saveDialogPicture(QWidget &dialog, const QString &name)
{
    const QString folder = QStringLiteral(ZELVO_TEST_ARTEFACTS);
    QDir().mkpath(folder);
    QApplication::processEvents();
    EXPECT_TRUE(dialog.grab().save(folder + QLatin1Char('/') + name, "PNG")) << name.toStdString();
}

// The page is made when a login binds it, not with the window, and still gets its texts.
TEST_F(MainFormTest, PhonebookPageIsMadeByTheLoginWithItsTexts)
{
    answerLogins();
    TMainForm &offline = start();
    EXPECT_EQ(offline.findChild<QTreeView *>(QStringLiteral("Phonebook")), nullptr);
    EXPECT_NE(child<QWidget>("Tab3"), nullptr);

    start(serverArguments("anna", "pw"));
    ASSERT_TRUE(waitLoggedIn());
    ASSERT_NE(child<QTreeView>("Phonebook"), nullptr);
    EXPECT_EQ(child<QLabel>("lbl_pb_qf")->text(), "Quick find:");
    EXPECT_EQ(child<QAction>("btn_pb_add")->text(), "Add Phonebook entry...");
    child<QTabWidget>("PageParent")->setCurrentWidget(child<QWidget>("Tab3"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return child<QTreeView>("Phonebook")->isVisible(); }, kEventWaitMs));
}

TEST_F(MainFormTest, PhonebookPageListsTheDownloadAndOpensItsDialogs)
{
    answerLogins();
    answerOnePhonebookEntry(m_server, "<HomeTelephoneNumber>0812</HomeTelephoneNumber>");
    TMainForm &form = start(serverArguments("anna", "pw"));
    ASSERT_TRUE(waitLoggedIn());
    auto *view = child<QTreeView>("Phonebook");
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->model() && view->model()->rowCount() == 1; }, kEventWaitMs));
    EXPECT_EQ(view->model()->index(0, 0).data().toString(), "Stored");
    EXPECT_EQ(view->model()->index(0, 1).data().toString(), "0812");

    // Event 59 refills the view from the model.
    QSignalSpy resets(view->model(), &QAbstractItemModel::modelReset);
    m_comm->InternalEvent().PostPhonebookChanged();
    EXPECT_EQ(resets.count(), 1);

    child<QAction>("mnu_pb_add")->trigger();
    EXPECT_EQ(form.findChildren<TAddWContact *>().size(), 1);
    EXPECT_TRUE(m_prompt.boxes().empty()) << "a new entry opens without asking for its name";
    child<QAction>("mnu_import_contacts")->trigger();
    QPointer<QWidget> wizard = form.DialogRegistry().Find(TfrmImportContacts::kDialogKind);
    ASSERT_NE(qobject_cast<TfrmImportContacts *>(wizard), nullptr);

    // Going offline closes both dialogs.
    m_comm->InternalEvent().PostOffline();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return form.findChildren<TAddWContact *>().empty() && wizard.isNull(); }, kEventWaitMs));
}

// The import wizard is a window of its own: no owner, so its own task-bar entry, neither
// kept above the main window nor minimised with it; the session's end still closes it.
TEST_F(MainFormTest, TheImportWizardHasNoOwnerAndEndsWithTheSession)
{
    answerLogins();
    TMainForm &form = start(serverArguments("anna", "pw"));
    ASSERT_TRUE(waitLoggedIn());
    child<QAction>("mnu_import_contacts")->trigger();
    QPointer<QWidget> wizard = form.DialogRegistry().Find(TfrmImportContacts::kDialogKind);
    ASSERT_NE(qobject_cast<TfrmImportContacts *>(wizard), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return wizard->windowHandle() && wizard->isVisible(); }, kEventWaitMs));
    EXPECT_EQ(wizard->parent(), nullptr);
    EXPECT_EQ(wizard->windowHandle()->transientParent(), nullptr);
    EXPECT_TRUE(QApplication::topLevelWidgets().contains(wizard.data()));

    m_server.setSilent(true);
    m_server.close();
    ASSERT_TRUE(waitLoggedIn(false));
    EXPECT_TRUE(QTest::qWaitFor([&] { return wizard.isNull(); }, kEventWaitMs));
}

// Each row shows the entry picture before its caption; the number column shows none.
TEST_F(MainFormTest, PhonebookRowsShowTheEntryPicture)
{
    answerLogins();
    m_server.answer("<TRANS TYPE=\"511\">", {phonebookReply({"Ada", "Bo"})});
    start(serverArguments("anna", "pw"));
    ASSERT_TRUE(waitLoggedIn());
    auto *view = child<QTreeView>("Phonebook");
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->model() && view->model()->rowCount() == 2; }, kEventWaitMs));
    child<QTabWidget>("PageParent")->setCurrentWidget(child<QWidget>("Tab3"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->isVisible(); }, kEventWaitMs));
    view->clearSelection();

    const QImage entryPicture = GlyphPixmap(TGlyph::PhonebookEntry, 16).toImage();
    const QRgb pictureColour = mainColour(entryPicture);
    QApplication::processEvents();
    const QImage shown = view->viewport()->grab().toImage();
    for (int row = 0; row < 2; ++row) {
        const QModelIndex caption = view->model()->index(row, 0);
        EXPECT_EQ(caption.data(Qt::DecorationRole).value<QIcon>().pixmap(16, 16).toImage(), entryPicture);
        EXPECT_FALSE(view->model()->index(row, 1).data(Qt::DecorationRole).isValid());
        // Painted at the start of the caption's cell.
        const QRect cell = view->visualRect(caption);
        int painted = 0;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x < cell.left() + 24; ++x)
                painted += shown.pixel(x, y) == pictureColour ? 1 : 0;
        EXPECT_GT(painted, 20) << "row " << row;
    }
}

// "Synchronize phonebook" (its item stays hidden) opens the synchronisation dialog once:
// a second choice brings it to the front; it asks the server, reloads the phonebook when
// the server agrees and says so once the reloaded phonebook is there.
TEST_F(MainFormTest, SynchronisingThePhonebookIsOneDialogUntilTheReload)
{
    answerLogins();
    m_server.answer("<TRANS TYPE=\"511\">", {phonebookReply({"Ada"})});
    TMainForm &form = start(serverArguments("anna", "pw"));
    ASSERT_TRUE(waitLoggedIn());
    auto *view = child<QTreeView>("Phonebook");
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->model() && view->model()->rowCount() == 1; }, kEventWaitMs));
    QAction *command = child<QAction>("mnu_sync_pb");
    ASSERT_NE(command, nullptr);
    EXPECT_FALSE(command->isVisible());
    const auto dialogs = [&] { return form.findChildren<TfrmSyncStatus *>(); };

    const size_t from = m_server.lines().size();
    command->trigger();
    ASSERT_EQ(dialogs().size(), 1);
    TfrmSyncStatus *sync = dialogs()[0];
    EXPECT_EQ(form.DialogRegistry().Find(TfrmSyncStatus::kDialogKind), sync);
    EXPECT_TRUE(sync->isVisible());
    EXPECT_EQ(sync->parentWidget(), &form);
    EXPECT_GE(sync->width(),
              QFontMetrics(TitleBarFont()).horizontalAdvance(sync->windowTitle()) + TitleBarFrameWidth());
    saveDialogPicture(*sync, QStringLiteral("dlg-sync.png"));
    sync->showMinimized();
    command->trigger();
    EXPECT_EQ(dialogs().size(), 1);
    EXPECT_FALSE(sync->isMinimized());
    ASSERT_TRUE(QTest::qWaitFor([&] { return lineIndex("<TRANS TYPE=\"516\">", from) >= 0; }, kEventWaitMs));
    EXPECT_EQ(lineIndex("<TRANS TYPE=\"516\">", static_cast<size_t>(lineIndex("<TRANS TYPE=\"516\">", from)) + 1), -1)
        << "asked once";

    // The server agrees: the phonebook is asked for again, and once it came the dialog
    // reports and closes.
    const size_t agreed = m_server.lines().size();
    m_server.sendLine("<TRANS TYPE=\"-516\"><STATUS>200</STATUS></TRANS>");
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs().empty(); }, kEventWaitMs));
    EXPECT_GE(lineIndex("<TRANS TYPE=\"511\">", agreed), 0);
    EXPECT_TRUE(m_prompt.shown(text(LangKey::info_success)));
    EXPECT_EQ(form.DialogRegistry().Find(TfrmSyncStatus::kDialogKind), nullptr);

    // Closed, it opens anew.
    command->trigger();
    EXPECT_EQ(dialogs().size(), 1);
}

// The entry editor's tabs, the import wizard and the vCard number chooser open with their
// headers: pictures where they have them, and texts in the language of the moment.
TEST_F(MainFormTest, PhonebookDialogsShowTheirHeadersInBothLanguages)
{
    answerLogins();
    TMainForm &form = start(serverArguments("anna", "pw"));
    ASSERT_TRUE(waitLoggedIn());
    child<QAction>("mnu_pb_add")->trigger();
    child<QAction>("mnu_import_contacts")->trigger();
    const std::string file = platform::dataDir() + "card.vcf";
    ASSERT_TRUE(platform::writeFileAtomically(file, "BEGIN:VCARD\nFN:Bo Ek\nTEL;CELL:0701\nEND:VCARD\n"));
    form.Phonebook().OpenVCardFile(file);
    ASSERT_EQ(form.findChildren<TAddWContact *>().size(), 1);
    auto *importer = qobject_cast<TfrmImportContacts *>(form.DialogRegistry().Find(TfrmImportContacts::kDialogKind));
    ASSERT_NE(importer, nullptr);
    ASSERT_EQ(form.findChildren<TfrmVCard *>().size(), 1);
    TAddWContact &editor = *form.findChildren<TAddWContact *>()[0];
    TfrmImportContacts &wizard = *importer;
    TfrmVCard &chooser = *form.findChildren<TfrmVCard *>()[0];
    // The editor, the wizard and the chooser have a fixed dialog frame, large enough for
    // what they hold in the language of the moment.
    const auto fixedFrame = [](QWidget &dialog, QSize design) {
        EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize()) << dialog.objectName().toStdString();
        EXPECT_EQ(dialog.size(), dialog.minimumSize()) << dialog.objectName().toStdString();
        EXPECT_TRUE(dialog.size().expandedTo(dialog.minimumSizeHint()).expandedTo(design) == dialog.size())
            << dialog.objectName().toStdString();
    };

    const auto headerLines = [&] {
        QStringList lines;
        for (int tab = 1; tab <= 5; ++tab) {
            auto *header = editor.findChild<TKPanelMvGrad *>(QStringLiteral("infoBox%1").arg(tab));
            const QList<QLabel *> labels = header ? header->findChildren<QLabel *>() : QList<QLabel *>();
            if (labels.size() != 1)
                return QStringList();
            // One line, shown whole: within the tab less the header's margins (a tab not
            // shown yet is not laid out).
            const QLabel &line = *labels[0];
            EXPECT_FALSE(line.text().isEmpty()) << tab;
            EXPECT_FALSE(line.text().contains(QLatin1Char('\n'))) << tab;
            EXPECT_LE(line.fontMetrics().horizontalAdvance(line.text()), editor.Pages()->width() - 20)
                << line.text().toStdString();
            lines << line.text();
        }
        return lines;
    };
    const auto wizardText = [&] { return wizard.findChild<QLabel *>(QStringLiteral("lbl_intro"))->text(); };
    for (const char *name : {"tab2icon", "Image2"}) {
        auto *picture = wizard.findChild<QLabel *>(QString::fromLatin1(name));
        ASSERT_NE(picture, nullptr) << name;
        EXPECT_FALSE(picture->pixmap().isNull()) << name;
        EXPECT_EQ(picture->parent(), wizard.findChild<TKPanelMvGrad *>(QStringLiteral("infoBox"))) << name;
    }
    EXPECT_NE(wizard.findChild<QFrame *>(QStringLiteral("Bevel1")), nullptr);
    auto *cardName = chooser.findChild<QLabel *>(QStringLiteral("lbl_nm"));
    EXPECT_EQ(cardName->parent(), chooser.findChild<TKPanelMvGrad *>(QStringLiteral("infoBox")));
    EXPECT_EQ(cardName->text(), "Bo Ek");

    // The chooser's number labels are language texts.
    const auto numberLabel = [&] { return chooser.NumberView()->topLevelItem(0)->text(0); };

    QApplication::processEvents();
    fixedFrame(editor, QSize(489, 387));
    fixedFrame(wizard, QSize(517, 384));
    fixedFrame(chooser, QSize(349, 206));
    EXPECT_EQ(numberLabel(), "Mobile");
    const QStringList english = headerLines();
    ASSERT_EQ(english.size(), 5);
    const QString englishIntro = wizardText();
    EXPECT_TRUE(englishIntro.startsWith(QStringLiteral("This wizard")));
    saveDialogPicture(editor, QStringLiteral("dlg-entry-editor-en.png"));
    saveDialogPicture(wizard, QStringLiteral("dlg-import-en.png"));
    saveDialogPicture(chooser, QStringLiteral("dlg-vcard-en.png"));

    child<QAction>("mnu_lang2")->trigger();
    QApplication::processEvents();
    fixedFrame(editor, QSize(489, 387));
    fixedFrame(wizard, QSize(517, 384));
    fixedFrame(chooser, QSize(349, 206));
    EXPECT_EQ(numberLabel(), "Mobil");
    const QStringList swedish = headerLines();
    ASSERT_EQ(swedish.size(), 5);
    for (int tab = 0; tab < 5; ++tab)
        EXPECT_NE(swedish[tab], english[tab]) << tab;
    EXPECT_NE(wizardText(), englishIntro);
    EXPECT_FALSE(wizardText().isEmpty());
    saveDialogPicture(editor, QStringLiteral("dlg-entry-editor-sv.png"));
    saveDialogPicture(wizard, QStringLiteral("dlg-import-sv.png"));
    saveDialogPicture(chooser, QStringLiteral("dlg-vcard-sv.png"));

    // And back: nothing keeps the language it was made in.
    child<QAction>("mnu_lang1")->trigger();
    EXPECT_EQ(numberLabel(), "Mobile");
}

TEST_F(MainFormTest, AnEntrysSmsItemOpensTheSmsDialogForThatNumber)
{
    answerLogins();
    answerOnePhonebookEntry(m_server, "<MobileTelephoneNumber>+46701</MobileTelephoneNumber>");
    TMainForm &form = start(serverArguments("anna", "pw"));
    ASSERT_TRUE(waitLoggedIn());
    auto *view = child<QTreeView>("Phonebook");
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->model() && view->model()->rowCount() == 1; }, kEventWaitMs));
    child<QTabWidget>("PageParent")->setCurrentWidget(child<QWidget>("Tab3"));
    view->setCurrentIndex(view->model()->index(0, 0));

    // Enter on the entry opens its menu; its "Send SMS" sub-menu names the number.
    QStringList smsItems;
    QTimer::singleShot(0, &form, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction *action : menu->actions()) {
            if (action->menu() && action->text() == text(LangKey::pb_sms)) {
                for (QAction *item : action->menu()->actions()) {
                    smsItems << item->text();
                    if (item->isEnabled())
                        item->trigger();
                }
            }
        }
        menu->close();
    });
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Return);
    ASSERT_EQ(smsItems.size(), 1) << smsItems.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(smsItems[0].contains(QStringLiteral("+46701")));
    const auto dialogs = form.findChildren<TfrmSendSMS *>();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0]->findChild<QLineEdit *>(QStringLiteral("edt_nr"))->text(), QStringLiteral("+46701"));
}

TEST_F(MainFormTest, OneEditorPerPhonebookEntry)
{
    answerLogins();
    const auto entry = [](const char *name) {
        return StrToBase64(Latin1ToUtf8(Latin1ToUtf8(std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><contact>")
                                                     + "<FileAs>" + name + "</FileAs></contact>")));
    };
    m_server.answer("<TRANS TYPE=\"511\">",
                    {"<TRANS TYPE=\"-511\"><ENTRY ID=\"3\" UID=\"0\">" + entry("Three")
                     + "</ENTRY><ENTRY ID=\"4\" UID=\"0\">" + entry("Four") + "</ENTRY></TRANS>"});
    TMainForm &form = start(serverArguments("anna", "pw"));
    ASSERT_TRUE(waitLoggedIn());
    auto *view = child<QTreeView>("Phonebook");
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->model() && view->model()->rowCount() == 2; }, kEventWaitMs));
    const auto editors = [&] { return form.findChildren<TAddWContact *>(); };

    form.Phonebook().ShowEntry(nullptr, 3);
    ASSERT_EQ(editors().size(), 1);
    TAddWContact *three = editors()[0];
    EXPECT_TRUE(three->IsEditMode());
    EXPECT_EQ(three->ShownEntryId(), 3);
    three->showMinimized();
    form.Phonebook().ShowEntry(nullptr, 3); // brought back, not opened again
    EXPECT_EQ(editors().size(), 1);
    EXPECT_FALSE(three->isMinimized());

    form.Phonebook().ShowEntry(nullptr, 4);
    form.Phonebook().ShowEntry(nullptr, 99); // no such entry
    child<QAction>("mnu_pb_add")->trigger();
    child<QAction>("mnu_pb_add")->trigger();
    ASSERT_EQ(editors().size(), 3);
    EXPECT_TRUE(form.DialogRegistry().IsDialogOpen(TAddWContact::kDialogKind));

    // A record given without id: the record's ID finds the open editor of that entry.
    WCntRec record;
    record.ID = 4;
    record.FileAs = "Four";
    form.Phonebook().ShowEntry(&record, -1);
    EXPECT_EQ(editors().size(), 3);

    // Once closed, the entry opens again.
    three->close();
    EXPECT_EQ(form.DialogRegistry().Find(TAddWContact::kDialogKind, 3), nullptr);
    form.Phonebook().ShowEntry(nullptr, 3);
    EXPECT_NE(form.DialogRegistry().Find(TAddWContact::kDialogKind, 3), nullptr);
    EXPECT_NE(form.DialogRegistry().Find(TAddWContact::kDialogKind, 3), three);

    // The import wizard is one of a kind too.
    child<QAction>("mnu_import_contacts")->trigger();
    child<QAction>("mnu_import_contacts")->trigger();
    const QWidgetList windows = QApplication::topLevelWidgets();
    EXPECT_EQ(std::count_if(windows.begin(), windows.end(),
                            [](QWidget *window) { return qobject_cast<TfrmImportContacts *>(window) != nullptr; }),
              1);
}

TEST_F(MainFormTest, VCardFileOpensTheNumberChooserOrSaysWhyNot)
{
    answerLogins();
    TMainForm &form = start(serverArguments("anna", "pw"));
    ASSERT_TRUE(waitLoggedIn());
    const std::string file = platform::dataDir() + "card.vcf";
    ASSERT_TRUE(platform::writeFileAtomically(file, "BEGIN:VCARD\nFN:Bo\nTEL;CELL:0701\nEND:VCARD\n"));
    form.Phonebook().OpenVCardFile(file);
    const auto choosers = form.findChildren<TfrmVCard *>();
    ASSERT_EQ(choosers.size(), 1);
    EXPECT_EQ(choosers[0]->ShownName(), "Bo");
    EXPECT_TRUE(m_prompt.boxes().empty());

    form.Phonebook().OpenVCardFile(platform::dataDir()); // a folder
    ASSERT_EQ(m_prompt.boxes().size(), 1u);
    EXPECT_FALSE(m_prompt.boxes()[0].blocking);
    EXPECT_TRUE(m_prompt.boxes()[0].text.startsWith(text(LangKey::info_vcard_failed).section('[', 0, 0)));
    EXPECT_EQ(form.findChildren<TfrmVCard *>().size(), 1);
}

// "Add phonebook entry from VCard" waits in its file dialog, which keeps the event loop
// running: a session that ends meanwhile leaves no phonebook to add to, and nothing opens.
TEST_F(MainFormTest, AVCardChosenAfterTheSessionEndedOpensNothing)
{
    answerLogins();
    TMainForm &form = start(serverArguments("anna", "pw"));
    ASSERT_TRUE(waitLoggedIn());
    const std::string file = platform::dataDir() + "card.vcf";
    ASSERT_TRUE(platform::writeFileAtomically(file, "BEGIN:VCARD\nFN:Bo\nTEL;CELL:0701\nEND:VCARD\n"));
    // The form hides the item and leaves it off; shown and on, it is the command.
    QAction *command = child<QAction>("AddphonebookentryfromVCard1");
    ASSERT_NE(command, nullptr);
    command->setVisible(true);
    command->setEnabled(true);

    // Within the session the card opens in the entry editor.
    m_prompt.chooseFile(QString::fromStdString(file));
    command->trigger();
    ASSERT_EQ(form.findChildren<TAddWContact *>().size(), 1);
    delete form.findChildren<TAddWContact *>()[0];

    // The connection drops while the dialog is open, and no new login follows.
    m_prompt.chooseFile(QString::fromStdString(file));
    m_prompt.duringNextFileDialog([&] {
        m_server.setSilent(true);
        m_server.close();
        EXPECT_TRUE(QTest::qWaitFor([&] { return form.Session() == nullptr; }, kEventWaitMs));
    });
    command->trigger();
    EXPECT_EQ(m_prompt.fileDialogs().size(), 2u);
    EXPECT_EQ(form.Session(), nullptr);
    EXPECT_TRUE(form.findChildren<TAddWContact *>().empty());
}

// The service's side of the phonebook: it keeps each entry's text as an upload brought
// it, hands all of them back on every download and accepts every update and new entry,
// as the service does. Entries of other clients are put in by the test.
class ServerPhonebook {
public:
    explicit ServerPhonebook(ScriptedServer &server) : m_server(server)
    {
        server.onLine([this](const ScriptedServer::Line &line) { take(line.text); });
    }

    // An entry as another client stores it: the notes one UTF-8 step ahead of the rest.
    void put(int id, const std::string &fields, const std::string &notes)
    {
        m_entries[id] =
            StrToBase64(Latin1ToUtf8(Latin1ToUtf8("<?xml version=\"1.0\" encoding=\"UTF-8\"?><contact>" + fields
                                                  + "<Body>" + Latin1ToUtf8(notes) + "</Body></contact>")));
    }
    // A field of the n-th update the client sent, as it travelled.
    std::string uploadedField(size_t n, const std::string &name) const
    {
        if (n >= m_uploads.size())
            return "<no such upload>";
        const std::string xml = Utf8ToLatin1(Utf8ToLatin1(Base64ToStr(m_uploads[n])));
        const size_t open = xml.find("<" + name + ">");
        const size_t close = xml.find("</" + name + ">");
        if (open == std::string::npos || close == std::string::npos)
            return "<no " + name + ">";
        return xml.substr(open + name.size() + 2, close - open - name.size() - 2);
    }
    // The notes of the n-th update, their extra step undone.
    std::string uploadedNotes(size_t n) const { return Utf8ToLatin1(uploadedField(n, "Body")); }
    size_t uploadCount() const { return m_uploads.size(); }
    size_t newEntryCount() const { return m_newEntries; }

private:
    void take(const std::string &line)
    {
        if (line == "<TRANS TYPE=\"511\"></TRANS>") {
            std::string reply = "<TRANS TYPE=\"-511\">";
            for (const auto &[id, text] : m_entries)
                reply += "<ENTRY ID=\"" + std::to_string(id) + "\" UID=\"0\">" + text + "</ENTRY>";
            m_server.sendLine(reply + "</TRANS>");
            return;
        }
        // A new entry is kept under the next free id.
        static const std::regex added(R"re(<TRANS TYPE="513" ID="(\d+)"><ENTRY[^>]*>([^<]*)</ENTRY></TRANS>)re");
        std::smatch parts;
        if (std::regex_match(line, parts, added)) {
            const int id = m_nextId++;
            m_entries[id] = parts[2];
            ++m_newEntries;
            m_server.sendLine("<TRANS TYPE=\"-513\" ID=\"" + parts[1].str() + "\"><ID>" + std::to_string(id)
                              + "</ID><SUCCESS>1</SUCCESS></TRANS>");
            return;
        }
        static const std::regex update(
            R"re(<TRANS TYPE="512" ID="(\d+)"><ENTRY ID="(\d+)"[^>]*>([^<]*)</ENTRY></TRANS>)re");
        if (!std::regex_match(line, parts, update))
            return;
        m_entries[std::stoi(parts[2])] = parts[3];
        m_uploads.push_back(parts[3]);
        m_server.sendLine("<TRANS TYPE=\"-512\" ID=\"" + parts[1].str() + "\"><SUCCESS>1</SUCCESS></TRANS>");
    }

    ScriptedServer &m_server;
    std::map<int, std::string> m_entries;
    std::vector<std::string> m_uploads;
    size_t m_newEntries = 0;
    int m_nextId = 100;
};

class MainPhonebookEditorTest : public MainFormTest {
protected:
    TMainForm &startWith(int entries)
    {
        answerLogins();
        TMainForm &form = start(serverArguments("anna", "pw"));
        EXPECT_TRUE(waitLoggedIn());
        child<QTabWidget>("PageParent")->setCurrentWidget(child<QWidget>("Tab3"));
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return view().model() && view().model()->rowCount() == entries; }, kEventWaitMs));
        return form;
    }
    QTreeView &view() { return *child<QTreeView>("Phonebook"); }
    TObjPhonebook &phonebook() { return *m_form->Phonebook().Phonebook(); }

    // As the user opens an entry: selected in the list, Enter, "Properties" in its menu.
    TAddWContact *openEditor(int row)
    {
        view().setFocus();
        view().setCurrentIndex(view().model()->index(row, 0));
        QTimer::singleShot(0, m_form.get(), [this] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction *action : menu->actions())
                if (action->text() == text(LangKey::pb_properties))
                    action->trigger();
            menu->close();
        });
        QTest::keyClick(&view(), Qt::Key_Return);
        const int32_t id = view().currentIndex().data(TObjPhonebook::kEntryIdRole).toInt();
        return qobject_cast<TAddWContact *>(m_form->DialogRegistry().Find(TAddWContact::kDialogKind, id));
    }

    // Keys as a Swedish keyboard sends them, one per letter (QTest's clicks know ASCII only).
    static void type(QWidget &widget, const QString &text)
    {
        for (const QChar letter : text) {
            const int key = letter.toUpper().unicode();
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(letter));
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(letter));
            QApplication::sendEvent(&widget, &press);
            QApplication::sendEvent(&widget, &release);
        }
    }

    static void retype(QLineEdit &edit, const QString &text)
    {
        edit.setFocus();
        edit.selectAll();
        QTest::keyClicks(&edit, text);
    }

    // OK, and the editor closes once the service took the update.
    void save(TAddWContact *editor)
    {
        QPointer<TAddWContact> open(editor);
        QTest::mouseClick(editor->OkButton(), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return open.isNull(); }, kEventWaitMs));
    }

    void download()
    {
        QSignalSpy loaded(&phonebook(), &TObjPhonebook::phonebookLoaded);
        m_comm->TransExec().RequestPhonebook();
        EXPECT_TRUE(QTest::qWaitFor([&] { return loaded.count() == 1; }, kEventWaitMs));
    }
};

// A stored note longer than the editor lets anyone type (an import uploads them whole)
// is shown whole and saved whole when only a number changed; typing into it is refused
// where the caret stands.
TEST_F(MainPhonebookEditorTest, LongNotesAreSavedWhole)
{
    ServerPhonebook service(m_server);
    std::string notes;
    for (int line = 0; notes.size() < 3000; ++line)
        notes += "Rad " + std::to_string(line) + ": r\xE4tt l\xE5ng anteckning. ";
    notes.resize(3000);
    service.put(3, "<FileAs>Lisa</FileAs><MobileTelephoneNumber>0701</MobileTelephoneNumber>", notes);
    startWith(1);
    ASSERT_EQ(phonebook().FindEntry(3)->Body, notes);

    TAddWContact *editor = openEditor(0);
    ASSERT_NE(editor, nullptr);
    editor->Pages()->setCurrentIndex(4);
    QPlainTextEdit &memo = *editor->Memo("fld_notes");
    ASSERT_EQ(memo.toPlainText().toLatin1().toStdString(), notes);
    QTextCursor caret = memo.textCursor();
    caret.setPosition(100);
    memo.setTextCursor(caret);
    QTest::keyClicks(&memo, QStringLiteral("xyz"));
    EXPECT_EQ(memo.textCursor().position(), 100);
    EXPECT_EQ(memo.toPlainText().toLatin1().toStdString(), notes);

    editor->Pages()->setCurrentIndex(2);
    retype(*editor->Edit("home_mobile"), QStringLiteral("0702"));
    save(editor);
    ASSERT_EQ(service.uploadCount(), 1u);
    EXPECT_EQ(service.uploadedNotes(0), notes);
    EXPECT_EQ(phonebook().FindEntry(3)->Body, notes);
    EXPECT_EQ(phonebook().FindEntry(3)->MobileTelephoneNumber, "0702");
}

// Notes with Swedish and German letters, and a photo in a folder of the user's whose name
// has them too, through a save, a download, an edit and a second save: nothing changes
// on the way, on the service or here.
TEST_F(MainPhonebookEditorTest, NotesAndPhotoKeepTheirLettersThroughTwoSaves)
{
    ServerPhonebook service(m_server);
    service.put(3, "<FileAs>Lisa</FileAs><MobileTelephoneNumber>0701</MobileTelephoneNumber>", "Hej d\xE5!");
    const QString folder = QString::fromStdString(m_home.path()) + QString::fromUtf8("Bilder");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString photo = folder + QString::fromUtf8("/\u00E5sa.jpg");
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(photo, "JPG"));
    startWith(1);
    EXPECT_EQ(phonebook().FindEntry(3)->Body, "Hej d\xE5!") << "notes another client stored";

    TAddWContact *editor = openEditor(0);
    ASSERT_NE(editor, nullptr);
    editor->Pages()->setCurrentIndex(4);
    QPlainTextEdit &memo = *editor->Memo("fld_notes");
    EXPECT_EQ(memo.toPlainText(), QString::fromUtf8("Hej d\u00E5!"));
    memo.selectAll();
    type(memo, QString::fromUtf8("Anteckning: \u00E5 \u00E4 \u00F6 \u00E9 \u00FC \u00DF"));
    editor->Pages()->setCurrentIndex(5);
    m_prompt.chooseFile(photo);
    QTest::mouseClick(editor->PhotoButton(), Qt::LeftButton);
    ASSERT_EQ(editor->Edit("edt_photo_filename")->text(), photo);
    save(editor);
    const std::string letters = "Anteckning: \xE5 \xE4 \xF6 \xE9 \xFC \xDF";
    EXPECT_EQ(service.uploadedNotes(0), letters);

    download();
    EXPECT_EQ(phonebook().FindEntry(3)->Body, letters);
    editor = openEditor(0);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->Memo("fld_notes")->toPlainText(),
              QString::fromUtf8("Anteckning: \u00E5 \u00E4 \u00F6 \u00E9 \u00FC \u00DF"));
    EXPECT_EQ(editor->Edit("edt_photo_filename")->text(), photo);
    editor->Pages()->setCurrentIndex(2);
    retype(*editor->Edit("home_mobile"), QStringLiteral("0702"));
    save(editor);
    ASSERT_EQ(service.uploadCount(), 2u);
    EXPECT_EQ(service.uploadedNotes(1), letters);
    const std::string path = photo.toUtf8().toStdString();
    EXPECT_EQ(phonebook().FindEntry(3)->PictureFile, path);
    EXPECT_EQ(phonebook().PictureForNumber("0702"), path);

    // Once more from the service: the notes still read right, and the photo stays.
    download();
    EXPECT_EQ(phonebook().FindEntry(3)->Body, letters);
    EXPECT_EQ(phonebook().FindEntry(3)->PictureFile, path);
}

// The address and note memos hold CR LF line breaks, as the service stores them and as
// this program's memos write them: a save without a change uploads them as they came, and
// a line the user adds is broken the same way.
TEST_F(MainPhonebookEditorTest, MemosKeepTheirLineBreaks)
{
    ServerPhonebook service(m_server);
    service.put(3,
                "<FileAs>Lisa</FileAs><HomeAddressStreet>Storgatan 1\r\nLgh 1102</HomeAddressStreet>"
                "<BusinessAddressStreet>Box 12\r\nKontor 3</BusinessAddressStreet>",
                "Rad ett\r\nRad tv\xE5");
    startWith(1);
    save(openEditor(0));
    ASSERT_EQ(service.uploadCount(), 1u);
    EXPECT_EQ(service.uploadedField(0, "HomeAddressStreet"), "Storgatan 1\r\nLgh 1102");
    EXPECT_EQ(service.uploadedField(0, "BusinessAddressStreet"), "Box 12\r\nKontor 3");
    EXPECT_EQ(service.uploadedNotes(0), "Rad ett\r\nRad tv\xE5");
    EXPECT_EQ(phonebook().FindEntry(3)->HomeAddressStreet, "Storgatan 1\r\nLgh 1102");

    TAddWContact *editor = openEditor(0);
    ASSERT_NE(editor, nullptr);
    editor->Pages()->setCurrentIndex(4);
    QPlainTextEdit &notes = *editor->Memo("fld_notes");
    notes.moveCursor(QTextCursor::End);
    QTest::keyClick(&notes, Qt::Key_Return);
    QTest::keyClicks(&notes, QStringLiteral("Tre"));
    save(editor);
    ASSERT_EQ(service.uploadCount(), 2u);
    EXPECT_EQ(service.uploadedNotes(1), "Rad ett\r\nRad tv\xE5\r\nTre");
    EXPECT_EQ(phonebook().FindEntry(3)->Body, "Rad ett\r\nRad tv\xE5\r\nTre");
}

// Every caption and line of the editor shows its text whole, in both languages, the
// summary's beside a web address longer than the tab is wide (which is cut instead).
TEST_F(MainPhonebookEditorTest, EditorLabelsShowWholeInBothLanguages)
{
    ServerPhonebook service(m_server);
    service.put(
        3,
        "<FileAs>Lisa Ek</FileAs><FirstName>Lisa</FirstName><LastName>Ek</LastName>"
        "<Email1Address>lisa@example.se</Email1Address><CompanyName>Ek AB</CompanyName>"
        "<BusinessHomePage>https://www.ek-och-son-byggnadsfirma.example.se/om-oss/kontakt.html</BusinessHomePage>",
        "");
    startWith(1);
    TAddWContact *editor = openEditor(0);
    ASSERT_NE(editor, nullptr);
    for (const char *language : {"mnu_lang1", "mnu_lang2"}) {
        child<QAction>(language)->trigger();
        for (int tab = 0; tab < editor->Pages()->count(); ++tab) {
            editor->Pages()->setCurrentIndex(tab);
            QApplication::processEvents();
            for (QLabel *label : editor->Pages()->currentWidget()->findChildren<QLabel *>()) {
                if (!label->isVisible() || label->wordWrap() || label->text().isEmpty()
                    || label->objectName().startsWith(QLatin1String("sum_")))
                    continue;
                EXPECT_GE(label->contentsRect().width(), label->fontMetrics().horizontalAdvance(label->text()))
                    << language << " " << label->text().toStdString();
            }
            if (tab == 0)
                saveDialogPicture(*editor, QStringLiteral("dlg-entry-summary-%1.png").arg(QLatin1String(language)));
        }
    }
}

// An address book as other programs write it: CR LF, folded lines, TYPE lists and bare
// 2.1 types, a preferred and a car number beside two home numbers, values with blanks at
// their edges, a nickname and a card without a formatted name.
const char kAddressBook[] = "BEGIN:VCARD\r\n"
                            "VERSION:3.0\r\n"
                            "N:Andersson;\xC3\x96sten;;;\r\n"
                            "FN:\xC3\x96sten Andersson\r\n"
                            "NICKNAME:Sten,\xC3\x96sten\r\n"
                            "TEL;TYPE=PREF:+46 31 100 200\r\n"
                            "TEL;TYPE=CAR,VOICE:+46 70 111 22 33\r\n"
                            "TEL;TYPE=HOME:031-22 33 44\r\n"
                            "TEL;TYPE=HOME:031-22 33 45\r\n"
                            "ADR;TYPE=HOME:;;Storgatan 1;G\xC3\xB6teborg;; 41101;Sverige\r\n"
                            "EMAIL;TYPE=INTERNET:osten@example.se\r\n"
                            "NOTE:Tr\xC3\xA4"
                            "ffades p\xC3\xA5 m\xC3\xA4ssan och\r\n"
                            "  pratade om b\xC3\xA5tar.\r\n"
                            "END:VCARD\r\n"
                            "BEGIN:VCARD\r\n"
                            "VERSION:2.1\r\n"
                            "N:Berg;\xC3\x89"
                            "bba\r\n"
                            "TEL;WORK;VOICE:+46 8 123 45 67\r\n"
                            "TEL;PREF:+46 8 765 43 21\r\n"
                            "EMAIL;INTERNET:ebba@example.se\r\n"
                            "END:VCARD\r\n"
                            "BEGIN:VCARD\r\n"
                            "VERSION:3.0\r\n"
                            "PRODID:-//Example Corp.//Phone 17.0//EN\r\n"
                            "N:Ek;Carl;;;\r\n"
                            "FN: Carl Ek \r\n"
                            "ORG:Ek & Son AB ;\r\n"
                            "item1.TEL;type=CELL;type=VOICE;type=pref:070-555 12 12\r\n"
                            "item1.X-ABLabel:mobil\r\n"
                            "TEL;TYPE=VOICE:+46 31 55 55 55\r\n"
                            "TEL;TYPE=CAR:+46 70 999 99 99\r\n"
                            "END:VCARD\r\n";

// Opera's address book as Opera writes it, a contact with its telephone number.
const char kOperaBook[] = "Opera Hotlist version 2.0\r\n"
                          "Options: encoding = utf8, version=3\r\n"
                          "\r\n"
                          "#CONTACT\r\n"
                          "\tID=11\r\n"
                          "\tNAME=\xC3\x85sa Lind\r\n"
                          "\tCREATED=1195639139\r\n"
                          "\tMAIL=asa@example.se\r\n"
                          "\tPHONE=+46 40 12 34 56\r\n"
                          "\tPOSTALADDRESS=Lilla torg 1\x02\x02"
                          "211 34 Malm\xC3\xB6\r\n"
                          "\r\n";

class MainPhonebookImportTest : public MainPhonebookEditorTest {
protected:
    void SetUp() override
    {
        m_book = m_home.path() + "Kontakter.vcf";
        ASSERT_TRUE(platform::writeFileAtomically(m_book, kAddressBook));
        ASSERT_TRUE(platform::makeFolders(platform::homeDir() + ".opera"));
        ASSERT_TRUE(platform::writeFileAtomically(platform::homeDir() + ".opera/contacts.adr", kOperaBook));
    }

    // The wizard as the menu opens it.
    TfrmImportContacts *openWizard()
    {
        child<QAction>("mnu_import_contacts")->trigger();
        return qobject_cast<TfrmImportContacts *>(m_form->DialogRegistry().Find(TfrmImportContacts::kDialogKind));
    }

    // Next on the sources page, and the page the scan ends on.
    QWidget *scan(TfrmImportContacts &wizard)
    {
        QTest::mouseClick(wizard.NextButton(), Qt::LeftButton);
        if (!QTest::qWaitFor([&] { return wizard.Pages()->currentWidget() != wizard.ProgressPage(); }, kEventWaitMs))
            return nullptr;
        return wizard.Pages()->currentWidget();
    }

    // The entry of that name with its numbers, as the phonebook lists them.
    std::set<std::string> numbersOf(const std::string &name)
    {
        std::set<std::string> numbers;
        for (const WCntRec &entry : phonebook().Entries())
            if (entry.FileAs == name)
                for (const WPCntRec *number : phonebook().NumbersOfEntry(entry.ID))
                    if (!number->Number.empty())
                        numbers.insert(number->Number);
        return numbers;
    }

    std::string m_book;
};

// The numbers an import read come back with the phonebook after the upload, under kinds
// the service keeps; the same address books imported again, in the same session and
// after a new start of the program, offer nothing.
TEST_F(MainPhonebookImportTest, ImportedNumbersStayAndASecondImportFindsEveryContact)
{
    ServerPhonebook service(m_server);
    startWith(0);
    QPointer<TfrmImportContacts> wizard = openWizard();
    ASSERT_NE(wizard, nullptr);
    wizard->SetScanPause(0ms);
    EXPECT_TRUE(wizard->OperaBox()->isChecked()) << "Opera's book found in its usual place";
    m_prompt.chooseFile(QString::fromStdString(m_book));
    QTest::mouseClick(wizard->ChooseButton(), Qt::LeftButton);
    ASSERT_EQ(scan(*wizard), wizard->Tab2Page());

    QStringList names;
    QStringList numbers;
    for (int i = 0; i < wizard->ContactView()->topLevelItemCount(); ++i) {
        names << wizard->ContactView()->topLevelItem(i)->text(0);
        numbers << wizard->ContactView()->topLevelItem(i)->text(2);
    }
    EXPECT_EQ(names, (QStringList{QString::fromUtf8("\u00D6sten Andersson"), QString::fromUtf8("\u00C9bba Berg"),
                                  QStringLiteral(" Carl Ek "), QString::fromUtf8("\u00C5sa Lind")}));
    EXPECT_EQ(numbers, (QStringList{"+46 31 100 200", "+46 8 765 43 21", "070-555 12 12", "+46 40 12 34 56"}));
    EXPECT_EQ(CutOffRows(*wizard->ContactView()), QStringList());
    saveDialogPicture(*wizard, QStringLiteral("dlg-import-found.png"));

    QSignalSpy loaded(&phonebook(), &TObjPhonebook::phonebookLoaded);
    QTest::mouseClick(wizard->findChild<QPushButton *>(QStringLiteral("btn_selectAll")), Qt::LeftButton);
    QTest::mouseClick(wizard->NextButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.count() == 1; }, kEventWaitMs)) << "reloaded after the upload";
    EXPECT_EQ(service.newEntryCount(), 4u);
    EXPECT_EQ(wizard->Pages()->currentWidget(), wizard->Tab2Page());
    EXPECT_EQ(CutOffRows(*wizard->ContactView()), QStringList());
    saveDialogPicture(*wizard, QStringLiteral("dlg-import-done.png"));

    // Every number the wizard read is in the reloaded phonebook.
    ASSERT_EQ(phonebook().rowCount(), 4);
    EXPECT_EQ(numbersOf("\xD6sten Andersson"),
              (std::set<std::string>{"+46 31 100 200", "+46 70 111 22 33", "031-22 33 44", "031-22 33 45"}));
    EXPECT_EQ(numbersOf("\xC9"
                        "bba Berg"),
              (std::set<std::string>{"+46 8 123 45 67", "+46 8 765 43 21"}));
    EXPECT_EQ(numbersOf("Carl Ek"), (std::set<std::string>{"070-555 12 12", "+46 31 55 55 55", "+46 70 999 99 99"}));
    EXPECT_EQ(numbersOf("\xC5sa Lind"), std::set<std::string>{"+46 40 12 34 56"});
    wizard->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return wizard.isNull(); }, kEventWaitMs));

    // Again in this session: the address book is remembered, and every contact is there.
    wizard = openWizard();
    ASSERT_NE(wizard, nullptr);
    wizard->SetScanPause(0ms);
    EXPECT_TRUE(wizard->AddressBookBox()->isChecked());
    EXPECT_EQ(scan(*wizard), wizard->Tab3Page());
    wizard->close();

    // And after a new start, where the phonebook holds only what the service kept.
    start(serverArguments("anna", "pw"));
    ASSERT_TRUE(waitLoggedIn());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return m_form->Phonebook().Phonebook() && phonebook().rowCount() == 4; }, kEventWaitMs));
    wizard = openWizard();
    ASSERT_NE(wizard, nullptr);
    wizard->SetScanPause(0ms);
    EXPECT_EQ(scan(*wizard), wizard->Tab3Page());
    EXPECT_EQ(service.newEntryCount(), 4u);
}

} // namespace
