#pragma once
// TObjPhoneCall: the one call the client handles at a time (party, numbers, media set-up,
// duration, call state) and the call log, kept in "log_<own uid>.dat" in the per-user
// history folder. The main window makes the state transitions; every change of state is
// posted to all listeners as the local event 38. The phone log window reads the log
// through the PhoneLogSink rows. Main thread only.

#include "platform/FileIo.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

class CallLogSettings;
class TObjEventInternal;

// Days since 30 December 1899 in local time; the fraction is the time of day
// (core/text/DateTimeText.h writes and reads it).
using PhoneLogTime = double;

// Call states; the main window decides the transitions.
enum PhoneCallState : int32_t {
    kCallOffHook = -1,        // handset off hook with dial tone, no call
    kCallIdle = 0,            //
    kCallRinging = 1,         // incoming call ringing
    kCallAnswering = 2,       // incoming call being answered
    kCallDeclined = 3,        // incoming call declined while ringing
    kCallIncomingTalk = 4,    // incoming call in conversation
    kCallOutRinging = 6,      // outgoing call to a user ringing
    kCallOutMedia = 7,        // outgoing call to a user: media set-up received
    kCallOutCancelled = 8,    // outgoing user call ended by the peer before the answer
    kCallOutgoingTalk = 9,    // outgoing call in conversation
    kCallBusy = 10,           // peer or number busy
    kCallOutEnded = 11,       // outgoing conversation ended by the peer
    kCallNumberMedia = 12,    // number call: media set-up received, waiting for the start
    kCallNumberDialling = 13, // number call being dialled
    kCallSearching = 14,      // searching for the user name that was dialled
};

// Kinds of log entries.
enum PhoneLogKind : int32_t {
    kLogIncoming = 1,
    kLogOutgoing = 2,
    kLogMissed = 3,
};

// The remote user of a user call: a copy of what the contact list knew when the call
// began, never a reference into the list, so the list may change during the call.
struct PhoneCallParty {
    int32_t UID = 0;
    int32_t Age = 0;
    int32_t Gender = 0;
    std::string Username;
    int32_t Status = 0;
};

// One call log entry.
struct PhoneLogRec {
    bool isNumberCall = false;
    PhoneLogTime time = 0;
    std::string remoteNumber;
    std::string remoteName;
    std::string userName; // the contact's user name of a user call
    int32_t kind = 0;
    int32_t uid = 0; // 0 for a number call
    int32_t gender = 0;
    int32_t duration = 0;
};

// One row of the phone log view, with its texts ready.
struct PhoneLogRow {
    PhoneLogTime when = 0;      // shown as the language writes dates, sorted as a time
    std::string party;          // empty when unknownCaller is set
    bool unknownCaller = false; // a number call without name or number: show "info_unknown_caller"
    std::string duration;       // "HH:MM:SS"
    int imageIndex = 0;         // main window's image list: 4 incoming, 3 outgoing, 21 missed
    PhoneLogRec entry;          // a copy, so the row stays valid whatever the log does later
};

// What FillLogView fills; the phone log window implements it.
class PhoneLogSink {
public:
    virtual void BeginUpdate() = 0;
    virtual void ClearRows() = 0;
    virtual void AddRow(const PhoneLogRow &row) = 0;
    virtual void EndUpdate() = 0;

protected:
    virtual ~PhoneLogSink() = default;
};

class TObjPhoneCall {
public:
    // events posts event 38; ownUid names the log file; settings give the history folder
    // and the public-computer flag. now gives the current time (the local clock when
    // empty). All must outlive the call record. Loads the log file at once.
    TObjPhoneCall(TObjEventInternal &events, int32_t ownUid, bool saveLog, CallLogSettings &settings,
                  std::function<PhoneLogTime()> now = {});
    TObjPhoneCall(const TObjPhoneCall &) = delete;
    TObjPhoneCall &operator=(const TObjPhoneCall &) = delete;

    int32_t GetState() const { return m_state; }
    // Stores a new state and posts event 38 with STATE; the current state posts nothing.
    void SetState(int32_t newState);
    // State 0; forgets the party, the numbers, the offered media address and the media
    // set-up's id and key; duration -1.
    void Reset();
    // One more second of the running call.
    void Tick() { ++duration; }
    // The duration as "HH:MM:SS" (hours may have more digits).
    std::string GetDurationText() const;
    // A new call reference 0..9998 as text, stored in callRef.
    std::string NewCallRef();

    int32_t GetUnseenMissed() const { return m_unseenMissed; }
    int32_t GetMissedTotal() const { return m_missedTotal; }
    void AddMissedCall();
    void ClearUnseenMissed() { m_unseenMissed = 0; }

    // Logs the ended call by its state: 4 incoming, 1 or 3 missed, 9 or 11 outgoing; any
    // other state logs nothing. Returns false only when the file could not be written
    // (the entry stays in the log; LastError says why).
    bool LogCall();
    // Rewrites the log file (not while on a public computer or without saveLog); false
    // on an I/O error, which LastError describes.
    bool SaveLog();
    // Reads the log file; a missing file gives an empty log, damaged lines are skipped,
    // and from 100 lines on the oldest line is dropped. A file that cannot be read (no
    // permission, too large, no plain file) gives an empty log too, but is never written
    // over: it is kept aside whole, or, where it cannot be moved, left in place and the
    // log is kept in memory only; UnreadableLog then says so.
    void LoadLog();
    // Empties the log in memory; the file keeps its lines until the next call is logged.
    void ClearLog();
    int LogCount() const { return static_cast<int>(m_log.size()); }
    const std::vector<PhoneLogRec> &Log() const { return m_log; }
    // The entries of one kind, oldest first.
    void FillLogView(PhoneLogSink &view, int32_t kind) const;
    const std::string &LogFileName() const { return m_logFileName; }
    // The log file the last LoadLog could not read, and what became of it.
    const std::optional<platform::UnreadableFile> &UnreadableLog() const { return m_unreadableLog; }
    const std::string &LastError() const { return m_lastError; }

    // One line of the log file (without its line break), and back; nothing for a
    // damaged line.
    static std::string FormatLogLine(const PhoneLogRec &entry);
    static std::optional<PhoneLogRec> ParseLogLine(std::string_view line);

    // Fired after an entry was added and after the log was cleared.
    std::function<void()> onLogChanged;

    // The call's fields, read and written by the main window's call control.
    int32_t duration = -1;      // seconds; -1 before the call connected
    std::string selectedNumber; // own account number an incoming number call was made to
    std::string remoteName;     // phonebook name of the remote number
    std::string remoteNumber;
    std::string callRef;
    bool isNumberCall = false;
    std::string mediaId;
    std::string mediaKey;
    std::string displayName; // caller name the server sent with an incoming number call
    std::optional<PhoneCallParty> contact;
    bool udpMedia = false;
    std::string mediaHost;
    std::string mediaPort;

private:
    TObjEventInternal &m_events;
    CallLogSettings &m_settings;
    std::function<PhoneLogTime()> m_now;
    std::mt19937 m_random;
    int32_t m_unseenMissed = 0;
    int32_t m_missedTotal = 0;
    int32_t m_state = kCallIdle;
    std::string m_logFileName;
    bool m_saveLog;
    std::vector<PhoneLogRec> m_log;
    std::optional<platform::UnreadableFile> m_unreadableLog;
    std::string m_lastError;
};
