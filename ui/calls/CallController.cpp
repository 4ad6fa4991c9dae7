// Call control: dialling, incoming calls with their busy answers, ringing and ring-back,
// hang-up from either side, the phone view of the current call and the end of a call.
// The media side (set-up, codec wiring, timer and cost, mute, keys) is in
// CallControllerMedia.cpp.
#include "ui/calls/CallController.h"

#include "contacts/list/ObjSearchRes.h"
#include "core/brand/LangMod.h"
#include "core/protocol/EventIds.h"
#include "core/protocol/ObjEvent.h"
#include "core/protocol/ObjEventInternal.h"
#include "core/protocol/ObjTransExec.h"
#include "core/runtime/Logger.h"
#include "core/settings/SettingsSlices.h"
#include "core/text/AnsiText.h"
#include "core/text/StrUtils.h"
#include "core/text/TextCodec.h"
#include "ui/calls/CallRules.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

// The test is a numeric range from kCallOutRinging to kCallNumberDialling inclusive, so its result
// depends on how the state constants are numbered.
bool isOutgoingCallState(int state) { return state >= kCallOutRinging && state <= kCallNumberDialling; }

void logCallLine(const std::string &text)
{
    // Enabled is checked first, so the text is not converted when logging is off.
    if (TLogger::Instance().Enabled())
        TLogger::Instance().Log(QStringLiteral("Calls"), QString::fromLocal8Bit(text.c_str()));
}

// The events the controller handles itself.
constexpr std::array kCallEvents = {
    EventId::kIncomingUserCall,
    EventId::kCallUser,
    EventId::kUserCallMedia,
    EventId::kPeerBusy,
    EventId::kCallRefused,
    EventId::kPeerHungUp,
    EventId::kIncomingNumberCall,
    EventId::kNumberCallEnded,
    EventId::kNumberCallMedia,
    EventId::kNumberCallProgress,
    EventId::kNumberCallReply,
    EventId::kNumberBusy,
    EventId::kSearchResults,
    EventId::kNetworkFull,
    EventId::kTone,
    EventId::kHangUp,
    EventId::kCallTimerStart,
    EventId::kBlockListChanged,
    EventId::kDialNumber,
};

} // namespace

TCallController::TCallController(Parts parts)
    : m_trans(parts.trans), m_internal(parts.internal), m_settings(parts.settings), m_directory(parts.directory),
      m_presence(parts.presence), m_view(parts.view), m_alerts(parts.alerts), m_callRecord(std::move(parts.call)),
      m_call(*m_callRecord), m_lang(parts.lang)
{
    Scheduler &scheduler = parts.scheduler;
    m_media = std::make_unique<TCallMedia>(scheduler, parts.waveBackend);
    m_media->OnCodecSelected = [this](bool low, bool speex) { ipClientCodecSelected(low, speex); };
    m_media->OnAudioPacket = [this] { ipClientPacketEvent(); };
    m_media->OnLinkLost = [this] { MediaLinkLost(); };
    // Each timer calls back into the controller. The call timer repeats for the length of a call.
    // The other three fire once: closing the call view, asking for account info and
    // auto-answering.
    m_callTimer = scheduler.repeatingTimer([this] { CallTimerTick(); });
    m_phnInactTimer = scheduler.singleShotTimer([this] { phnInactTimerTimer(); });
    m_accInfoTimer = scheduler.singleShotTimer([this] { m_trans.RequestAccountInfo(); });
    m_autoAnswer = scheduler.singleShotTimer([this] { Answer(); });
    // Without an event source nothing is subscribed, and the controller acts only on direct calls.
    // With one, only the ids in kCallEvents reach Route.
    if (parts.events)
        m_events = parts.events->Subscribe("CALLS", {kCallEvents.begin(), kCallEvents.end()},
                                           [this](const TObjEvent &event) { Route(event); });
}

// Stops everything that could still fire or sound once the controller is gone: the call timer, a
// pending auto-answer, the ring, capture and playback.
TCallController::~TCallController()
{
    m_callTimer->stop();
    m_autoAnswer->stop();
    m_alerts.StopRinging();
    m_media->SetCapture(false);
    m_media->DisconnectPlayback();
}

// Off-hook counts as free, as idle does: every guard that needs "no call in progress" goes through
// this test.
bool TCallController::IsIdle() const
{
    const int state = m_call.GetState();
    return state == kCallIdle || state == kCallOffHook;
}

std::string TCallController::ApplyDialPrefixes(const std::string &number) const
{
    return ::ApplyDialPrefixes(number, m_settings.GetDialRules());
}

bool TCallController::ValidateNumber(const std::string &number)
{
    if (IsValidPhoneNumber(number))
        return true;
    // The number replaces the "[NR]" placeholder of the translated text.
    m_view.ShowInfo(Text("info_number_invalid").replace(QStringLiteral("[NR]"), QString::fromLatin1(number)));
    return false;
}

std::string TCallController::PhonebookName(const std::string &number) const
{
    const std::string name = QStringToAnsi(m_directory.DisplayNameForNumber(number));
    // The directory gives back the number itself when it knows no name for it, so an unknown
    // number yields an empty name rather than a copy of the number.
    return name == number ? std::string() : name;
}

// ---- Server events -----------------------------------------------------------------------

void TCallController::Route(const TObjEvent &event)
{
    switch (event.Id()) {
    case EventId::kIncomingUserCall:
    case EventId::kCallUser: {
        PhoneCallParty party;
        party.UID = event.GetInt("UID");
        party.Age = event.GetInt("AGE");
        party.Gender = event.GetInt("GENDER");
        party.Status = event.GetInt("STATUS");
        party.Username = event.GetName("USERNAME", event.Id() == EventId::kIncomingUserCall);
        // Both events carry the same party fields. An incoming call goes to IncomingCall;
        // kCallUser goes to StartCall as an outgoing call to that party.
        if (event.Id() == EventId::kIncomingUserCall)
            IncomingCall(party, std::string());
        else
            StartCall(&party, std::string());
        break;
    }
    case EventId::kUserCallMedia:
        StartMedia(event.GetInt("UID"), event.GetStr("PORT"), event.GetInt("TCP"), event.GetStr("IP"),
                   event.GetInt("KEY"), event.GetInt("ID"));
        break;
    case EventId::kPeerBusy:
        // A busy answer counts only while our own user call rings out to that same UID; one from
        // any other user is dropped.
        if (State() == kCallOutRinging && m_call.contact && m_call.contact->UID == event.GetInt("UID")) {
            m_call.SetState(kCallBusy);
            UpdatePhoneView();
            StopRinging();
            if (m_settings.GetSnd1())
                m_alerts.Play(CallTone::Busy);
            m_view.ShowInfo(Text("info_phn_user_busy_with_call"));
            EndCall();
        }
        break;
    case EventId::kCallRefused:
        // A refusal that comes with no call in progress is dropped.
        if (IsIdle())
            break;
        EndCall();
        m_view.ShowInfo(Text("info_phn_privacy_reject"));
        break;
    case EventId::kPeerHungUp: PeerHungUp(event.GetInt("UID")); break;
    case EventId::kIncomingNumberCall: IncomingNumberCall(event); break;
    case EventId::kNumberCallEnded:
        // Number calls have no UID, so -1 is passed; PeerHungUp checks the UID only for user
        // calls.
        if (!IsIdle())
            PeerHungUp(-1);
        break;
    case EventId::kNumberCallMedia:
        StartNumberMedia(event.GetStrB64("IP", true), event.GetStr("PORT"), event.GetInt("UDP"));
        break;
    case EventId::kNumberCallProgress: NumberCallConnected(); break;
    case EventId::kNumberCallReply: NumberCallCost(event); break;
    case EventId::kNumberBusy: {
        if (IsIdle())
            break;
        m_call.SetState(kCallBusy);
        StopRinging();
        // Unlike the user busy answer above, this tone plays whatever the GetSnd1 setting holds.
        m_alerts.Play(CallTone::Busy);
        UpdatePhoneView();
        const QString number = QString::fromLatin1(m_call.remoteNumber);
        EndCall();
        m_view.ShowInfo(Text("info_phn_nr_busy").replace(QStringLiteral("[NR]"), number));
        break;
    }
    case EventId::kSearchResults:
        // Only the results of the search this controller started are used: the TRANS_ID must match
        // the stored id, and a language module is needed to parse them.
        if (m_pendingSearchId != -1 && event.GetInt("TRANS_ID") == m_pendingSearchId && m_lang) {
            TObjSearchRes results(*m_lang);
            results.Parse(event);
            SearchDone(&results, false);
        }
        break;
    case EventId::kNetworkFull:
        if (IsIdle())
            break;
        ShowStatus("info_phn_net_full");
        m_view.ShowInfo(Text("info_phn_unable_to_connect"));
        EndCall();
        break;
    case EventId::kTone: {
        // The answer and hang-up keys do what the phone tab's buttons do, also with no
        // call: dial what the dial box holds, or empty it.
        const int tone = event.GetInt("TONE");
        if (tone == kToneAnswer)
            m_view.PhoneYES();
        else if (tone == kToneHangUp)
            m_view.PhoneNO();
        else
            SendKey(tone);
        break;
    }
    case EventId::kHangUp: m_view.PhoneNO(); break;
    case EventId::kBlockListChanged: m_view.UpdateCallButtons(); break;
    case EventId::kDialNumber: m_view.DialFromDialBox(event.GetStr("NUMBER")); break;
    case EventId::kCallTimerStart:
        // A number call's ring-back starts when the far end rings; an incoming call that
        // rings meanwhile keeps its own ring.
        if (!IsIdle())
            StartRinging(State() == kCallRinging ? RingKind::Incoming : RingKind::RingBack);
        break;
    default: break;
    }
}

void TCallController::IncomingNumberCall(const TObjEvent &event)
{
    // Read into a local record first: it reaches the call record only when it becomes
    // the current call, so a second call answered busy leaves the current one intact.
    TIncomingNumber offer;
    offer.displayName = event.GetName("DISPLAY", true);
    // A display name shorter than three characters is dropped and treated as none.
    if (offer.displayName.size() < 3)
        offer.displayName.clear();
    offer.selectedNumber = event.GetStrB64("SELECTED_NUMBER", true);
    // The media host and port are kept only when the offer says UDP is 1.
    if (event.GetInt("UDP") == 1) {
        offer.udpMedia = true;
        offer.mediaHost = event.GetStrB64("IP", true);
        offer.mediaPort = event.GetStr("PORT");
    }
    offer.number = Base64ToStr(event.GetStr("CALLER"));
    IncomingCall(std::nullopt, offer.number, &offer);
}

// ---- Dialling ------------------------------------------------------------------------------

void TCallController::Dial(const DialTarget &target)
{
    if (!IsIdle())
        return;
    // A number comes first, then a UID of 0 or more, then a user name. A known contact who is not
    // online gets a message; an unknown UID does nothing.
    if (!target.number.empty()) {
        m_call.isNumberCall = true;
        m_call.remoteNumber = target.number;
        m_call.remoteName = PhonebookName(target.number);
        StartCall(nullptr, target.number);
        return;
    }
    m_call.isNumberCall = false;
    if (target.uid >= 0) {
        const std::optional<PhoneCallParty> contact = m_directory.ContactByUid(target.uid);
        if (contact && contact->Status > 0)
            StartCall(&*contact, std::string());
        else if (contact)
            m_view.ShowInfo(
                Text("info_ip_call_unavail").replace(QStringLiteral("[TEXT]"), AnsiToQString(contact->Username)));
        return;
    }
    if (!target.userName.empty())
        DialUserName(target.userName);
}

void TCallController::DialUserName(const std::string &name)
{
    const std::optional<PhoneCallParty> found = m_directory.ContactByName(name);
    // A name that is not among the contacts goes to a server search; that search ends in
    // SearchDone.
    if (!found) {
        SearchUserToCall(name);
        return;
    }
    if (found->Status <= 0) {
        m_view.ShowInfo(Text("info_ip_call_unavail").replace(QStringLiteral("[TEXT]"), AnsiToQString(found->Username)));
        return;
    }
    StartCall(&*found, std::string());
}

void TCallController::SearchUserToCall(const std::string &name)
{
    // While the search runs, the state is kCallSearching, so IsIdle is false and any other dial or
    // incoming call is refused or answered busy.
    if (!IsIdle())
        return;
    m_view.ShowSearching(true);
    m_searchText = name;
    m_call.SetState(kCallSearching);
    m_view.UpdateCallButtons();
    // A fresh transaction id is kept in m_pendingSearchId; Route uses it to match the results
    // event to this search.
    m_pendingSearchId = m_directory.NewTransId();
    SearchFields fields;
    fields.field = 2;
    fields.value = name;
    m_trans.SearchUsers(fields, m_pendingSearchId);
}

void TCallController::SearchDone(const TObjSearchRes *results, bool cancelled)
{
    // The state goes back to idle first, since StartCall below does nothing in any other state.
    // The pending id is cleared so late results are dropped.
    m_call.SetState(kCallIdle);
    m_pendingSearchId = -1;
    if (!cancelled) {
        try {
            const auto first = results && results->Count() > 0 ? results->Item(0) : std::nullopt;
            if (first) {
                // Only the first result is used. If that result is our own UID, nothing happens
                // and no message is shown.
                if (first->UID != m_directory.OwnUid()) {
                    if (first->Status > 0) {
                        PhoneCallParty party{first->UID, first->Age, first->Gender, QStringToAnsi(first->Username),
                                             first->Status};
                        m_view.ShowSearching(false);
                        StartCall(&party, std::string());
                    } else {
                        m_view.ShowInfo(
                            Text("info_user_not_online").replace(QStringLiteral("[TEXT]"), first->Username));
                    }
                }
            } else {
                m_view.ShowInfo(
                    Text("info_user_not_found").replace(QStringLiteral("[TEXT]"), AnsiToQString(m_searchText)));
            }
        } catch (const std::exception &error) {
            logCallLine(std::string("Search for a user to call failed: ") + error.what());
        }
    }
    // The searching display is switched off on every path, including a cancel and a failed lookup.
    m_view.ShowSearching(false);
    m_view.UpdateCallButtons();
}

void TCallController::StartCall(const PhoneCallParty *contact, const std::string &number)
{
    if (!IsIdle())
        return;
    // The media set-up of an earlier call is no part of this one.
    m_call.mediaId.clear();
    m_call.mediaKey.clear();
    if (contact) {
        m_call.isNumberCall = false;
        m_call.contact = *contact;
        m_call.SetState(kCallOutRinging);
    } else {
        // Only a number call gets a new call reference here; it goes to the server with the
        // CallNumber request below.
        m_call.NewCallRef();
        m_call.isNumberCall = true;
        m_call.remoteNumber = number;
        m_call.remoteName = PhonebookName(number);
        m_call.SetState(kCallNumberDialling);
    }
    ShowCallView();
    if (contact) {
        m_trans.CallUser(contact->UID);
        m_alerts.ShowParty(false, contact->Username);
    } else {
        m_trans.CallNumber(m_directory.OwnNumber(), number, CallRefNumber(m_call.callRef), m_directory.NewTransId());
        m_alerts.ShowParty(false, number);
    }
    UpdatePhoneView();
    m_view.BringToFront();
    // Whatever sound still plays stops; a user call's ring-back starts at once.
    StopRinging();
    if (contact)
        StartRinging(RingKind::RingBack);
}

// Does nothing and returns false unless an incoming call rings, so a late auto-answer after the
// ring stopped has no effect.
bool TCallController::Answer()
{
    if (State() != kCallRinging)
        return false;
    StopRinging();
    m_call.SetState(kCallAnswering);
    UpdatePhoneView();
    if (m_call.isNumberCall)
        m_trans.AnswerCall(m_call.selectedNumber, -1, m_call.udpMedia, m_call.NewCallRef());
    else if (m_call.contact)
        m_trans.AnswerCall("", m_call.contact->UID, false, "");
    // The media set-up that came while the call rang starts now that the user answered.
    if (const std::function<void()> media = std::exchange(m_mediaOnAnswer, nullptr))
        media();
    return true;
}

// ---- Incoming calls ------------------------------------------------------------------------

void TCallController::IncomingCall(std::optional<PhoneCallParty> contact, std::string number,
                                   const TIncomingNumber *offer)
{
    // The prefixes are applied before anything else, so the length test and the stored remote
    // number both use the prefixed form.
    number = ApplyDialPrefixes(number);
    const std::string selected = offer ? offer->selectedNumber : std::string();
    // The busy answer names the UID for a user call, or the selected number of the offer for a
    // number call.
    auto sendBusy = [&] {
        if (contact)
            m_trans.SendBusy("", contact->UID);
        else
            m_trans.SendBusy(selected, -1);
    };
    // A refusal is sent as busy and leaves the current call record untouched.
    if (m_presence.RefusesCalls()) {
        sendBusy();
        return;
    }
    if (contact && State() == kCallOutRinging && m_call.contact && m_call.contact->UID == contact->UID) {
        // Both called each other: the lower UID answers the other's call.
        if (m_directory.OwnUid() < contact->UID) {
            m_call.SetState(kCallAnswering);
            m_trans.AnswerCall("", contact->UID, false, "");
        }
        return;
    }
    if (!IsIdle()) {
        sendBusy();
        return;
    }
    m_call.mediaId.clear();
    m_call.mediaKey.clear();
    if (contact) {
        // The restriction applies only when a contact list is present; a caller who is not in it
        // is rejected, and nothing rings.
        if (m_settings.GetPhnRestrict() && m_directory.HasContactList() && !m_directory.IsContact(contact->UID)) {
            m_trans.RejectCall(contact->UID);
            return;
        }
        m_call.isNumberCall = false;
        m_call.contact = *contact;
    } else {
        if (offer) {
            m_call.udpMedia = offer->udpMedia;
            m_call.displayName = offer->displayName;
            m_call.selectedNumber = offer->selectedNumber;
            m_call.mediaHost = offer->mediaHost;
            m_call.mediaPort = offer->mediaPort;
        }
        m_call.isNumberCall = true;
        m_call.remoteNumber = number;
        m_call.remoteName = PhonebookName(number);
        // A number shorter than four characters is kept neither as the number nor as a name.
        if (number.size() < 4) {
            m_call.remoteNumber.clear();
            m_call.remoteName.clear();
        }
    }
    m_call.SetState(kCallRinging);
    if (m_settings.GetPhnActWin())
        m_view.BringToFront();
    else
        m_view.Flash();
    ShowCallView();
    m_alerts.ShowParty(true, contact ? contact->Username : m_call.remoteNumber);
    // A silent setting skips both the ring and the auto-answer. The auto-answer fires 500 ms later
    // unless StopRinging cancels it first.
    if (!m_settings.GetSilent()) {
        StartRinging(RingKind::Incoming);
        if (m_settings.GetAutoAns())
            m_autoAnswer->start(500);
    }
}

void TCallController::StartRinging(RingKind kind)
{
    // m_ringing tells EndCall whether a ring must still be stopped; a busy or hang-up tone does
    // not set it.
    m_ringing = true;
    // Each tick rings by the call's state then: the ring while an incoming call rings,
    // the ring-back while the far end rings (a user call before its media set-up, a
    // number call between its set-up and the start of the call).
    m_alerts.StartRinging(kind, [this] {
        const int state = State();
        return state == kCallRinging || state == kCallOutRinging || state == kCallNumberMedia;
    });
}

void TCallController::StopRinging()
{
    m_ringing = false;
    m_alerts.StopRinging();
    // Stopping the ring also cancels a pending auto-answer, so a call that stops ringing is never
    // answered later.
    m_autoAnswer->stop();
}

// ---- The phone view ------------------------------------------------------------------------

QString TCallController::CallerText() const
{
    return ::CallerText(
        m_call.remoteNumber, m_settings.GetDialRules(), m_settings.GetAnita(),
        [this](const std::string &number) { return m_directory.DisplayNameForNumber(number); },
        Text("info_unknown_caller"));
}

QString TCallController::PartyText() const
{
    // The text is HTML-escaped because the display name is joined to it with a "<br>" line break.
    if (m_call.isNumberCall) {
        QString text = CallerText().toHtmlEscaped();
        if (!m_call.displayName.empty())
            text += QStringLiteral("<br>") + AnsiToQString(m_call.displayName).toHtmlEscaped();
        return text;
    }
    if (!m_call.contact)
        return QString();
    return UserPartyText(m_call.contact->UID, m_call.contact->Username);
}

CallSnapshot TCallController::Snapshot() const
{
    CallSnapshot snapshot;
    const int state = State();
    snapshot.state = state;
    snapshot.isNumberCall = m_call.isNumberCall;
    snapshot.outgoing = isOutgoingCallState(state);
    snapshot.ignorable = (state >= kCallRinging && state <= 5) || state == kCallSearching;
    if (m_call.isNumberCall) {
        snapshot.caption = CallerText();
        snapshot.picture = m_directory.PictureForNumber(m_call.remoteNumber);
    } else if (m_call.contact) {
        snapshot.caption = AnsiToQString(m_call.contact->Username);
    }
    // A state without a row (changes false) leaves the title, party, status and arrow of the
    // snapshot at their defaults.
    const PhoneViewRow row = PhoneViewFor(state);
    if (row.changes) {
        if (row.title)
            snapshot.title = Text(row.title);
        // A party key has a "[NAME]" placeholder that takes the party text; without a key, the
        // party text is shown bare.
        snapshot.party = row.partyKey ? Text(row.partyKey).replace(QStringLiteral("[NAME]"), PartyText()) : PartyText();
        if (row.status)
            snapshot.status = Text(row.status);
        snapshot.arrow = row.arrow;
    }
    return snapshot;
}

void TCallController::UpdatePhoneView()
{
    if (const char *status = PhoneViewFor(State()).status)
        m_statusKey = status;
    m_view.ShowCall(Snapshot());
}

void TCallController::ShowStatus(std::string_view key)
{
    m_statusKey = key;
    m_view.ShowCallStatus(Text(key));
}

void TCallController::ShowCallView()
{
    // Per-call state starts fresh: EndCall may run again for this call, and anything left from the
    // previous call is cleared.
    m_endCallDone = false;
    m_mediaOnAnswer = nullptr;
    m_statusKey = {};
    if (const char *status = PhoneViewFor(State()).status)
        m_statusKey = status;
    // The view opens negotiating, before any connection or price of this call is known.
    m_codecKey = "info_codec_negotiate";
    m_connectionKey = {};
    m_costKnown = false;
    m_presence.CallShown();
    m_view.OpenCallView(Snapshot());
}

PhoneViewRow PhoneViewFor(int state)
{
    switch (state) {
    case kCallRinging: return {true, "info_phn_from", nullptr, "fld_phn_stat_1", -1};
    case kCallAnswering: return {true, "info_phn_to", nullptr, "fld_phn_stat_2", 1};
    case kCallIncomingTalk:
    case kCallOutgoingTalk: return {true, "info_phn_talking_to", nullptr, nullptr, 0};
    case kCallOutRinging: return {true, "info_phn_to", nullptr, "fld_phn_stat_1", 1};
    case kCallOutMedia: return {true, nullptr, nullptr, "fld_phn_stat_2", 0};
    case kCallOutCancelled: return {true, nullptr, nullptr, "fld_phn_stat_3", 0};
    case kCallBusy: return {true, "info_phn_to", nullptr, "info_phn_usr_busy", 1};
    case kCallOutEnded: return {true, nullptr, "fld_phn_stat_4", "fld_phn_stat_5", 0};
    case kCallNumberMedia: return {true, "info_phn_out_to", nullptr, "fld_phn_stat_1", 1};
    case kCallNumberDialling: return {true, "info_phn_out_to", nullptr, "fld_phn_stat_2", 1};
    default: return {};
    }
}

// ---- Hanging up ----------------------------------------------------------------------------

void TCallController::HangUp()
{
    // Hanging up during a search cancels the search; no call exists yet to hang up.
    if (State() == kCallSearching) {
        SearchDone(nullptr, true);
        return;
    }
    if (IsIdle())
        return;
    StopRinging();
    // The state is read before SendHangUp and before any change, so a ringing call is told apart
    // from a call in progress.
    const int state = State();
    SendHangUp();
    // Declining a ringing call marks it declined and plays no tone; any other call plays the
    // hang-up tone when GetSnd1 is on.
    if (state == kCallRinging)
        m_call.SetState(kCallDeclined);
    else if (m_settings.GetSnd1())
        m_alerts.Play(CallTone::HangUp);
    m_alerts.HandsetIdle();
    EndCall();
}

void TCallController::SendHangUp()
{
    // The key is the media set-up's; while ringing, or before the set-up came, "0".
    if (m_call.isNumberCall)
        m_trans.HangUp(m_call.selectedNumber, -1,
                       State() == kCallRinging || m_call.mediaKey.empty() ? std::string("0") : m_call.mediaKey);
    else if (m_call.contact)
        m_trans.HangUp("", m_call.contact->UID, "");
}

void TCallController::SessionEnded()
{
    // A search for a user to call ends as cancelled: the dial box and the status line
    // are free for the next session.
    if (State() == kCallSearching) {
        SearchDone(nullptr, true);
        return;
    }
    // A call that EndCall already ended is not hung up a second time.
    if (IsIdle() || m_endCallDone)
        return;
    StopRinging();
    // Gone with a closed connection; heard where a new hello came on a live one.
    SendHangUp();
    m_alerts.HandsetIdle();
    EndCall();
}

void TCallController::CreditUsedUp()
{
    if (IsIdle() || m_endCallDone)
        return;
    // HangUp runs EndCall, which may show the "ended" status; the credit status is shown after it
    // so that it wins.
    HangUp();
    ShowStatus("info_out_of_credit");
    m_view.ShowInfo(Text("info_out_of_credit"));
}

void TCallController::PeerHungUp(int32_t uid)
{
    // A call that has ended (hung up here, or its link lost) is no longer the peer's to end.
    if (IsIdle() || m_endCallDone)
        return;
    // For a user call the UID must be that of the current contact; for a number call any UID
    // counts, including -1.
    if (!m_call.isNumberCall && (!m_call.contact || m_call.contact->UID != uid))
        return;
    m_alerts.HandsetIdle();
    StopRinging();
    // An outgoing call still ringing becomes cancelled with the busy tone; a talk becomes ended
    // with the hang-up tone. Other states end with no tone.
    if (State() == kCallOutRinging) {
        m_call.SetState(kCallOutCancelled);
        UpdatePhoneView();
        if (m_settings.GetSnd1())
            m_alerts.Play(CallTone::Busy);
    } else if (State() == kCallOutgoingTalk) {
        m_call.SetState(kCallOutEnded);
        UpdatePhoneView();
        if (m_settings.GetSnd1())
            m_alerts.Play(CallTone::HangUp);
    }
    EndCall();
}

void TCallController::EndCall()
{
    if (m_endCallDone)
        return;
    // The flag is set before anything else, so a second EndCall during the teardown returns at
    // once.
    m_endCallDone = true;
    m_mediaOnAnswer = nullptr;
    SetCapture(false);
    // The call timer never outlives its call, whatever state it ended in.
    m_callTimer->stop();
    m_presence.CallEnded();
    // When the state is idle, the rest is skipped, including FinishCallView, so the view closes on
    // no timer.
    if (IsIdle())
        return;
    try {
        m_directory.StopCostCountdown();
        // A ring still going stops; a busy or hang-up tone played on the way here plays on.
        if (m_ringing)
            StopRinging();
        m_autoAnswer->stop();
        const int state = State();
        m_view.ClearDialBox();
        // A call that ends while still ringing here was never answered, so it is recorded as
        // missed.
        if (state == kCallRinging) {
            m_call.AddMissedCall();
            m_internal.PostMissedCall();
        }
        if (!m_call.LogCall())
            logCallLine("The call log could not be written: " + m_call.LastError());
        SetMute(false);
        m_view.ShowMute(false, false);
        // A conversation that ended says so at once, not "talking" until the tab closes.
        if (state == kCallIncomingTalk || state == kCallOutgoingTalk)
            ShowStatus("fld_phn_stat_5");
    } catch (const std::exception &error) {
        logCallLine(std::string("Ending the call failed: ") + error.what());
    }
    // Runs also after an exception in the block above, so the view still closes and the call state
    // is still posted.
    FinishCallView();
}

void TCallController::FinishCallView()
{
    m_media->DisconnectPlayback();
    // The call view stays open 2000 ms after the end before phnInactTimerTimer closes it; account
    // info is asked for after 1000 ms.
    m_phnInactTimer->start(2000);
    m_accInfoTimer->start(1000);
    m_alerts.ClearDisplay();
    m_internal.PostCallState(m_call.GetState());
}

void TCallController::phnInactTimerTimer()
{
    m_mediaOnAnswer = nullptr;
    m_view.CloseCallView();
    // The call record is reset only when the view closes, so the view shows the ended call's
    // details until then.
    m_call.Reset();
    m_view.UpdateCallButtons();
}

// Nothing is sent to the server and m_endCallDone stays unset: the call record keeps its state
// until the inactivity timer resets it.
void TCallController::Ignore()
{
    StopRinging();
    // The call view closes without the call being ended here.
    m_presence.CallEnded();
    FinishCallView();
}
