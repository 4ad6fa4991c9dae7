// The main window's dispatch of server events: presence, account and call-forward line,
// voice-mail count and alerts, server texts and the user's own status, on a window logged
// in at the scripted server; events go straight into the hub's queue.
#include "tests/ui/main/MainFormFixture.h"

#include "contacts/list/ObjContactList.h"
#include "core/brand/LangKeys.h"
#include "core/brand/ObjResManager.h"
#include "core/session/ObjAccount.h"
#include "core/session/OwnPresence.h"
#include "core/session/Session.h"
#include "tests/support/Waits.h"
#include "ui/calls/CallController.h"
#include "ui/pages/OverviewPage.h"
#include "ui/widgets/AlertPopup.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>

#include <cstdlib>

namespace {

// Fixture for the dispatch tests: it logs a window in at the scripted server with a chosen buddy
// list, and then records the type of each alert the window raises.
class Dispatch : public MainFormTest {
protected:
    // buddies is the inner XML of the contact-list reply. The default empty string gives a list
    // with no contacts.
    TMainForm &online(const std::string &buddies = "")
    {
        // The greeting and the login are scripted first, so the window started below can log in at
        // once.
        answerLogins();
        // The contact-list request (TYPE 3) is answered with a -3 reply that wraps the given BUDDY
        // elements.
        m_server.answer("TYPE=\"3\"", {"<TRANS TYPE=\"-3\">" + buddies + "</TRANS>"});
        TMainForm &form = start(serverArguments());
        EXPECT_TRUE(waitLoggedIn());
        // Events are posted only after the contact list is ready, so presence events find their
        // contacts in place.
        EXPECT_TRUE(QTest::qWaitFor([&] { return form.ContactList() && form.ContactList()->Ready(); }, kEventWaitMs));
        // This must come after start(), because start() drops m_settings and options() builds a
        // new store, which would lose a value set earlier.
        m_settings->SetAlertMess(true);
        // The recording is connected after the window exists. Alerts raised during login are
        // therefore not counted.
        QObject::connect(&form.Alerts(), &TMainAlerts::raised, &form,
                         [this](int32_t type) { alertTypes.push_back(type); });
        return form;
    }

    // The event is built from the XML and handed to the hub, which takes ownership through the
    // moved unique_ptr.
    void post(int32_t id, const std::string &xml)
    {
        auto event = std::make_unique<TObjEvent>(id);
        event->LoadXml(xml);
        m_comm->PostEvent(std::move(event));
    }

    // Every request TYPE the client sent after from, up to a marker line it is made to send.
    std::vector<std::string> sentSince(size_t from)
    {
        // Server lines arrive in the order they were sent. Once this marker shows up, every line
        // sent before it has arrived too.
        const std::string marker = "<TRANS TYPE=\"9999\"></TRANS>";
        m_comm->SendTrans(marker);
        EXPECT_TRUE(QTest::qWaitFor([&] { return lineIndex(marker, from) >= 0; }, kEventWaitMs));
        std::vector<std::string> types;
        // Each line is cut after its first '>', keeping only the opening tag. For example, a line
        // beginning <TRANS TYPE="270"><X> yields <TRANS TYPE="270">.
        for (size_t i = from; i < static_cast<size_t>(lineIndex(marker, from)); ++i)
            types.push_back(m_server.line(i).substr(0, m_server.line(i).find('>') + 1));
        return types;
    }

    // The user name is base64-encoded inside USERNAME, as the server sends it.
    static std::string buddy(int uid, const std::string &name, int status)
    {
        return "<BUDDY><UID>" + std::to_string(uid) + "</UID><USERNAME>" + StrToBase64(name) + "</USERNAME><STATUS>"
               + std::to_string(status) + "</STATUS></BUDDY>";
    }

    // Alert types in the order they were raised, starting when online() connects the recorder.
    std::vector<int> alertTypes;
};

TEST_F(Dispatch, PresenceOfContactsAndOfTheUserHimself)
{
    // bob starts at status 0 and has markup in his name, to show that the notice escapes it. carl
    // starts at status 2.
    TMainForm &form = online(buddy(5, "<i>bob</i>", 0) + buddy(6, "carl", 2));
    child<QTabWidget>("PageParent")->setCurrentWidget(child<QWidget>("Tab2"));
    TObjContactList &list = *form.ContactList();

    post(EventId::kPresence, "<T><UID>5</UID><STATUS>1</STATUS></T>"); // 0 -> 1: comes online
    EXPECT_EQ(alertTypes, std::vector<int>{1});
    ASSERT_EQ(form.Alerts().Popup().Windows().size(), 1u);
    // The expected notice is alert_ulogin with [USER] replaced by the HTML-escaped name, so the
    // tags are shown as text and not rendered.
    EXPECT_EQ(form.Alerts().Popup().Windows().back()->Text()->text(),
              ReplacePlaceholder(text(LangKey::alert_ulogin), QStringLiteral("[USER]"),
                                 QStringLiteral("&lt;i&gt;bob&lt;/i&gt;")));
    EXPECT_EQ(list.GetStatus(5), 1);
    // Off and on again while the notice is up: the alert comes, the notice stays the one.
    post(EventId::kPresence, "<T><UID>5</UID><STATUS>0</STATUS></T>");
    post(EventId::kPresence, "<T><UID>5</UID><STATUS>1</STATUS></T>");
    // The second log-in is recorded as a new alert of type 1, but no second pop-up window is
    // opened.
    EXPECT_EQ(alertTypes, (std::vector<int>{1, 1}));
    EXPECT_EQ(form.Alerts().Popup().Windows().size(), 1u);

    post(EventId::kPresence, "<T><UID>6</UID><STATUS>1</STATUS></T>"); // 2 -> 1: no news
    EXPECT_EQ(alertTypes.size(), 2u);
    // After going from 2 to 1, carl's row sits under the online group, even though no alert is
    // raised.
    EXPECT_EQ(list.ContactIndex(6).parent(), list.GroupIndex(TObjContactList::kOnlineGroup));
    // Both bob and carl now have status 1, so the friends-online label shows 2.
    EXPECT_EQ(child<QLabel>("fr_ol_lbl")->text(),
              ReplacePlaceholder(text(LangKey::lbl_friends_ol), QStringLiteral("[NR]"), QStringLiteral("2")));

    // UID 4711 is the user's own, taken from loginReplyLine.
    post(EventId::kPresence, "<T><UID>4711</UID><STATUS>3</STATUS></T>"); // the user himself
    // Status 3 for the user's own UID sets the user's own presence to Busy, and raises no alert.
    EXPECT_EQ(form.OwnPresence()->Current(), Presence::Busy);
    EXPECT_EQ(alertTypes.size(), 2u);
    // The status label holds the user name in bold and the HTML-escaped status text for 3.
    const QString status = child<QLabel>("lbl_status")->text();
    EXPECT_TRUE(status.contains(QStringLiteral("<B>anna</B>"))) << status.toStdString();
    EXPECT_TRUE(status.contains(list.StatusText(3, true).toHtmlEscaped())) << status.toStdString();
    // The user's own presence event does not add the user to the contact list.
    EXPECT_FALSE(list.IsContact(4711));
}

TEST_F(Dispatch, AccountRepliesByState)
{
    TMainForm &form = online();
    // Voice mail must be active for state 100 to send the two follow-up requests listed in its
    // case.
    m_comm->SetVoiceMailActive(true);
    TObjAccount &account = form.Session()->Account();
    auto *label = child<QLabel>("lbl_accInfo");
    // Each case has the account state, the balance it carries, a check on the account label, and
    // the request types the reply should make the client send.
    struct Case {
        const char *state;
        const char *balance;
        std::function<bool(const QString &)> label;
        std::vector<std::string> sent;
    };
    const std::string number = StrToBase64("4680001");
    // State 0 shows the pending text. State 5 shows the no-number text followed by two breaks.
    // State 100 shows the number and sends 270 and 122. State 7 empties the label.
    const std::vector<Case> cases = {
        {"0", "12.5", [&](const QString &html) { return html == text(LangKey::lbl_acc_pending); }, {}},
        {"5",
         "12.5",
         [&](const QString &html) { return html.startsWith(text(LangKey::lbl_acc_nonum) + "<br><br>"); },
         {}},
        {"100",
         "12.5",
         [&](const QString &html) { return html.contains(QStringLiteral("4680001")); },
         {"<TRANS TYPE=\"270\">", "<TRANS TYPE=\"122\">"}},
        {"7", "12.5", [&](const QString &html) { return html.isEmpty(); }, {}},
        // A balance that is not a number leaves the one before.
        {"5", "1,2x", [&](const QString &html) { return !html.isEmpty(); }, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.state);
        // from is taken before the post, so sentSince reports only requests caused by this reply.
        const size_t from = m_server.lines().size();
        post(EventId::kAccountInfo, std::string("<T><SUCCESS>1</SUCCESS><BALANCE>") + c.balance
                                        + "</BALANCE><CURRENCY>978</CURRENCY><STATE>" + c.state + "</STATE><NUMBER>"
                                        + number + "</NUMBER></T>");
        EXPECT_TRUE(c.label(label->text())) << label->text().toStdString();
        EXPECT_EQ(sentSince(from), c.sent);
        // The balance is 12.5 after each case. In the last case "1,2x" is not a number, so the
        // earlier 12.5 stays.
        EXPECT_DOUBLE_EQ(account.GetBalance(), 12.5);
    }
}

TEST_F(Dispatch, CallForwardEntries)
{
    TMainForm &form = online();
    // An active account (state 100) is set up before the forwarding entries arrive.
    post(EventId::kAccountInfo, "<T><SUCCESS>1</SUCCESS><BALANCE>1</BALANCE><STATE>100</STATE><NUMBER>"
                                    + StrToBase64("468") + "</NUMBER></T>");
    TObjAccount &account = form.Session()->Account();
    struct Case {
        std::string number;
        std::string expectedNumber;
        int delay;
    };
    // The part before '*' is the number and the part after is the delay. "5550*20" gives 5550 and
    // 20. With no '*', or a non-numeric delay such as "soon", the delay is 30.
    for (const Case &c : std::vector<Case>{{"5550*20", "5550", 20}, {"5551", "5551", 30}, {"5552*soon", "5552", 30}}) {
        SCOPED_TRACE(c.number);
        // Each reply carries a type-3 entry, read as forward-if-unavailable, and a second entry
        // whose TYPE "x" is not a valid type.
        post(EventId::kCallForwardSettings,
             "<T><SUCCESS>1</SUCCESS><ENTRY><TYPE>3</TYPE><NUMBER>" + StrToBase64(c.number)
                 + "</NUMBER></ENTRY><ENTRY><TYPE>x</TYPE><NUMBER>" + StrToBase64("999") + "</NUMBER></ENTRY></T>");
        EXPECT_EQ(account.GetForwardIfUnavailable(), c.expectedNumber);
        EXPECT_EQ(account.GetForwardDelay(), c.delay);
    }
    // The type-"x" entry did not set the unconditional number.
    EXPECT_EQ(account.GetForwardUnconditional(), "");
    // Numbers from the server are escaped in the rich-text label.
    post(EventId::kCallForwardSettings,
         "<T><SUCCESS>1</SUCCESS><ENTRY><TYPE>1</TYPE><NUMBER>" + StrToBase64("<b>1") + "</NUMBER></ENTRY></T>");
    EXPECT_TRUE(child<QLabel>("lbl_accInfo")->text().contains(QStringLiteral("&lt;b&gt;1")));
    // Without success nothing changes.
    post(EventId::kCallForwardSettings,
         "<T><SUCCESS>0</SUCCESS><ENTRY><TYPE>1</TYPE><NUMBER>" + StrToBase64("2") + "</NUMBER></ENTRY></T>");
    // The stored number stays unescaped. Escaping applies only in the label.
    EXPECT_EQ(account.GetForwardUnconditional(), "<b>1");
}

TEST_F(Dispatch, UnreadVoiceMailReportedTwiceAlertsTwiceBlinksOnce)
{
    TMainForm &form = online();
    // Tab2 is made current before the count arrives, so the overview is not on screen and starts
    // to blink.
    child<QTabWidget>("PageParent")->setCurrentWidget(child<QWidget>("Tab2"));
    const std::string report = "<T><COMMAND>" + StrToBase64("MESSAGE_COUNT") + "</COMMAND><UNREAD>3</UNREAD></T>";
    post(EventId::kVoiceMailReply, report);
    EXPECT_TRUE(form.Overview().Blinking());
    auto *pages = child<QTabWidget>("PageParent");
    pages->setCurrentWidget(child<QWidget>("Tab1")); // the user looked
    // Making Tab1 current stops the blinking.
    EXPECT_FALSE(form.Overview().Blinking());
    pages->setCurrentWidget(child<QWidget>("Tab2"));
    post(EventId::kVoiceMailReply, report);
    // A second report of the same count, with Tab2 current again, does not start the blinking
    // again.
    EXPECT_FALSE(form.Overview().Blinking());
    // Each report raises a type-4 alert and opens its own pop-up window. This differs from the
    // presence notice above, which stayed as one window.
    EXPECT_EQ(alertTypes, (std::vector<int>{4, 4}));
    EXPECT_EQ(form.Alerts().Popup().Windows().size(), 2u);
    EXPECT_EQ(child<QLabel>("lbl_new_wm")->text(),
              ReplacePlaceholder(text(LangKey::lbl_new_vm), QStringLiteral("[NR]"), QStringLiteral("3")));
    // Another command is not a count.
    post(EventId::kVoiceMailReply, "<T><COMMAND>" + StrToBase64("LIST") + "</COMMAND><UNREAD>9</UNREAD></T>");
    // The LIST reply's UNREAD of 9 is not taken as the count, so 3 stays.
    EXPECT_EQ(form.Overview().VoiceMailCount(), 3);
}

TEST_F(Dispatch, OverviewLinesKeepTheirStateOnRestoreAndFollowTheLanguage)
{
    // bob is online, so the friends-online line uses the single form in Swedish.
    TMainForm &form = online(buddy(5, "bob", 1));
    m_comm->SetVoiceMailActive(true);
    EXPECT_TRUE(child<QLabel>("lbl_missed_calls")->isHidden()) << "no missed call, no line";
    post(EventId::kAccountInfo, "<T><SUCCESS>1</SUCCESS><BALANCE>2.5</BALANCE><CURRENCY>978</CURRENCY><STATE>100"
                                "</STATE><NUMBER>"
                                    + StrToBase64("4680001") + "</NUMBER></T>");
    post(EventId::kVoiceMailReply, "<T><COMMAND>" + StrToBase64("MESSAGE_COUNT") + "</COMMAND><UNREAD>2</UNREAD></T>");
    // The user's own status is set, so the status line has content to compare.
    post(EventId::kPresence, "<T><UID>4711</UID><STATUS>1</STATUS></T>");
    // The number of alerts so far. Later checks show that hiding, showing and language changes
    // raise no alerts.
    const size_t alerts = alertTypes.size();
    // The four overview lines: voice mail, friends online, account, and own status.
    const auto lines = [&] {
        return QStringList{child<QLabel>("lbl_new_wm")->text(), child<QLabel>("fr_ol_lbl")->text(),
                           child<QLabel>("lbl_accInfo")->text(), child<QLabel>("lbl_status")->text()};
    };
    const QStringList english = lines();
    EXPECT_EQ(english[0], ReplacePlaceholder(text(LangKey::lbl_new_vm), QStringLiteral("[NR]"), QStringLiteral("2")));

    // Hidden to the tray and shown again: every line as it was, and no alert.
    form.hide();
    form.show();
    EXPECT_EQ(lines(), english);
    EXPECT_EQ(alertTypes.size(), alerts);
    EXPECT_TRUE(child<QLabel>("lbl_missed_calls")->isHidden());

    // In Swedish every line says the same in Swedish.
    child<QAction>("mnu_lang2")->trigger();
    ASSERT_EQ(m_lang.ActiveLanguage(), TLangMod::kSwedish);
    const QStringList swedish = lines();
    EXPECT_EQ(swedish[0], ReplacePlaceholder(text(LangKey::lbl_new_vm), QStringLiteral("[NR]"), QStringLiteral("2")));
    EXPECT_EQ(swedish[1],
              ReplacePlaceholder(text(LangKey::lbl_friends_ol_single), QStringLiteral("[NR]"), QStringLiteral("1")));
    // Only the prepaid text before its first '[' is compared, since the rest is filled with
    // values.
    EXPECT_TRUE(swedish[2].contains(text(LangKey::lbl_acc_prepaid).section(QLatin1Char('['), 0, 0)))
        << swedish[2].toStdString();
    EXPECT_TRUE(swedish[3].contains(text(LangKey::lbl_olstat_top).toHtmlEscaped())) << swedish[3].toStdString();
    // Each line must change with the language, so no line can keep its English text unnoticed.
    for (int i = 0; i < swedish.size(); ++i)
        EXPECT_NE(swedish[i], english[i]) << i;
    EXPECT_EQ(alertTypes.size(), alerts);
    // The picture goes into the build's test artefacts folder, which is created if missing.
    const QString folder = QStringLiteral(ZELVO_TEST_ARTEFACTS);
    QDir().mkpath(folder);
    EXPECT_TRUE(form.grab().save(folder + QStringLiteral("/main-overview-swedish.png"), "PNG"));
    child<QAction>("mnu_lang1")->trigger();
    // Switching back to English restores the exact English lines.
    EXPECT_EQ(lines(), english);
}

TEST_F(Dispatch, ServerTextOwnStatusAndARingingCall)
{
    TMainForm &form = online();
    // The server text contains markup. The check below expects it passed unchanged to a
    // non-blocking box.
    post(EventId::kServerText, "<T><TEXT>" + StrToBase64("<b>Maintenance</b> at 22:00") + "</TEXT></T>");
    ASSERT_FALSE(m_prompt.boxes().empty());
    EXPECT_EQ(m_prompt.boxes().back().text, QStringLiteral("<b>Maintenance</b> at 22:00"));
    EXPECT_FALSE(m_prompt.boxes().back().blocking);

    // from marks where the server's lines stood before the status events and the call.
    const size_t from = m_server.lines().size();
    // Own-status events with 3, -1 and 5. The check below expects exactly one TYPE 6 request from
    // all of them together with the call.
    post(EventId::kOwnStatus, "<T><STATUS>3</STATUS></T>");
    post(EventId::kOwnStatus, "<T><STATUS>-1</STATUS></T>");
    post(EventId::kOwnStatus, "<T><STATUS>5</STATUS></T>");
    // An incoming call is the call controller's: it rings, and nothing goes out for it.
    post(EventId::kIncomingUserCall, "<T><UID>5</UID></T>");
    EXPECT_EQ(form.Calls()->State(), kCallRinging);
    EXPECT_EQ(sentSince(from), std::vector<std::string>{"<TRANS TYPE=\"6\">"});
    // None of these events logs the window out.
    EXPECT_TRUE(form.LoggedIn());
}

// Voice mail switched off in its settings during the session: the account data that
// follows shows the voice-mail line as inactive, not the count shown before.
TEST_F(Dispatch, TheVoiceMailLineSaysInactiveOnceVoiceMailIsSwitchedOff)
{
    TMainForm &form = online();
    // Voice mail is active at the start, so the line first shows a count.
    m_comm->SetVoiceMailActive(true);
    // The same account reply is posted again after voice mail is switched off, to show the line
    // changing for the same data.
    const std::string account = "<T><SUCCESS>1</SUCCESS><BALANCE>2.5</BALANCE><CURRENCY>978</CURRENCY><STATE>100"
                                "</STATE><NUMBER>"
                                + StrToBase64("4680001") + "</NUMBER></T>";
    post(EventId::kAccountInfo, account);
    post(EventId::kVoiceMailReply, "<T><COMMAND>" + StrToBase64("MESSAGE_COUNT") + "</COMMAND><UNREAD>2</UNREAD></T>");
    auto *line = child<QLabel>("lbl_new_wm");
    ASSERT_EQ(line->text().toStdString(),
              ReplacePlaceholder(text(LangKey::lbl_new_vm), QStringLiteral("[NR]"), QStringLiteral("2")).toStdString());

    // "Voice Mail Settings": the settings come, the user switches voice mail off, the
    // server agrees, and the client asks for the account data again.
    child<QAction>("mnu_voicemail")->trigger();
    // The settings dialog is found through the window's registry by its dialog id.
    QWidget *settings = form.DialogRegistry().Find(TMainAccount::kDialogVoiceMailSettings);
    ASSERT_NE(settings, nullptr);
    // The settings reply is what enables the disable box asserted below.
    post(EventId::kVoiceMailSettings, "<T><SUCCESS>1</SUCCESS><PIN>1234</PIN><EMAIL></EMAIL><ATTACH>0</ATTACH></T>");
    auto *disable = settings->findChild<QCheckBox *>(QStringLiteral("chk_disable"));
    ASSERT_TRUE(disable->isEnabled());
    disable->setChecked(true);
    settings->findChild<QPushButton *>(QStringLiteral("btn_ok"))->click();
    sentSince(0); // everything sent so far has arrived
    const size_t from = m_server.lines().size();
    // The server's confirmation switches voice mail off in the hub, and the client sends only a
    // new account-data request (257).
    post(EventId::kVoiceMailActivated, "<T><SUCCESS>1</SUCCESS></T>");
    EXPECT_FALSE(m_comm->VoiceMailActive());
    EXPECT_EQ(sentSince(from), std::vector<std::string>{"<TRANS TYPE=\"257\">"});
    // The fixture's online() scripts no answer to 257 here, so the account reply is posted by
    // hand.
    post(EventId::kAccountInfo, account);
    EXPECT_EQ(line->text().toStdString(), text(LangKey::lbl_vm_inactive).toStdString());
    // The language's own words for it.
    child<QAction>("mnu_lang2")->trigger();
    EXPECT_EQ(line->text().toStdString(), text(LangKey::lbl_vm_inactive).toStdString());
    child<QAction>("mnu_lang1")->trigger();
}

// The alert pop-up shows on the branding's background picture.
TEST_F(Dispatch, TheAlertPopUpShowsTheBrandingsBackground)
{
    TMainForm &form = online();
    // A count of 1 raises one voice-mail alert. online() switched alerts on.
    post(EventId::kVoiceMailReply, "<T><COMMAND>" + StrToBase64("MESSAGE_COUNT") + "</COMMAND><UNREAD>1</UNREAD></T>");
    ASSERT_EQ(form.Alerts().Popup().Windows().size(), 1u);
    TAlertWindow *notice = form.Alerts().Popup().Windows().back();
    // Converting to RGB32 gives both pictures the same format for pixel comparison.
    const QImage shown = notice->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), QSize(TAlertPopup::kWidth, TAlertPopup::kHeight));

    // A separate branding manager loads the same archive the window uses, to get the expected
    // background.
    TObjResManager branding;
    branding.LoadResourceFile(platform::programDir() + "resdata.zlr");
    // The background is stretched to the pop-up's size without keeping its aspect ratio, as the
    // comparison assumes.
    const QImage picture = branding.TabBackground()
                               .scaled(shown.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                               .convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(picture.isNull());
    // Points clear of the border, the alert picture and the text.
    for (const QPoint point :
         {QPoint(4, 60), QPoint(60, 20), QPoint(150, 12), QPoint(195, 40), QPoint(100, 117), QPoint(196, 116)}) {
        const QColor got = shown.pixelColor(point);
        const QColor want = picture.pixelColor(point);
        // The sum of the three channel differences may be at most 12, allowing for scaling. For
        // example, got (100,100,100) against want (104,96,103) gives 4+4+3 = 11, which passes.
        EXPECT_LE(std::abs(got.red() - want.red()) + std::abs(got.green() - want.green())
                      + std::abs(got.blue() - want.blue()),
                  12)
            << point.x() << "," << point.y() << ": " << got.name().toStdString() << " for "
            << want.name().toStdString();
    }
    const QString folder = QStringLiteral(ZELVO_TEST_ARTEFACTS);
    QDir().mkpath(folder);
    EXPECT_TRUE(shown.save(folder + QStringLiteral("/alert-popup.png"), "PNG"));
}

} // namespace
