// A change of language as the user makes it (Start > Language) while windows
// are open: the main window's pages, the contact groups, the phone log, the voice-mail
// inbox, the file-transfer windows and page, the preferences, the chat-history page and
// Qt's own dialogs all speak the new language at once; and the small texts that count
// (one voice message against several), list the forwarding rules or name a phonebook
// entry, in both languages. Pictures of the Swedish windows land in the build folder.
#include "tests/ui/main/MainFormFixture.h"

#include "contacts/chat/ObjConvLines.h"
#include "contacts/list/ObjContactList.h"
#include "core/brand/LangKeys.h"
#include "core/protocol/EventIds.h"
#include "platform/FileIo.h"
#include "platform/OfferedName.h"
#include "tests/support/FakeShell.h"
#include "ui/dialogs/dlg_AcceptFile.h"
#include "ui/dialogs/dlg_AddWContact.h"
#include "ui/dialogs/dlg_CForward.h"
#include "ui/dialogs/dlg_Chat.h"
#include "ui/dialogs/dlg_FileTrans.h"
#include "ui/dialogs/dlg_PhoneLog.h"
#include "ui/dialogs/dlg_Preferences.h"
#include "ui/dialogs/dlg_SendSMS.h"
#include "ui/dialogs/dlg_VoiceMail.h"
#include "ui/main/MainTransfers.h"
#include "ui/pages/ChatWindows.h"
#include "ui/pages/PhonebookPage.h"
#include "ui/widgets/AlertPopup.h"
#include "ui/widgets/FileGauge.h"
#include "ui/widgets/FileTransView.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBrowser>
#include <QTreeView>
#include <QTreeWidget>

namespace {

std::string b64(const std::string &text) { return StrToBase64(text); }

std::string buddy(int uid, const std::string &name, int status)
{
    return "<BUDDY><UID>" + std::to_string(uid) + "</UID><USERNAME>" + b64(name) + "</USERNAME><STATUS>"
           + std::to_string(status) + "</STATUS></BUDDY>";
}

// One phonebook entry of the download, its fields given as XML elements.
std::string phonebookEntry(int id, const std::string &fields)
{
    // The entry's contact document is base64-encoded into the ENTRY element, with ID set and UID
    // 0.
    return "<ENTRY ID=\"" + std::to_string(id) + "\" UID=\"0\">"
           + b64(Latin1ToUtf8(
               Latin1ToUtf8("<?xml version=\"1.0\" encoding=\"UTF-8\"?><contact>" + fields + "</contact>")))
           + "</ENTRY>";
}

// A voice-mail reply (TYPE -122) with the command base64-encoded and the given elements appended
// after it.
std::string vmReply(const std::string &command, const std::string &rest)
{
    return "<TRANS TYPE=\"-122\"><COMMAND>" + b64(command) + "</COMMAND>" + rest + "</TRANS>";
}

// Fixture with a fully scripted login: a contact list, account data, a phonebook, and a voice-mail
// list that answers on request.
class MainLanguageTest : public MainFormTest {
protected:
    MainLanguageTest()
    {
        // The inbox waits up to 60000 ms for its list reply.
        m_voiceMail.listTimeoutMs = 60000;
        m_server.greet({helloLine()});
        m_server.answer("TYPE=\"1\"", {loginReplyLine(200)});
        m_server.answer("TYPE=\"195\"", {"<TRANS TYPE=\"-195\"></TRANS>"});
        // Vera and olle are online (1) and Mira is offline (0). So the online group counts 2 and
        // the offline group counts 1.
        m_server.answer("TYPE=\"3\"", {"<TRANS TYPE=\"-3\">" + buddy(11, "Vera", 1) + buddy(12, "olle", 1)
                                       + buddy(13, "Mira", 0) + "</TRANS>"});
        // Account data with state 100 and a number. online() waits for this before the inbox
        // action is enabled.
        m_server.answer("TYPE=\"257\"", {"<TRANS TYPE=\"-257\"><SUCCESS>1</SUCCESS><BALANCE>2.5</BALANCE><CURRENCY>1"
                                         "</CURRENCY><STATE>100</STATE><NUMBER>"
                                         + b64("+46701234567") + "</NUMBER></TRANS>"});
        // Two phonebook entries: Eva has only a FirstName, and the other has a FileAs of "Stored"
        // plus a mobile number.
        m_server.answer(
            "<TRANS TYPE=\"511\">",
            {"<TRANS TYPE=\"-511\">" + phonebookEntry(3, "<FirstName>Eva</FirstName>")
             + phonebookEntry(4, "<FileAs>Stored</FileAs><MobileTelephoneNumber>070</MobileTelephoneNumber>")
             + "</TRANS>"});
        // A list request is recognised by both its TYPE 122 and its base64 VOICEMAIL_LIST command.
        // This needs two conditions, so it is a callback and not a single answer() pattern.
        m_server.onLine([this](const ScriptedServer::Line &line) {
            // The reply holds one INBOX message, m1, with caller, date and a duration of 75.
            if (line.text.find("TYPE=\"122\"") != std::string::npos
                && line.text.find(b64("VOICEMAIL_LIST")) != std::string::npos)
                m_server.sendLine(vmReply(
                    "VOICEMAIL_LIST", "<MESSAGE><MESSAGE_ID>" + b64("m1") + "</MESSAGE_ID><DIRECTORY>" + b64("INBOX")
                                          + "</DIRECTORY><CALLER_ID>" + b64("+4670111") + "</CALLER_ID><DATE>"
                                          + b64("2026-12-01 10:00") + "</DATE><DURATION>75</DURATION></MESSAGE>"));
        });
    }

    TMainForm &online()
    {
        TMainForm &form = start(serverArguments());
        EXPECT_TRUE(waitLoggedIn());
        EXPECT_TRUE(QTest::qWaitFor([&] { return form.ContactList() && form.ContactList()->Ready(); }, 60000));
        // The inbox is offered once the account with its number has arrived.
        EXPECT_TRUE(QTest::qWaitFor([&] { return child<QAction>("mnu_vminbox")->isEnabled(); }, 60000));
        auto *phonebook = child<QTreeView>("Phonebook");
        // Both scripted phonebook entries must be in the model before a test starts.
        EXPECT_TRUE(QTest::qWaitFor([&] { return phonebook->model() && phonebook->model()->rowCount() == 2; }, 60000));
        return form;
    }

    void post(int32_t id, const std::string &xml)
    {
        auto event = std::make_unique<TObjEvent>(id);
        event->LoadXml(xml);
        m_comm->PostEvent(std::move(event));
    }

    void chooseLanguage(int language)
    {
        // Any language other than Swedish selects the English menu entry.
        child<QAction>(language == TLangMod::kSwedish ? "mnu_lang2" : "mnu_lang1")->trigger();
        ASSERT_EQ(m_lang.ActiveLanguage(), language);
    }

    // Saves a PNG picture of the window under name in the test artefacts folder, creating the
    // folder first.
    static void shoot(QWidget &window, const char *name)
    {
        const QString folder = QStringLiteral(ZELVO_TEST_ARTEFACTS);
        QDir().mkpath(folder);
        EXPECT_TRUE(window.grab().save(folder + QLatin1Char('/') + QString::fromLatin1(name), "PNG")) << name;
    }

    // The language's text for key, with token replaced by value.
    QString with(std::string_view key, const char *token, const QString &value)
    {
        return ReplacePlaceholder(text(key), QString::fromLatin1(token), value);
    }
};

TEST_F(MainLanguageTest, EveryOpenWindowFollowsTheLanguage)
{
    TMainForm &form = online();
    TObjContactList &contacts = *form.ContactList();
    const QModelIndex onlineGroup = contacts.GroupIndex(TObjContactList::kOnlineGroup);
    const QModelIndex offlineGroup = contacts.GroupIndex(TObjContactList::kOfflineGroup);
    // The group label is the language's group name followed by its count, "(2)" for Vera and olle.
    ASSERT_EQ(onlineGroup.data().toString(), text(LangKey::fld_clist_1) + " (2)");

    // The windows a user may have open: phone log, inbox, the two file-transfer windows,
    // the transfer page with a row, the preferences; and the phonebook page.
    child<QAction>("mnu_phonelog")->trigger();
    auto *log = qobject_cast<TfrmPhoneLog *>(form.DialogRegistry().Find(TMainCalls::kDialogPhoneLog));
    ASSERT_NE(log, nullptr);
    child<QAction>("mnu_vminbox")->trigger();
    auto *inbox = qobject_cast<TfrmVoiceMail *>(form.DialogRegistry().Find(TMainAccount::kDialogVoiceMailInbox));
    ASSERT_NE(inbox, nullptr);
    auto *messages = inbox->findChild<QTreeWidget *>(QStringLiteral("vmView"));
    // Waits for the single message from the scripted VOICEMAIL_LIST reply.
    ASSERT_TRUE(QTest::qWaitFor([&] { return messages->topLevelItemCount() == 1; }, 60000));
    // The message is selected so that the inbox's date label shows its date.
    messages->setCurrentItem(messages->topLevelItem(0));
    TMainTransfers &transfers = *form.Transfers();
    // Only UID 11 has a name in this lookup.
    transfers.SetUserNameLookup([](int32_t uid) { return uid == 11 ? QStringLiteral("Vera") : QString(); });
    transfers.ShowAcceptFile(2, 11, "Vera", "semester.jpg");
    ASSERT_EQ(transfers.AcceptDialogs().size(), 1u);
    TfrmAcceptFile &accept = *transfers.AcceptDialogs()[0];
    // A direct offer from olle (UID 12) of a.txt, 2048 bytes in size. It is handed straight to the
    // window's transfer sink.
    TObjEvent offer(70);
    offer.LoadXml("<TRANS TYPE=\"150\"><UID>12</UID><ITYPE>2</ITYPE><SESSION>" + b64("S1") + "</SESSION><UNAME>"
                  + b64("olle") + "</UNAME><CRC>" + b64("12") + "</CRC><NAME>" + b64("a.txt") + "</NAME><SIZE>2048"
                  + "</SIZE></TRANS>");
    form.TransferSink()->DirectFileOffer(offer);
    ASSERT_EQ(transfers.DirectReceiveWindows().size(), 1u);
    TfrmFileTrans &direct = *transfers.DirectReceiveWindows()[0];
    transfers.AddTransferRow("Vera", m_home.path() + "b.txt", 5, true, 20000);
    // 10000 of 20000 bytes. The expected gauge reads "9 KB" of "19KB" at 50 percent: 10000/1024
    // and 20000/1024 are truncated to 9 and 19.
    transfers.SetTransferProgress(5, 10000);
    TFileTransPanel &row = *transfers.View().FindTransferRow(5);
    child<QAction>("mnu_preferences")->trigger();
    auto *preferences =
        qobject_cast<TfrmPreferences *>(form.DialogRegistry().Find(TSettingsDialogs::kDialogPreferences));
    ASSERT_NE(preferences, nullptr);
    QAbstractItemModel &phonebook = *child<QTreeView>("Phonebook")->model();
    // And the dialogs of the phone and the phonebook.
    child<QAction>("mnu_sms")->trigger();
    child<QAction>("mnu_cforward")->trigger();
    child<QAction>("mnu_pb_add")->trigger();
    // Exactly one of each dialog must be open, so [0] below is the one just opened.
    ASSERT_EQ(form.findChildren<TfrmSendSMS *>().size(), 1);
    ASSERT_EQ(form.findChildren<TfrmCallForward *>().size(), 1);
    ASSERT_EQ(form.findChildren<TAddWContact *>().size(), 1);
    QWidget &sms = *form.findChildren<TfrmSendSMS *>()[0];
    QWidget &forwarding = *form.findChildren<TfrmCallForward *>()[0];
    QWidget &entry = *form.findChildren<TAddWContact *>()[0];
    const auto dialogTexts = [&] {
        return QStringList{
            sms.windowTitle(),        sms.findChild<QPushButton *>(QStringLiteral("btn_ok"))->text(),
            forwarding.windowTitle(), forwarding.findChild<QGroupBox *>(QStringLiteral("gb_Busy"))->title(),
            entry.windowTitle(),      entry.findChild<QTabWidget *>(QStringLiteral("PageControl"))->tabText(1)};
    };
    // Literal English texts, so the comparison after the switch proves that the texts really
    // changed.
    EXPECT_EQ(dialogTexts(),
              (QStringList{"Send SMS", "Send", "Call Forwarding", "If busy", "Add new contact", "Name"}));

    // What each says, read the same way in either language.
    const auto logTitle = [&] { return log->windowTitle(); };
    const auto inboxTexts = [&] {
        return QStringList{inbox->windowTitle(), messages->headerItem()->text(0), messages->topLevelItem(0)->text(0),
                           inbox->findChild<QLabel *>(QStringLiteral("StatusPanel"))->text(),
                           inbox->findChild<QLabel *>(QStringLiteral("lbl_date"))->text()};
    };
    // Expected texts are read from the language at call time, so the same lambda holds in either
    // language.
    const auto expectedInbox = [&] {
        return QStringList{text(LangKey::cap_vm_inbox), text(LangKey::lbl_vm_col_type), text(LangKey::lbl_vm),
                           text(LangKey::info_vm_count_single_new),
                           QStringLiteral("<b>%1</b> 2026-12-01 10:00").arg(text(LangKey::lbl_received))};
    };
    const auto acceptTexts = [&] {
        return QStringList{accept.windowTitle(), accept.RemoteUserLabel().text(),
                           accept.findChild<QPushButton *>(QStringLiteral("btn_Save"))->text(),
                           accept.findChild<QPushButton *>(QStringLiteral("Cancel"))->text()};
    };
    const auto expectedAccept = [&] {
        return QStringList{text(LangKey::cap_ft_incoming), with(LangKey::lbl_remote_user, "[USER]", "Vera"),
                           text(LangKey::btn_ft_save_as), text(LangKey::btn_cancel)};
    };
    const auto directTexts = [&] {
        return QStringList{direct.windowTitle(),    direct.lbl_info->text(), direct.lbl_prog_info->text(),
                           direct.lbl_size->text(), direct.btn_save->text(), direct.btn_cancel->text()};
    };
    // Sizes are written with the language's decimal point.
    const auto expectedDirect = [&] {
        // 2048 bytes is shown as 2.0 KB, with a decimal comma in Swedish.
        const char *size = m_lang.ActiveLanguage() == TLangMod::kSwedish ? "2,0 KB" : "2.0 KB";
        return QStringList{text(LangKey::cap_ft_offered), with(LangKey::lbl_ft_wants, "[USER]", "olle"),
                           text(LangKey::lbl_ft_waiting), with(LangKey::lbl_ft_size, "[SIZE]", size),
                           text(LangKey::btn_ft_save_as), text(LangKey::btn_cancel)};
    };
    const auto rowTexts = [&] { return QStringList{row.Gauge().Text(), row.CancelLink().text()}; };
    const auto expectedRow = [&] {
        QString gauge = with(LangKey::lbl_ft_receiving, "[TRANSFERRED]", "9 KB");
        gauge = ReplacePlaceholder(gauge, QStringLiteral("[SIZE]"), QStringLiteral("19KB"));
        return QStringList{ReplacePlaceholder(gauge, QStringLiteral("[PERCENT]"), QStringLiteral("50")),
                           text(LangKey::lbl_ft_cancel)};
    };
    const auto phonebookTexts = [&] {
        return QStringList{phonebook.headerData(0, Qt::Horizontal).toString(),
                           phonebook.headerData(1, Qt::Horizontal).toString()};
    };
    const auto groupTexts = [&] { return QStringList{onlineGroup.data().toString(), offlineGroup.data().toString()}; };
    const auto expectedGroups = [&] {
        return QStringList{text(LangKey::fld_clist_1) + " (2)", text(LangKey::fld_clist_2) + " (1)"};
    };

    EXPECT_EQ(logTitle(), "Phone Log");
    EXPECT_EQ(inboxTexts(), expectedInbox());
    EXPECT_EQ(acceptTexts(), expectedAccept());
    EXPECT_EQ(directTexts(), expectedDirect());
    EXPECT_EQ(rowTexts(), expectedRow());
    EXPECT_EQ(preferences->windowTitle(), "Preferences");
    EXPECT_EQ(phonebookTexts(), (QStringList{"Name", "Number"}));
    EXPECT_EQ(groupTexts(), expectedGroups());
    // Qt's own translation of "&Yes" is untranslated while English is active.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), "&Yes");

    // After the switch, literal Swedish texts are checked beside the key-based ones, since the
    // key-based ones would also match unchanged texts.
    chooseLanguage(TLangMod::kSwedish);
    EXPECT_EQ(logTitle(), "Samtalslogg");
    EXPECT_EQ(log->findChild<QTreeWidget *>(QStringLiteral("Log"))->headerItem()->text(0), "När");
    EXPECT_EQ(inboxTexts(), expectedInbox());
    EXPECT_EQ(inboxTexts()[3], "1 nytt av 1 meddelande");
    EXPECT_EQ(acceptTexts(), expectedAccept());
    EXPECT_EQ(acceptTexts()[0], "Inkommande filöverföring");
    EXPECT_EQ(directTexts(), expectedDirect());
    EXPECT_EQ(directTexts()[3], "Filstorlek: 2,0 KB");
    EXPECT_EQ(rowTexts(), expectedRow());
    EXPECT_EQ(preferences->windowTitle(), "Alternativ");
    EXPECT_EQ(phonebookTexts(), (QStringList{"Namn", "Nummer"}));
    EXPECT_EQ(dialogTexts(),
              (QStringList{"Skicka SMS", "Skicka", "Vidarekoppling", "Vid upptaget", "Lägg till ny kontakt", "Namn"}));
    // The groups keep their counts.
    EXPECT_EQ(groupTexts(), expectedGroups());
    // Qt's own boxes speak Swedish too.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), "&Ja");
    // A box made after the switch. Its '&' is removed before comparing the No button's text.
    QMessageBox box(QMessageBox::Question, "x", "y", QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(box.button(QMessageBox::No)->text().remove(QLatin1Char('&')), "Nej");

    // A page written now is Swedish and says it is UTF-8; our own lines are Latin-1, a
    // peer's may be UTF-8, and both read right.
    const std::string history = m_settings->GetHistoryFile(11);
    ASSERT_TRUE(platform::makeFolders(history.substr(0, history.rfind('/'))));
    // The user's line holds the Latin-1 byte F6. The page must show it as the UTF-8 bytes C3 B6,
    // while the peer's C3 A5 passes through unchanged.
    ASSERT_TRUE(platform::writeFileAtomically(
        history, TObjConvLines::FormatHistoryLine(46000, "anna", "F\xf6rsta") + "\r\n"
                     + TObjConvLines::FormatHistoryLine(46000, "Vera", "\xc3\xa5t") + "\r\n"));
    {
        // The fake shell catches the request to open the page. Its first argument is the written
        // file.
        FakeShell shell;
        form.ChatWindows()->ShowChatHistory(11);
        ASSERT_TRUE(shell.waitForCalls(1));
        // An unreadable file gives an empty page, which fails the checks below.
        const std::string page = platform::readFile(shell.calls()[0].arguments.at(0)).value_or("");
        EXPECT_TRUE(platform::isUtf8(page));
        EXPECT_NE(page.find("charset=utf-8"), std::string::npos);
        EXPECT_NE(page.find("<title>Chatthistorik</title>"), std::string::npos);
        EXPECT_NE(page.find("<i>Skapad: "), std::string::npos);
        EXPECT_NE(page.find(">F\xc3\xb6rsta<"), std::string::npos);
        EXPECT_NE(page.find(">\xc3\xa5t<"), std::string::npos);
        // The page is rendered in a browser only to take its picture.
        QTextBrowser browser;
        browser.setHtml(QString::fromUtf8(page));
        browser.resize(480, 240);
        shoot(browser, "language-sv-history.png");
    }

    child<QTabWidget>("PageParent")->setCurrentWidget(child<QWidget>("Tab3"));
    form.resize(320, 480);
    // The short wait lets the resized window lay out before it is grabbed.
    QTest::qWait(50);
    shoot(form, "language-sv-phonebook.png");
    child<QTabWidget>("PageParent")->setCurrentWidget(child<QWidget>("Tab2"));
    QTest::qWait(50);
    shoot(form, "language-sv-contacts.png");
    transfers.ShowFileTransfersTab();
    QTest::qWait(50);
    shoot(form, "language-sv-transfers.png");
    shoot(*log, "language-sv-phonelog.png");
    shoot(*inbox, "language-sv-inbox.png");
    shoot(accept, "language-sv-accept.png");
    shoot(direct, "language-sv-direct.png");
    shoot(*preferences, "language-sv-preferences.png");
    shoot(sms, "language-sv-sms.png");
    shoot(forwarding, "language-sv-forwarding.png");
    // The entry dialog's third tab is shown for its picture.
    entry.findChild<QTabWidget *>(QStringLiteral("PageControl"))->setCurrentIndex(2);
    shoot(entry, "language-sv-entry.png");

    // Back in English, the same expectations hold again, together with literal English checks.
    chooseLanguage(TLangMod::kEnglish);
    shoot(*inbox, "language-en-inbox.png");
    shoot(accept, "language-en-accept.png");
    shoot(direct, "language-en-direct.png");
    shoot(sms, "language-en-sms.png");
    EXPECT_EQ(logTitle(), "Phone Log");
    EXPECT_EQ(inboxTexts(), expectedInbox());
    EXPECT_EQ(acceptTexts()[0], "Incoming File Transfer");
    EXPECT_EQ(directTexts(), expectedDirect());
    EXPECT_EQ(rowTexts(), expectedRow());
    EXPECT_EQ(phonebookTexts(), (QStringList{"Name", "Number"}));
    EXPECT_EQ(dialogTexts(),
              (QStringList{"Send SMS", "Send", "Call Forwarding", "If busy", "Add new contact", "Name"}));
    EXPECT_EQ(groupTexts(), expectedGroups());
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), "&Yes");
}

// Qt's own parts of the windows follow the language too: the edit menu of the chat input
// (a multi-line field) says what the one of a single-line field says, and Qt's locale
// (dates, numbers) is the language's, in windows already open too.
TEST_F(MainLanguageTest, QtsOwnMenusAndLocaleFollowTheLanguage)
{
    TMainForm &form = online();
    // Vera (UID 11) is in the scripted contact list.
    const std::optional<Contact> vera = form.ContactList()->FindContact(11);
    ASSERT_TRUE(vera);
    TChatWin *chat = form.ChatWindows()->ShowChatWin(*vera, {}, false);
    ASSERT_NE(chat, nullptr);
    // A single-line field outside the window, whose standard menu is compared with the chat
    // input's.
    QLineEdit singleLine;
    // The menus' texts without their shortcut letters and keys.
    const auto menuTexts = [](QWidget &field) {
        std::unique_ptr<QMenu> menu;
        if (auto *multiLine = qobject_cast<QPlainTextEdit *>(&field))
            menu.reset(multiLine->createStandardContextMenu());
        else
            menu.reset(qobject_cast<QLineEdit *>(&field)->createStandardContextMenu());
        QStringList texts;
        for (const QAction *action : menu->actions())
            if (!action->isSeparator())
                texts.append(action->text().section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&')));
        return texts;
    };
    const QStringList english{"Undo", "Redo", "Cut", "Copy", "Paste", "Delete", "Select All"};
    struct Case {
        int language;
        QLocale::Language locale;
    };
    // Swedish comes first and English last, so the test ends in English.
    for (const Case c : {Case{TLangMod::kSwedish, QLocale::Swedish}, Case{TLangMod::kEnglish, QLocale::English}}) {
        SCOPED_TRACE(c.language);
        chooseLanguage(c.language);
        const QStringList chatMenu = menuTexts(chat->Input());
        const QStringList fieldMenu = menuTexts(singleLine);
        EXPECT_EQ(chatMenu, fieldMenu);
        for (const QString &word : english)
            EXPECT_EQ(chatMenu.contains(word), c.language == TLangMod::kEnglish) << word.toStdString();
        EXPECT_EQ(QLocale().language(), c.locale);
        // The chat window was open before the switch and still takes the new locale.
        EXPECT_EQ(chat->Input().locale().language(), c.locale);
    }
}

// One voice message against several, wherever the count shows: the overview's line, the
// alert and the inbox's status line.
TEST_F(MainLanguageTest, OneVoiceMessageIsSingularInBothLanguages)
{
    online();
    // Alerts are switched on after online(), because start() replaced the settings store.
    m_settings->SetAlertMess(true);
    struct Case {
        int language;
        int count;
        const char *overview; // the link's text
        const char *alert;
    };
    const Case cases[] = {
        {TLangMod::kEnglish, 1, "1 new voice message", "You have a new voice message"},
        {TLangMod::kEnglish, 3, "3 new voice messages", "You have 3 new voice messages"},
        {TLangMod::kSwedish, 1, "1 nytt röstmeddelande", "Du har ett nytt röstmeddelande"},
        {TLangMod::kSwedish, 3, "3 nya röstmeddelanden", "Du har 3 nya röstmeddelanden"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.overview);
        chooseLanguage(c.language);
        const std::string count = std::to_string(c.count);
        // The count goes to the overview's voice-mail line, which is checked as a link to
        // #vminbox.
        post(EventId::kVoiceMailReply,
             "<T><COMMAND>" + b64("MESSAGE_COUNT") + "</COMMAND><UNREAD>" + count + "</UNREAD></T>");
        EXPECT_EQ(child<QLabel>("lbl_new_wm")->text(),
                  "<a href=\"#vminbox\">" + QString::fromUtf8(c.overview) + "</a>");
        // The alert is posted directly as type 4 with the count in MESSAGE, and the pop-up's text
        // is compared.
        post(EventId::kAlert, "<T><TYPE>4</TYPE><MESSAGE>" + count + "</MESSAGE></T>");
        EXPECT_EQ(m_form->Alerts().Popup().TextHtml(), QString::fromUtf8(c.alert));
    }

    struct InboxCase {
        int language;
        int unread;
        int total;
        const char *status;
    };
    // 0 of 0 is plural in English. 0 new is plural ("nya") in Swedish, while only 1 new takes the
    // singular "nytt".
    const InboxCase inboxCases[] = {
        {TLangMod::kEnglish, 0, 1, "0 new of 1 message"},     {TLangMod::kEnglish, 1, 1, "1 new of 1 message"},
        {TLangMod::kEnglish, 1, 4, "1 new of 4 messages"},    {TLangMod::kEnglish, 2, 4, "2 new of 4 messages"},
        {TLangMod::kEnglish, 0, 0, "0 new of 0 messages"},    {TLangMod::kSwedish, 0, 1, "0 nya av 1 meddelande"},
        {TLangMod::kSwedish, 1, 1, "1 nytt av 1 meddelande"}, {TLangMod::kSwedish, 1, 4, "1 nytt av 4 meddelanden"},
        {TLangMod::kSwedish, 2, 4, "2 nya av 4 meddelanden"},
    };
    for (const InboxCase &c : inboxCases) {
        chooseLanguage(c.language);
        // The count text is computed straight from the language, without the inbox window.
        EXPECT_EQ(VoiceMailCountText(m_lang, c.unread, c.total), QString::fromUtf8(c.status));
    }
}

// The overview's account line and the box after storing list only the rules that are set.
TEST_F(MainLanguageTest, TheForwardingSummaryListsOnlyTheRulesThatAreSet)
{
    online();
    struct Case {
        int language;
        const char *numbers[4]; // always, busy, no answer (with its delay), parallel; empty: not set
        const char *line;       // the overview's forwarding part, before its link
    };
    const Case cases[] = {
        {TLangMod::kEnglish, {"+4611", "", "", ""}, "Forwarding: always +4611 ("},
        {TLangMod::kEnglish, {"", "", "", "+4644"}, "Forwarding: parallel +4644 ("},
        {TLangMod::kEnglish, {"", "+4622", "+4633*20", ""}, "Forwarding: busy +4622, no answer +4633 after 20 s ("},
        {TLangMod::kSwedish,
         {"", "", "+4633*15", "+4644"},
         "Vidarekoppling: inget svar +4633 efter 15 s, parallellt +4644 ("},
        {TLangMod::kSwedish,
         {"+4611", "+4622", "+4633*20", "+4644"},
         "Vidarekoppling: alltid +4611, vid upptaget +4622, inget svar +4633 efter 20 s, parallellt +4644 ("},
    };
    // As the server, and the dialog after storing, say it: every kind, the unset ones empty.
    const auto settings = [](const char *const(&numbers)[4]) {
        // Types 1 to 4 follow the order of numbers. An unset rule is sent as an empty base64
        // number.
        std::string entries;
        for (int type = 1; type <= 4; ++type)
            entries += "<ENTRY><TYPE>" + std::to_string(type) + "</TYPE><NUMBER>" + b64(numbers[type - 1])
                       + "</NUMBER></ENTRY>";
        return "<T><SUCCESS>1</SUCCESS>" + entries + "</T>";
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        chooseLanguage(c.language);
        post(EventId::kCallForwardSettings, settings(c.numbers));
        const QString line = child<QLabel>("lbl_accInfo")->text();
        // The forwarding part follows a "<br>" in the account line. For example, "+4633*20" reads
        // as "no answer +4633 after 20 s".
        EXPECT_TRUE(line.contains("<br>" + QString::fromUtf8(c.line))) << line.toStdString();
    }
    // With all four rules empty, the line shows the no-forwarding text.
    post(EventId::kCallForwardSettings, settings({"", "", "", ""}));
    EXPECT_TRUE(child<QLabel>("lbl_accInfo")->text().contains(text(LangKey::lbl_acc_no_forward)));
}

// The removal question names the entry as the list does, also when it has no FileAs.
TEST_F(MainLanguageTest, TheRemovalQuestionNamesTheEntryAsTheListShowsIt)
{
    online();
    // Tab3 holds the phonebook, which must be shown for the Delete key to reach it.
    child<QTabWidget>("PageParent")->setCurrentWidget(child<QWidget>("Tab3"));
    auto *view = child<QTreeView>("Phonebook");
    struct Case {
        int language;
        const char *shown;
        const char *question;
    };
    const Case cases[] = {
        {TLangMod::kEnglish, "Eva", "Remove Eva from your phonebook?"},
        {TLangMod::kEnglish, "Stored", "Remove Stored from your phonebook?"},
        {TLangMod::kSwedish, "Eva", "Ta bort Eva från telefonboken?"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.question);
        chooseLanguage(c.language);
        QAbstractItemModel &rows = *view->model();
        // The row is selected by the name the list shows in its first column.
        for (int i = 0; i < rows.rowCount(); ++i)
            if (rows.index(i, 0).data().toString() == QString::fromUtf8(c.shown))
                view->setCurrentIndex(rows.index(i, 0));
        ASSERT_EQ(view->currentIndex().data().toString(), QString::fromUtf8(c.shown));
        // The question is answered No, so the entry can be selected again in the Swedish case.
        m_prompt.answer(PromptService::Answer::No);
        // Delete on the view asks the removal question through the prompt service.
        QTest::keyClick(view, Qt::Key_Delete);
        ASSERT_FALSE(m_prompt.boxes().empty());
        EXPECT_EQ(m_prompt.boxes().back().text, QString::fromUtf8(c.question));
    }
}

} // namespace
