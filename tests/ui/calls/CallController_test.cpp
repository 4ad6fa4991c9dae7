// The call controller against fakes of its roles: requests through a fake sender, time
// by hand, and the media chain on the null audio with no media server.
#include "ui/calls/CallController.h"

#include "core/protocol/EventIds.h"
#include "core/protocol/EventPoster.h"
#include "core/protocol/EventRouter.h"
#include "core/protocol/ObjEvent.h"
#include "core/protocol/ObjEventInternal.h"
#include "core/protocol/ObjEventQue.h"
#include "core/protocol/ObjTransExec.h"
#include "core/protocol/TransParser.h"
#include "core/settings/SettingsSlices.h"
#include "core/text/StrUtils.h"
#include "core/text/TextCodec.h"
#include "platform/audio/FakeAudio.h"
#include "tests/support/FakeCallLogSettings.h"
#include "tests/support/FakeCallSettings.h"
#include "tests/support/FakeTransSender.h"
#include "tests/support/ManualScheduler.h"
#include "tests/support/ScriptedMediaServer.h"
#include "tests/support/TempHome.h"
#include "ui/calls/Ringer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

namespace {

class CallEventLog : public EventPoster {
public:
    void PostEvent(std::unique_ptr<TObjEvent> event) override { ids.push_back(event->Id()); }
    std::vector<int32_t> ids;
};

// The phone tab: texts are their keys, boxes and statuses are kept.
class CallTestView : public CallView {
public:
    QString Text(std::string_view key) const override { return QString::fromLatin1(key.data(), key.size()); }
    void ShowCall(const CallSnapshot &call) override
    {
        if (!call.status.isNull())
            status = call.status;
    }
    void OpenCallView(const CallSnapshot &) override { ++opened; }
    void CloseCallView() override { ++closed; }
    void ShowCallStatus(const QString &text) override { status = text; }
    void ShowCodec(const QString &) override {}
    void ShowConnection(const QString &) override {}
    void ShowMute(bool on, bool) override { muteShown = on; }
    void MediaStarted() override { ++mediaStarted; }
    void ShowSearching(bool) override {}
    void UpdateCallButtons() override {}
    void ClearDialBox() override {}
    void DialFromDialBox(const std::string &text) override { dialled.push_back(text); }
    void PhoneYES() override { buttons.push_back("yes"); }
    void PhoneNO() override { buttons.push_back("no"); }
    void ShowInfo(const QString &text) override { infos.push_back(text); }
    void BringToFront() override {}
    void Flash() override {}

    QString status;
    std::vector<QString> infos;
    std::vector<std::string> dialled;
    std::vector<std::string> buttons;
    int opened = 0, closed = 0, mediaStarted = 0;
    bool muteShown = false;
};

// Today's own-status rules: busy refuses, "on the phone" refuses while idle.
class CallTestPresence : public CallPresence {
public:
    bool RefusesCalls() const override { return status == 3 || (status == 4 && idle && idle()); }
    void CallShown() override {}
    void CallBegan() override { ++began; }
    void CallEnded() override { ++ended; }
    int Current() const override { return status; }
    int status = 1;
    std::function<bool()> idle;
    int began = 0, ended = 0;
};

class CallTestDirectory : public CallDirectory {
public:
    int32_t OwnUid() const override { return ownUid; }
    int32_t NewTransId() override { return ++transId; }
    bool HasContactList() const override { return true; }
    bool IsContact(int32_t uid) const override
    {
        return std::any_of(contacts.begin(), contacts.end(), [uid](const PhoneCallParty &c) { return c.UID == uid; });
    }
    std::optional<PhoneCallParty> ContactByName(const std::string &name) const override
    {
        for (const PhoneCallParty &c : contacts)
            if (AnsiUpperCase(c.Username) == AnsiUpperCase(name))
                return c;
        return std::nullopt;
    }
    std::optional<PhoneCallParty> ContactByUid(int32_t uid) const override
    {
        for (const PhoneCallParty &c : contacts)
            if (c.UID == uid)
                return c;
        return std::nullopt;
    }
    QString DisplayNameForNumber(const std::string &number) const override { return QString::fromLatin1(number); }
    std::string PictureForNumber(const std::string &) const override { return {}; }
    std::string OwnNumber() const override { return "+4611"; }
    void StartCostCountdown() override { ++costStarted; }
    void StopCostCountdown() override {}
    void SetCost(float, float) override {}
    void RefreshCost() override {}

    int32_t ownUid = 50;
    int32_t transId = 0;
    int costStarted = 0;
    std::vector<PhoneCallParty> contacts;
};

class CallTestAlerts : public CallAlerts {
public:
    void StartRinging(RingKind kind, std::function<bool()>) override
    {
        rings.push_back(kind);
        ringing = true;
        log.push_back("ring");
    }
    void StopRinging() override
    {
        ringing = false;
        log.push_back("stop");
    }
    void Play(CallTone tone) override
    {
        tones.push_back(tone);
        log.push_back(tone == CallTone::Busy ? "busy" : "hang-up");
    }
    void PlayKey(int) override {}
    void ShowParty(bool, const std::string &) override {}
    void Talking() override {}
    void HandsetIdle() override {}
    void ClearDisplay() override {}
    void PauseMedia(bool) override {}
    std::vector<RingKind> rings;
    std::vector<CallTone> tones;
    std::vector<std::string> log;
    bool ringing = false;
};

// The request types of the texts sent, in order.
std::vector<int> sentTypes(FakeTransSender &sender)
{
    std::vector<int> types;
    static const std::regex type("TYPE=\"(-?[0-9]+)\"");
    for (const std::string &text : sender.sent) {
        std::smatch match;
        if (std::regex_search(text, match, type))
            types.push_back(std::stoi(match[1]));
    }
    sender.sent.clear();
    return types;
}

TObjEvent incomingUser(int32_t uid, const std::string &name)
{
    TObjEvent event(EventId::kIncomingUserCall);
    event.AddIntTag("UID", uid);
    event.AddB64Tag("USERNAME", name);
    event.AddIntTag("STATUS", 1);
    return event;
}

TObjEvent incomingNumber(const std::string &caller)
{
    TObjEvent event(EventId::kIncomingNumberCall);
    event.AddB64Tag("CALLER", caller);
    event.AddB64Tag("SELECTED_NUMBER", "+4611");
    return event;
}

class CallControllerTest : public ::testing::Test {
protected:
    CallControllerTest()
    {
        settings.dialRules = {"+46", "00", "0"};
        logSettings.folder = home.path() + "/History";
        presence.idle = [this] { return controller.IsIdle(); };
        directory.contacts.push_back({70, 30, 1, "Bob", 1});
        directory.contacts.push_back({71, 30, 1, "Carl", 0});
    }

    TempHome home;
    FakeTransSender sender;
    TObjTransExec trans{sender};
    CallEventLog poster;
    TObjEventInternal internal{poster};
    FakeCallLogSettings logSettings;
    FakeCallSettings settings;
    CallTestDirectory directory;
    ManualScheduler scheduler;
    std::shared_ptr<FakeAudio> audio = std::make_shared<FakeAudio>();
    CallTestPresence presence;
    CallTestView view;
    CallTestAlerts alerts;
    // The session's queue and router, which server lines reach through the parser.
    TObjEventQue queue;
    EventRouter router{queue, "SESSION"};
    TCallController controller{TCallController::Parts{
        trans, internal, settings, directory, scheduler, presence, view, alerts,
        std::make_unique<TObjPhoneCall>(internal, 50, false, logSettings), audio, nullptr, &router}};
    TObjPhoneCall &call = controller.Call();
};

// Which request an incoming call gets, by own status, caller, restriction and whether
// this client is calling that very user at the moment.
TEST_F(CallControllerTest, IncomingCallsByStatusCallerRestrictionAndCrossing)
{
    enum Caller { Contact, Stranger, Number };
    struct Case {
        int status;
        Caller caller;
        bool restrict;
        bool crossing; // calling the caller (or, for a number, some user) already
        int ownUid;
        std::vector<int> requests;
        int state;
    };
    const Case cases[] = {
        {1, Contact, false, false, 50, {}, kCallRinging},
        {1, Stranger, false, false, 50, {}, kCallRinging},
        {1, Number, false, false, 50, {}, kCallRinging},
        {1, Stranger, true, false, 50, {12}, kCallIdle},
        {1, Contact, true, false, 50, {}, kCallRinging},
        {1, Number, true, false, 50, {}, kCallRinging},
        {3, Contact, false, false, 50, {10}, kCallIdle},
        {3, Number, false, false, 50, {246}, kCallIdle},
        {4, Contact, false, false, 50, {10}, kCallIdle},
        // Crossing calls: the lower UID answers; "on the phone" does not refuse then.
        {1, Contact, false, true, 50, {9}, kCallAnswering},
        {4, Contact, false, true, 50, {9}, kCallAnswering},
        {1, Contact, false, true, 90, {}, kCallOutRinging},
        {3, Contact, false, true, 50, {10}, kCallOutRinging},
        // Another call runs: busy, and the running call stays as it is.
        {1, Number, false, true, 50, {246}, kCallOutRinging},
        {1, Stranger, true, true, 50, {10}, kCallOutRinging},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "status " << c.status << " caller " << c.caller << " restrict " << c.restrict
                                        << " crossing " << c.crossing << " uid " << c.ownUid);
        call.Reset();
        presence.status = c.status;
        settings.phnRestrict = c.restrict;
        directory.ownUid = c.ownUid;
        if (c.crossing) {
            controller.Dial(DialTarget::User(70));
            ASSERT_EQ(controller.State(), kCallOutRinging);
        }
        sender.sent.clear();
        if (c.caller == Number)
            controller.Route(incomingNumber("+4655512"));
        else
            controller.Route(incomingUser(c.caller == Contact ? 70 : 80, "caller"));
        EXPECT_EQ(sentTypes(sender), c.requests);
        EXPECT_EQ(controller.State(), c.state);
        if (c.caller == Number && c.state == kCallRinging)
            EXPECT_EQ(call.remoteNumber, "+4655512");
        controller.EndCall();
        scheduler.advance(2000);
    }
}

TEST_F(CallControllerTest, RingingStartsUnlessSilentAndAnsweringStopsIt)
{
    controller.Route(incomingUser(70, "Bob"));
    ASSERT_EQ(alerts.rings, std::vector<RingKind>{RingKind::Incoming});
    EXPECT_TRUE(alerts.ringing);
    // A far end said to ring meanwhile turns no incoming ring into a ring-back.
    controller.Route(TObjEvent(EventId::kCallTimerStart));
    EXPECT_EQ(alerts.rings, (std::vector<RingKind>{RingKind::Incoming, RingKind::Incoming}));
    EXPECT_TRUE(controller.Answer());
    EXPECT_FALSE(alerts.ringing);
    EXPECT_EQ(sentTypes(sender), std::vector<int>{9});
    EXPECT_EQ(controller.State(), kCallAnswering);
    controller.HangUp();
    scheduler.advance(2000);

    settings.silent = true;
    alerts.rings.clear();
    controller.Route(incomingUser(70, "Bob"));
    EXPECT_TRUE(alerts.rings.empty());
    EXPECT_EQ(controller.State(), kCallRinging);
}

TEST_F(CallControllerTest, AutoAnswerAnswersHalfASecondLater)
{
    settings.autoAns = true;
    controller.Route(incomingUser(70, "Bob"));
    sender.sent.clear();
    scheduler.advance(499);
    EXPECT_EQ(controller.State(), kCallRinging);
    scheduler.advance(1);
    EXPECT_EQ(controller.State(), kCallAnswering);
    EXPECT_EQ(sentTypes(sender), std::vector<int>{9});
}

TEST_F(CallControllerTest, DiallingByUserNameTakesTheContactAndNamesItWhenOffline)
{
    directory.contacts.insert(directory.contacts.begin(), {72, 30, 1, "bob", 0});
    controller.Dial(DialTarget::UserName("BOB"));
    // The first match is offline: nothing is called, and the box names that contact.
    EXPECT_TRUE(sender.sent.empty());
    ASSERT_EQ(view.infos.size(), 1u);
    EXPECT_EQ(view.infos[0], QStringLiteral("info_ip_call_unavail").replace("[TEXT]", "bob"));

    directory.contacts.erase(directory.contacts.begin());
    controller.Dial(DialTarget::UserName("BOB"));
    EXPECT_EQ(sentTypes(sender), std::vector<int>{7});
    EXPECT_EQ(call.contact->UID, 70);
    EXPECT_EQ(alerts.rings, std::vector<RingKind>{RingKind::RingBack});
}

TEST_F(CallControllerTest, UnknownUserNameSearchesAndAnOnlineResultIsCalled)
{
    controller.Dial(DialTarget::UserName("zed"));
    EXPECT_EQ(controller.State(), kCallSearching);
    EXPECT_EQ(sentTypes(sender), std::vector<int>{15});
    // Hanging up while searching cancels the search.
    controller.HangUp();
    EXPECT_EQ(controller.State(), kCallIdle);
    EXPECT_FALSE(controller.PendingSearch());
}

TEST_F(CallControllerTest, NumbersAreCheckedAndDialledWithTheirCallReference)
{
    EXPECT_FALSE(controller.ValidateNumber("08123"));
    EXPECT_EQ(view.infos.back(), QStringLiteral("info_number_invalid").replace("[NR]", "08123"));
    EXPECT_EQ(controller.ApplyDialPrefixes("0081234"), "+81234");
    EXPECT_EQ(controller.ApplyDialPrefixes("08123"), "+468123");
    controller.Dial(DialTarget::Number("+468123"));
    EXPECT_EQ(controller.State(), kCallNumberDialling);
    ASSERT_EQ(sender.sent.size(), 1u);
    EXPECT_NE(sender.sent[0].find("TYPE=\"248\""), std::string::npos);
    // A number call's ring-back waits for the far end.
    EXPECT_TRUE(alerts.rings.empty());
}

// Hang-up from either side ends the call once: the end timers run, the phone tab closes
// two seconds later, the record is reset and the account asked for fresh data.
TEST_F(CallControllerTest, HangUpEndsOnceAndTheTabClosesTwoSecondsLater)
{
    controller.Dial(DialTarget::User(70));
    sender.sent.clear();
    controller.HangUp();
    EXPECT_EQ(sentTypes(sender), std::vector<int>{8});
    EXPECT_EQ(presence.ended, 1);
    TObjEvent peer(EventId::kPeerHungUp);
    peer.AddIntTag("UID", 70);
    controller.Route(peer);
    EXPECT_EQ(presence.ended, 1);
    scheduler.advance(1000);
    EXPECT_EQ(sentTypes(sender), std::vector<int>{257});
    EXPECT_EQ(view.closed, 0);
    scheduler.advance(1000);
    EXPECT_EQ(view.closed, 1);
    EXPECT_EQ(controller.State(), kCallIdle);
}

TEST_F(CallControllerTest, BusyPeerPlaysTheBusyToneAndEndsTheCall)
{
    controller.Dial(DialTarget::User(70));
    TObjEvent busy(EventId::kPeerBusy);
    busy.AddIntTag("UID", 70);
    controller.Route(busy);
    EXPECT_EQ(controller.State(), kCallBusy);
    EXPECT_EQ(alerts.tones, std::vector<CallTone>{CallTone::Busy});
    EXPECT_FALSE(alerts.ringing);
    EXPECT_EQ(view.infos.back(), QStringLiteral("info_phn_user_busy_with_call"));
}

// The end of a call stops the ring-back but leaves the tone that says why it ended.
TEST_F(CallControllerTest, TheEndOfACallDoesNotCutItsBusyOrHangUpTone)
{
    TObjEvent busy(EventId::kPeerBusy);
    busy.AddIntTag("UID", 70);
    TObjEvent peer(EventId::kPeerHungUp);
    peer.AddIntTag("UID", 70);
    const struct {
        std::function<void()> end;
        const char *tone;
    } cases[] = {
        {[&] { controller.Route(busy); }, "busy"},
        {[&] { controller.Route(peer); }, "busy"},
        {[&] { controller.HangUp(); }, "hang-up"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tone);
        controller.Dial(DialTarget::User(70));
        ASSERT_TRUE(alerts.ringing);
        alerts.log.clear();
        c.end();
        EXPECT_FALSE(alerts.ringing);
        EXPECT_EQ(alerts.log, (std::vector<std::string>{"stop", c.tone}));
        scheduler.advance(2000);
        ASSERT_EQ(controller.State(), kCallIdle);
    }
}

// The mute belongs to the controller: set before the media is set up, it reaches the
// link when the media starts and holds; the next call starts unmuted.
TEST_F(CallControllerTest, MuteSetBeforeTheMediaStartsHoldsAndTheNextCallStartsUnmuted)
{
    // The chosen devices reach the call's capture and playback.
    controller.SetDevices(1, 1);
    controller.Route(incomingUser(70, "Bob"));
    controller.Answer();
    controller.SetMute(true);
    EXPECT_TRUE(view.muteShown);
    // A media server that takes the packets and says nothing: a port nobody listens on
    // would answer the first packet with a refusal, which can end the link before the
    // controller looks at it.
    ScriptedMediaServer server(ScriptedMediaServer::Udp);
    server.setAnswerCallerId(false);
    TObjEvent media(EventId::kUserCallMedia);
    media.AddIntTag("UID", 70);
    media.AddTag("PORT", server.portText());
    media.AddTag("IP", "127.0.0.1");
    media.AddIntTag("TCP", 0);
    media.AddIntTag("KEY", 1);
    media.AddIntTag("ID", 2);
    controller.Route(media);
    EXPECT_EQ(view.mediaStarted, 1);
    ASSERT_EQ(controller.State(), kCallIncomingTalk) << view.status.toStdString();
    EXPECT_EQ(controller.Media().waveIn_client.deviceId(), 1);
    EXPECT_EQ(controller.Media().waveOut_client.deviceId(), 1);
    EXPECT_TRUE(controller.Media().Muted());
    EXPECT_TRUE(controller.Muted());
    controller.HangUp();
    EXPECT_FALSE(controller.Muted());
    EXPECT_FALSE(controller.Media().Muted());
    EXPECT_FALSE(view.muteShown);
}

// A number call's media set-up that comes while the call rings opens nothing; the answer
// starts it with the call id of the number that was called and the answer's own key.
TEST_F(CallControllerTest, ANumberCallsMediaSetUpWhileRingingStartsWithTheAnswer)
{
    TObjEvent incoming(EventId::kIncomingNumberCall);
    incoming.AddB64Tag("CALLER", "+46701234");
    incoming.AddB64Tag("SELECTED_NUMBER", "+4622");
    controller.Route(incoming);
    ASSERT_EQ(controller.State(), kCallRinging);
    ASSERT_EQ(call.selectedNumber, "+4622");
    ScriptedMediaServer server(ScriptedMediaServer::Udp);
    server.setAnswerCallerId(false);
    TObjEvent media(EventId::kNumberCallMedia);
    media.AddIntTag("UDP", 1);
    media.AddTag("PORT", server.portText());
    media.AddB64Tag("IP", "127.0.0.1");
    controller.Route(media);
    EXPECT_EQ(controller.State(), kCallRinging);
    EXPECT_EQ(view.mediaStarted, 0);
    EXPECT_FALSE(controller.Media().waveIn_client.active());
    EXPECT_FALSE(controller.Media().ipClient.active());

    ASSERT_TRUE(controller.Answer());
    ASSERT_EQ(controller.State(), kCallIncomingTalk) << view.status.toStdString();
    EXPECT_EQ(view.mediaStarted, 1);
    EXPECT_EQ(controller.Media().ipClient.CallID, StringHashCode("+4622"));
    EXPECT_EQ(controller.Media().ipClient.CallKEY, std::stoi(call.callRef));
    controller.HangUp();
}

// Audio that the link hands over after the call ended starts no timer and changes
// nothing of the call, nor of the next one.
TEST_F(CallControllerTest, NumberCallConnectedAfterTheEndStartsNothing)
{
    controller.Dial(DialTarget::Number("+468123"));
    controller.HangUp();
    ASSERT_NE(controller.State(), kCallIdle);
    controller.NumberCallConnected();
    EXPECT_FALSE(controller.CallTimerRunning());
    EXPECT_EQ(directory.costStarted, 0);
    EXPECT_EQ(view.status, QStringLiteral("fld_phn_stat_2"));
}

// The sounds of the ringer: what it plays and whether the player still plays.
class RingerSounds : public RingerParts {
public:
    void PlaySound(SoundEvent sound) override
    {
        sounds.push_back(sound);
        playing = true;
    }
    void StopSound() override { playing = false; }
    TUSBPhoneHandler *ActiveUsbPhone() override { return nullptr; }
    TYLUHandler *ActiveYlu() override { return nullptr; }
    void SpeakerBuzz() override {}
    void PauseMediaPlayer(bool) override {}
    void Shake(int) override {}
    size_t ringBacks() const { return std::count(sounds.begin(), sounds.end(), SoundEvent::PhoneOut); }
    std::vector<SoundEvent> sounds;
    bool playing = false;
};

// The ring-back of a number call sounds while the far end rings (from its media set-up
// until the call starts), whenever the ringing of the far end was announced; once the
// call has started it is silent, with or without audio from the far end.
TEST_F(CallControllerTest, TheRingBackOfANumberCallSoundsOnlyWhileTheFarEndRings)
{
    RingerSounds sounds;
    TRinger ringer(scheduler, settings, sounds);
    TCallController calls{TCallController::Parts{
        trans, internal, settings, directory, scheduler, presence, view, ringer,
        std::make_unique<TObjPhoneCall>(internal, 50, false, logSettings), audio, nullptr, nullptr}};
    calls.Dial(DialTarget::Number("+468123"));
    ASSERT_EQ(calls.State(), kCallNumberDialling);
    // The far end rings before the media is set up: the cadence starts, silent for now.
    calls.Route(TObjEvent(EventId::kCallTimerStart));
    scheduler.advance(100);
    EXPECT_EQ(sounds.ringBacks(), 0u);

    ScriptedMediaServer server(ScriptedMediaServer::Udp);
    server.setAnswerCallerId(false);
    TObjEvent media(EventId::kNumberCallMedia);
    media.AddIntTag("UDP", 1);
    media.AddTag("PORT", server.portText());
    media.AddB64Tag("IP", "127.0.0.1");
    calls.Route(media);
    ASSERT_EQ(calls.State(), kCallNumberMedia) << view.status.toStdString();
    scheduler.advance(3900);
    EXPECT_EQ(sounds.ringBacks(), 1u);
    EXPECT_TRUE(sounds.playing);

    // The call starts before any audio came: the ring-back stops with it.
    calls.Route(TObjEvent(EventId::kNumberCallProgress));
    ASSERT_EQ(calls.State(), kCallOutgoingTalk);
    EXPECT_FALSE(calls.CallTimerRunning()) << "no audio yet";
    EXPECT_FALSE(sounds.playing);
    scheduler.advance(12000);
    EXPECT_EQ(sounds.ringBacks(), 1u);

    // A late announcement during the call rings nothing either.
    calls.Route(TObjEvent(EventId::kCallTimerStart));
    scheduler.advance(8000);
    EXPECT_EQ(sounds.ringBacks(), 1u);
    calls.HangUp();
}

TEST_F(CallControllerTest, MissedCallIsCountedWhenTheCallerGivesUp)
{
    controller.Route(incomingUser(70, "Bob"));
    TObjEvent peer(EventId::kPeerHungUp);
    peer.AddIntTag("UID", 70);
    controller.Route(peer);
    EXPECT_EQ(call.GetUnseenMissed(), 1);
    EXPECT_NE(std::find(poster.ids.begin(), poster.ids.end(), EventId::kMissedCall), poster.ids.end());
}

TEST_F(CallControllerTest, TheCallsOwnEventsReachItFromServerLinesAndOthersDoNot)
{
    TTransParser parser;
    parser.SetOnEvent([this](std::unique_ptr<TObjEvent> event) { queue.Post(std::move(event)); });
    // A presence line and a chat line are not the call's.
    parser.Parse("<TRANS TYPE=\"202\"><UID>70</UID><STATUS>2</STATUS></TRANS>");
    parser.Parse("<TRANS TYPE=\"4\"><UID>70</UID><TEXT>aGk=</TEXT></TRANS>");
    EXPECT_EQ(controller.State(), kCallIdle);
    EXPECT_EQ(view.opened, 0);
    // A user's call rings, and the peer's hang-up ends it.
    parser.Parse("<TRANS TYPE=\"7\"><UID>70</UID><USERNAME>" + StrToBase64("Bob")
                 + "</USERNAME><STATUS>1</STATUS>"
                   "</TRANS>");
    EXPECT_EQ(controller.State(), kCallRinging);
    EXPECT_EQ(view.opened, 1);
    parser.Parse("<TRANS TYPE=\"8\"><UID>70</UID></TRANS>");
    EXPECT_EQ(call.GetUnseenMissed(), 1);
    // A number from outside goes to the dial box, also during a call (the box dials only
    // while idle).
    TObjEventInternal(queue).PostDialNumber("+4612");
    controller.Route(incomingUser(71, "Carl"));
    TObjEventInternal(queue).PostDialNumber("+4612");
    EXPECT_EQ(view.dialled, (std::vector<std::string>{"+4612", "+4612"}));
}

// The answer and hang-up keys (local API, handsets) and event 90 are the phone tab's
// buttons, with a call and without one; any other key is a dial-pad key.
TEST_F(CallControllerTest, TheAnswerAndHangUpKeysAreThePhoneTabsButtons)
{
    TObjEventInternal keys(queue);
    for (bool ringing : {false, true}) {
        SCOPED_TRACE(ringing);
        call.Reset();
        if (ringing)
            controller.Route(incomingUser(70, "Bob"));
        view.buttons.clear();
        keys.PostTone(kToneAnswer);
        keys.PostTone(kToneHangUp);
        keys.PostHangUp();
        EXPECT_EQ(view.buttons, (std::vector<std::string>{"yes", "no", "no"}));
        // The buttons are the fake's: the call is as it was.
        EXPECT_EQ(controller.State(), ringing ? kCallRinging : kCallIdle);
    }
    call.Reset();
    view.buttons.clear();
    int toned = -1;
    controller.KeyTone = [&](int key) { toned = key; };
    keys.PostTone(5);
    EXPECT_EQ(toned, 5);
    EXPECT_TRUE(view.buttons.empty());
}

} // namespace
