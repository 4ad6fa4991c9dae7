// The phone log window over a real call record and log file: the kind shown, the counter,
// clearing with either answer, calling back, the program-wide sort and closing.
#include "core/brand/LangKeys.h"
#include "core/brand/LangMod.h"
#include "core/protocol/EventIds.h"
#include "core/protocol/ObjEvent.h"
#include "core/protocol/ObjEventInternal.h"
#include "core/protocol/ObjEventListener.h"
#include "core/protocol/ObjEventQue.h"
#include "platform/FileIo.h"
#include "platform/Paths.h"
#include "tests/support/FakeCallLogSettings.h"
#include "tests/support/FakePromptService.h"
#include "tests/support/ListChecks.h"
#include "tests/support/TempHome.h"
#include "ui/dialogs/dlg_PhoneLog.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QLocale>
#include <QPointer>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Exercises TfrmPhoneLog over a TObjPhoneCall that reads a call-log file the fixture writes into a
// temporary home. The fixture fixes the locale for date formatting, writes five log lines, builds
// the call record over them and adds a listener to the event queue that records every event id, so
// tests can see what the dialog posts. RecordingPhoneLogHost stands in for the window that dials:
// it reports an adjustable idle flag and collects every dial request. Each test opens the dialog
// for one kind and reads its rows, actions and status bar; the sort state is static, so the sort
// test returns it to where it started.
class RecordingPhoneLogHost : public PhoneLogHost {
public:
    bool IsPhoneIdle() const override { return idle; }
    // Records each target in order instead of dialling.
    void DialFromLog(const std::string &target) override { dialled.push_back(target); }
    // Tests set this to false to check that a double-click then dials nothing.
    bool idle = true;
    std::vector<std::string> dialled;
};

class PhoneLogDialogTest : public TempHomeTest {
protected:
    PhoneLogDialogTest()
    {
        // The program sets the locale with the language; here it stays American English.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        m_lang.SetLanguageFile(platform::programDir() + "lang_pack.sib");
        // The History folder under the temporary home, from which the call record reads its log
        // file.
        m_settings.folder = m_home.path() + "History/";
        EXPECT_TRUE(platform::makeFolders(m_settings.folder));
        // Going by the tests' expectations, the first field picks the kind: one incoming, one
        // outgoing and three missed rows, while the status bar counts all five lines. Empty party
        // fields make the unknown-caller row, and the last field 3725 shows as 01:02:05.
        EXPECT_TRUE(platform::writeFileAtomically(m_settings.folder + "log_5.dat",
                                                  "1,2024-03-05 09:00:00,,,anna,12,30\r\n"
                                                  "2,2024-03-05 10:00:00,4670123,Bo Ek,,0,3725\r\n"
                                                  "3,2024-03-05 11:00:00,4670999,,,0,0\r\n"
                                                  "3,2024-03-05 12:00:00,,,,0,0\r\n"
                                                  "3,2024-03-05 13:00:00,,,carl,14,0\r\n"));
        // Built after the file is written, since the record reads it when constructed; the test
        // that rewrites the file builds a new one.
        m_call = std::make_unique<TObjPhoneCall>(m_internal, 5, true, m_settings);
        auto *recorder = new TObjEventListener("RECORDER");
        // Every event posted on m_queue lands in m_events, which the clearing test checks.
        recorder->SetOnEvent([this](const TObjEvent &event) { m_events.push_back(event.Id()); });
        m_queue.Add(recorder);
    }
    ~PhoneLogDialogTest() override
    {
        // QPointer is null once the window has deleted itself, and deleting null does nothing;
        // processEvents then runs any deletions still queued before the locale is restored.
        delete m_dialog.data();
        QApplication::processEvents();
        QLocale::setDefault(m_localeBefore);
    }

    // Each call makes a new window; m_dialog tracks it and turns null when the window deletes
    // itself, which the closing test relies on.
    TfrmPhoneLog *open(int32_t kind)
    {
        m_dialog = new TfrmPhoneLog(m_lang, m_prompt, m_host);
        m_dialog->Start(m_queue, kind, *m_call);
        return m_dialog;
    }
    QTreeWidget *list() const { return m_dialog->findChild<QTreeWidget *>(QStringLiteral("Log")); }
    QAction *action(const char *name) const { return m_dialog->findChild<QAction *>(QString::fromLatin1(name)); }
    // The status bar's current text, where the entry count appears.
    QString status() const { return m_dialog->findChild<QStatusBar *>()->currentMessage(); }
    // The rows as "when|party|duration".
    std::vector<std::string> rows() const
    {
        std::vector<std::string> out;
        for (int i = 0; i < list()->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *item = list()->topLevelItem(i);
            out.push_back((item->text(0) + "|" + item->text(1) + "|" + item->text(2)).toStdString());
        }
        return out;
    }

    // Default-constructed before the constructor body runs, so it holds the locale that was in
    // force before the fixture replaced it.
    QLocale m_localeBefore;
    TLangMod m_lang;
    FakePromptService m_prompt;
    RecordingPhoneLogHost m_host;
    TObjEventQue m_queue;
    // Declared after m_queue, so the queue exists when this poster is built on it.
    TObjEventInternal m_internal{m_queue};
    FakeCallLogSettings m_settings;
    std::unique_ptr<TObjPhoneCall> m_call;
    std::vector<int32_t> m_events;
    QPointer<TfrmPhoneLog> m_dialog;
};

TEST_F(PhoneLogDialogTest, ShowsOneKindNewestFirstAndCountsAll)
{
    // One unseen missed call; opening the missed view marks it seen.
    m_call->AddMissedCall();
    open(kLogMissed);
    EXPECT_EQ(m_call->GetUnseenMissed(), 0);
    EXPECT_TRUE(action("log3")->isChecked());
    // Missed rows, newest first; the line with no party shows as Unknown caller.
    EXPECT_EQ(rows(),
              (std::vector<std::string>{"3/5/24 1:00:00 PM|carl|00:00:00", "3/5/24 12:00:00 PM|Unknown caller|00:00:00",
                                        "3/5/24 11:00:00 AM|4670999|00:00:00"}));
    // The count covers every entry in the file, not just the rows shown.
    EXPECT_EQ(status(), QStringLiteral("5 entries"));
    EXPECT_TRUE(action("btn_clear")->isEnabled());
    EXPECT_EQ(m_dialog->windowTitle(), QStringLiteral("Phone Log"));
    // The window is top-level, with no parent.
    EXPECT_EQ(m_dialog->parentWidget(), nullptr);
    ASSERT_TRUE(QDir().mkpath(QStringLiteral(ZELVO_TEST_ARTEFACTS)));
    EXPECT_TRUE(m_dialog->grab().save(QStringLiteral(ZELVO_TEST_ARTEFACTS "/dlg_PhoneLog.png")));

    // Switching kind changes Kind, moves the exclusive check and refills the rows, while the count
    // stays at five.
    action("log2")->trigger();
    EXPECT_EQ(m_dialog->Kind(), kLogOutgoing);
    EXPECT_TRUE(action("log2")->isChecked());
    EXPECT_FALSE(action("log3")->isChecked());
    EXPECT_EQ(rows(), (std::vector<std::string>{"3/5/24 10:00:00 AM|Bo Ek|01:02:05"}));
    EXPECT_EQ(status(), QStringLiteral("5 entries"));
}

TEST_F(PhoneLogDialogTest, FollowsTheLanguageAndCountsOneEntryAsOne)
{
    open(kLogMissed);
    // Switching the language relabels the open window at once.
    m_lang.SetActiveLanguage(TLangMod::kSwedish);
    EXPECT_EQ(m_dialog->windowTitle(), QStringLiteral("Samtalslogg"));
    EXPECT_EQ(action("log3")->text(), QStringLiteral("Missade samtal"));
    EXPECT_EQ(list()->headerItem()->text(1), QStringLiteral("Från/Till"));
    // The unknown-caller text comes from the pack, so it is compared through GetText rather than
    // spelled out.
    EXPECT_EQ(rows()[1],
              "3/5/24 12:00:00 PM|" + m_lang.GetText(LangKey::info_unknown_caller).toStdString() + "|00:00:00");
    EXPECT_EQ(status(), QStringLiteral("5 poster"));

    m_prompt.answer(PromptService::Answer::Yes);
    // Clears the log; one call is then logged and the cleared event posted, which makes the window
    // recount: one entry, in the singular, in both languages.
    action("btn_clear")->trigger();
    m_call->contact = PhoneCallParty{20, 0, 0, "dora", 1};
    m_call->SetState(kCallIncomingTalk);
    m_call->LogCall();
    TObjEventInternal(m_queue).PostCallLogCleared();
    EXPECT_EQ(status(), QStringLiteral("1 post"));
    m_lang.SetActiveLanguage(TLangMod::kEnglish);
    EXPECT_EQ(status(), QStringLiteral("1 entry"));
    EXPECT_EQ(m_dialog->windowTitle(), QStringLiteral("Phone Log"));
}

// Every button of the tool bar shows, none behind the overflow arrow, and every column
// shows its texts whole, in either language; pictures of both land in the test artefacts.
TEST_F(PhoneLogDialogTest, ButtonsAndNamesShowWholeInEitherLanguage)
{
    ASSERT_TRUE(platform::writeFileAtomically(m_settings.folder + "log_5.dat",
                                              "2,2024-03-05 10:00:00,4670123,Kalle Anka (Hemtelefon),,0,3725\r\n"
                                              "2,2024-03-05 11:00:00,4670124,Bo Ek,,0,12\r\n"));
    m_call = std::make_unique<TObjPhoneCall>(m_internal, 5, true, m_settings);
    ASSERT_TRUE(QDir().mkpath(QStringLiteral(ZELVO_TEST_ARTEFACTS)));
    for (const int language : {TLangMod::kEnglish, TLangMod::kSwedish}) {
        SCOPED_TRACE(language);
        m_lang.SetActiveLanguage(language);
        open(kLogOutgoing);
        QApplication::processEvents();
        auto *toolBar = m_dialog->findChild<QToolBar *>(QStringLiteral("sToolBar1"));
        for (const char *name : {"log1", "log2", "log3", "btn_clear", "btn_close"}) {
            QWidget *button = toolBar->widgetForAction(action(name));
            ASSERT_NE(button, nullptr) << name;
            EXPECT_TRUE(button->isVisible()) << name;
            EXPECT_TRUE(toolBar->rect().contains(button->geometry())) << name;
        }
        auto *overflow = toolBar->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button"));
        EXPECT_TRUE(!overflow || !overflow->isVisible());
        QTreeWidget &rows = *list();
        ASSERT_EQ(rows.topLevelItemCount(), 2);
        EXPECT_EQ(CutOffColumns(rows), QStringList());
        const QString shot = QStringLiteral(ZELVO_TEST_ARTEFACTS "/dlg_PhoneLog-%1.png")
                                 .arg(language == TLangMod::kSwedish ? QStringLiteral("sv") : QStringLiteral("en"));
        EXPECT_TRUE(m_dialog->grab().save(shot));
        m_dialog->close();
        QApplication::processEvents();
    }
}

TEST_F(PhoneLogDialogTest, ClearingAsksAndRefreshesEitherWay)
{
    open(kLogIncoming);
    m_prompt.answer(PromptService::Answer::No);
    // Answering No clears nothing but still posts kCallLogCleared once, and the window refreshes
    // anyway.
    action("btn_clear")->trigger();
    ASSERT_EQ(m_prompt.boxes().size(), 1u);
    EXPECT_EQ(m_prompt.boxes()[0].text, m_lang.GetText(LangKey::info_clear));
    EXPECT_EQ(m_events, (std::vector<int32_t>{EventId::kCallLogCleared}));
    EXPECT_EQ(m_call->LogCount(), 5);
    EXPECT_EQ(rows().size(), 1u);

    // A call logged while the window is open shows after the next refresh.
    m_call->contact = PhoneCallParty{20, 0, 0, "dora", 1};
    // The state before LogCall decides the kind it is logged as; this one shows in the incoming
    // view opened above.
    m_call->SetState(kCallIncomingTalk);
    m_call->LogCall();
    m_prompt.answer(PromptService::Answer::No);
    action("btn_clear")->trigger();
    // The refresh behind the No answer picks up the new call: two incoming rows, six entries in
    // all.
    EXPECT_EQ(rows().size(), 2u);
    EXPECT_EQ(status(), QStringLiteral("6 entries"));

    m_prompt.answer(PromptService::Answer::Yes);
    action("btn_clear")->trigger();
    EXPECT_EQ(m_call->LogCount(), 0);
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(status(), QStringLiteral("0 entries"));
    // With nothing left to clear, clearing is disabled.
    EXPECT_FALSE(action("btn_clear")->isEnabled());
    // The file keeps its lines until the next call is logged.
    EXPECT_NE(platform::readFile(m_settings.folder + "log_5.dat").value_or(""), "");
}

TEST_F(PhoneLogDialogTest, DoubleClickCallsBackOnlyWhileThePhoneIsIdle)
{
    open(kLogMissed);
    const auto doubleClick = [this](int row) {
        QTreeWidgetItem *item = list()->topLevelItem(row);
        // Emits the signal directly instead of simulating mouse clicks on the row.
        emit list()->itemDoubleClicked(item, 0);
    };
    doubleClick(0); // carl, a user call
    doubleClick(1); // unknown caller: nothing to call
    doubleClick(2); // a number call
    // A user row dials the name, a number row the number, and the unknown-caller row nothing.
    EXPECT_EQ(m_host.dialled, (std::vector<std::string>{"carl", "4670999"}));
    // While the phone is busy, no double-click dials.
    m_host.idle = false;
    doubleClick(0);
    EXPECT_EQ(m_host.dialled.size(), 2u);
}

TEST_F(PhoneLogDialogTest, TheSortOutlivesTheWindow)
{
    open(kLogMissed);
    // The sort lives in static members shared by every window and starts at column 0, newest
    // first.
    ASSERT_EQ(TfrmPhoneLog::SortColumn(), 0);
    ASSERT_FALSE(TfrmPhoneLog::SortAscending());
    QHeaderView *header = list()->header();
    // Clicking the sorted column reverses its order, putting the oldest missed call first.
    emit header->sectionClicked(0);
    EXPECT_TRUE(TfrmPhoneLog::SortAscending());
    EXPECT_EQ(rows().front(), "3/5/24 11:00:00 AM|4670999|00:00:00");
    // Clicking another column sorts by party, in the order shown below.
    emit header->sectionClicked(1);
    EXPECT_EQ(TfrmPhoneLog::SortColumn(), 1);
    EXPECT_EQ(rows(),
              (std::vector<std::string>{"3/5/24 11:00:00 AM|4670999|00:00:00", "3/5/24 1:00:00 PM|carl|00:00:00",
                                        "3/5/24 12:00:00 PM|Unknown caller|00:00:00"}));
    m_dialog->close();
    QApplication::processEvents();

    // A new window picks up the order left by the closed one.
    open(kLogMissed);
    EXPECT_EQ(rows().front(), "3/5/24 11:00:00 AM|4670999|00:00:00");
    // Back to the start for the other tests.
    emit list()->header()->sectionClicked(0);
    emit list()->header()->sectionClicked(0);
    EXPECT_EQ(TfrmPhoneLog::SortColumn(), 0);
    EXPECT_FALSE(TfrmPhoneLog::SortAscending());
}

TEST_F(PhoneLogDialogTest, OfflineEscapeAndEnterClose)
{
    // Zero marks the offline case; the other values are keys sent to the window.
    for (const int key : {0, int(Qt::Key_Escape), int(Qt::Key_Return)}) {
        SCOPED_TRACE(key);
        open(kLogIncoming);
        if (key == 0)
            m_internal.PostOffline();
        else
            QTest::keyClick(m_dialog, static_cast<Qt::Key>(key));
        QApplication::processEvents();
        // processEvents alone does not run deleteLater at this loop level, so deferred deletions
        // are sent explicitly before checking that the window is gone.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(m_dialog.isNull());
        // The listener went with it: further events reach no freed window.
        m_internal.PostCallLogCleared();
    }
}

} // namespace
