#pragma once
// The small views of the settings store that its consumers take instead of the whole
// store: each names only the values one window or dialog reads or writes. TObjPersistent
// implements them all; tests hand in small fakes.

#include "core/text/DialRules.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The close notice's one flag, "CLOSENOTICE" (per account).
class CloseNoticeSettings {
public:
    virtual bool GetCloseNotice() const = 0;
    virtual void SetCloseNotice(bool value) = 0;

protected:
    virtual ~CloseNoticeSettings() = default;
};

// What the login dialog and the automatic logins read and keep of the credentials.
class LoginCredentials {
public:
    virtual const std::string &GetUserName() const = 0;
    virtual void SetUserName(std::string_view value) = 0;
    virtual const std::string &GetPassword() const = 0;
    // Kept in memory; stored only while SAVEPASS is true.
    virtual void SetPassword(std::string_view value) = 0;
    virtual bool GetSavePass() const = 0;
    // False also forgets the saved password; true stores the password held in memory.
    virtual void SetSavePass(bool value) = 0;
    virtual bool GetAutoLogin() const = 0;
    // "UPPC": the public-computer box as last stored.
    virtual bool GetUppc() const = 0;
    // While set, nothing at all is written to storage.
    virtual void SetPublicComputer(bool value) = 0;

protected:
    virtual ~LoginCredentials() = default;
};

// The main window's place on the screen.
class MainWindowBounds {
public:
    virtual int32_t GetWinTop() const = 0;
    virtual int32_t GetWinLeft() const = 0;
    virtual int32_t GetWinWidth() const = 0;
    virtual int32_t GetWinHeight() const = 0;
    // Writes the four values; the values read back stay those read at start.
    virtual void SaveMainWindowBounds(int32_t top, int32_t left, int32_t width, int32_t height) = 0;

protected:
    virtual ~MainWindowBounds() = default;
};

// What the chat windows read and keep (per account): their place on the screen, the
// font of the lines typed, the chat lines' cipher key, whether only contacts may open a
// chat ("IMRESTRICT") and whether a new chat plays its sound ("SND3"); and a free name
// in the temporary folder for the history page (throws std::system_error without one).
class ChatSettings {
public:
    virtual int32_t GetChatWinTop() const = 0;
    virtual int32_t GetChatWinLeft() const = 0;
    virtual int32_t GetChatWinWidth() const = 0;
    virtual int32_t GetChatWinHeight() const = 0;
    virtual void SaveChatWindowBounds(int32_t top, int32_t left, int32_t width, int32_t height) = 0;
    virtual const std::string &GetChatKey() const = 0;
    virtual const std::string &GetImFont() const = 0;
    virtual void SetImFont(std::string_view value) = 0;
    virtual bool GetImBold() const = 0;
    virtual void SetImBold(bool value) = 0;
    virtual bool GetImItalic() const = 0;
    virtual void SetImItalic(bool value) = 0;
    virtual int32_t GetImSize() const = 0;
    virtual void SetImSize(int32_t value) = 0;
    // A colour value with red in the low byte.
    virtual int32_t GetImColor() const = 0;
    virtual void SetImColor(int32_t color) = 0;
    // Whether the lines are shown with emoticon pictures at first.
    virtual bool GetImEmoticons() const = 0;
    virtual bool GetImRestrict() const = 0;
    virtual bool GetSnd3() const = 0;
    // On a public computer no history is written.
    virtual bool GetPublicComputer() const = 0;
    virtual std::string GetTempFileName(std::string_view name) const = 0;

protected:
    virtual ~ChatSettings() = default;
};

// What the news page reads and keeps: the height of the topic view below the tree
// ("FLD_RSSTOPICH", per account), and the per-user folders of the news store and of the topic page
// (they throw std::system_error when a folder cannot be made).
class NewsSettings {
public:
    virtual int32_t GetRssTopicHeight() const = 0;
    virtual void SetRssTopicHeight(int32_t value) = 0;
    virtual std::string GetMiscFolder() const = 0;
    virtual std::string GetTempFolder() const = 0;

protected:
    virtual ~NewsSettings() = default;
};

// What the phonebook page reads and keeps: the width of the list's first column
// ("FLD_PBCOLWIDTH", per account), and the temporary folder of the printable page (throws
// std::system_error when it cannot be made).
class PhonebookPageSettings {
public:
    virtual int32_t GetPbColWidth() const = 0;
    virtual void SetPbColWidth(int32_t value) = 0;
    virtual std::string GetTempFolder() const = 0;

protected:
    virtual ~PhonebookPageSettings() = default;
};

// What the contacts page reads: what a double click on a contact does ("BUDDYACTION",
// 1 = chat, else call) and where a contact's chat history lies, which the pop-up offers only
// when it exists (throws std::system_error when the folder cannot be made).
class ContactsPageSettings {
public:
    virtual int32_t GetBuddyAction() const = 0;
    virtual std::string GetHistoryFile(int32_t uid) const = 0;

protected:
    virtual ~ContactsPageSettings() = default;
};

// The dialling rules that the prefix chooser sets (per account): the chosen country entry
// "CCID" and the prefixes "ORIGIN", "IDD" and "NDD".
class DialPrefixSettings {
public:
    virtual int32_t GetCcid() const = 0;
    virtual void SetCcid(int32_t value) = 0;
    virtual void SetOrigin(std::string_view value) = 0;
    virtual void SetIdd(std::string_view value) = 0;
    virtual void SetNdd(std::string_view value) = 0;

protected:
    virtual ~DialPrefixSettings() = default;
};

// The dialling rules the prefix chooser stored, as the number dialogs apply them.
class DialRuleSettings {
public:
    virtual DialRules GetDialRules() const = 0;

protected:
    virtual ~DialRuleSettings() = default;
};

// What the phone tab reads and keeps: the dialling rules (an empty "ORIGIN" means none
// was chosen yet), whether the client runs on a public computer, and the numbers dialled
// last, per account.
class PhonePageSettings {
public:
    virtual DialRules GetDialRules() const = 0;
    virtual bool GetPublicComputer() const = 0;
    virtual void SaveCallHistory(const std::vector<std::string> &list, int32_t accountId) = 0;
    virtual void LoadCallHistory(std::vector<std::string> &list, int32_t accountId) = 0;

protected:
    virtual ~PhonePageSettings() = default;
};

// The sound devices the main window applies and keeps: the recording, playback and ring
// devices by name ("DEV_REC", "DEV_PLAY", "DEV_RING"; "DEF" for the default), whether a
// contact coming online plays its sound ("SND2"), and the temporary folder the sound
// player unpacks into (throws std::system_error when it cannot be made).
class DeviceSettings {
public:
    virtual const std::string &GetDevPlay() const = 0;
    virtual void SetDevPlay(std::string_view value) = 0;
    virtual const std::string &GetDevRec() const = 0;
    virtual void SetDevRec(std::string_view value) = 0;
    virtual const std::string &GetDevRing() const = 0;
    virtual bool GetSnd2() const = 0;
    virtual std::string GetTempFolder() const = 0;

protected:
    virtual ~DeviceSettings() = default;
};

// Whether the alert pop-up shows at all, "FLD_ALERTMESS" (per account).
class AlertSettings {
public:
    virtual bool GetAlertMess() const = 0;

protected:
    virtual ~AlertSettings() = default;
};

// Whether the today page opens after each login, "WTODAY" (per account).
class TodayPageSettings {
public:
    virtual bool GetWToday() const = 0;
    virtual void SetWToday(bool value) = 0;

protected:
    virtual ~TodayPageSettings() = default;
};

// The folders the file transfers remember, in memory for the running program only: where
// the last sent file came from and where the last received file was saved. Empty until
// first used; the transfer dialogs then start in the user's Documents folder. The folder
// a receive last wrote into is kept across starts instead: a start removes what a
// receive killed with its process left there.
class TransferFolderSettings {
public:
    virtual const std::string &GetLastSendFolder() const = 0;
    virtual void SetLastSendFolder(std::string_view folder) = 0;
    virtual const std::string &GetLastSaveFolder() const = 0;
    virtual void SetLastSaveFolder(std::string_view folder) = 0;
    virtual const std::string &GetReceivingFolder() const = 0;
    virtual void SetReceivingFolder(std::string_view folder) = 0;

protected:
    virtual ~TransferFolderSettings() = default;
};

// What the call log needs: the per-user history folder it lives in (made when missing;
// throws std::system_error when it cannot be made) and whether the client runs on a
// public computer, where nothing may be written.
class CallLogSettings {
public:
    virtual std::string GetHistoryFolder() const = 0;
    virtual bool GetPublicComputer() const = 0;

protected:
    virtual ~CallLogSettings() = default;
};

// What calls read: the ring and answer switches, the busy and restriction rules, the
// codec preference, the dialling rules and the pause of media players during calls.
class CallSettings {
public:
    virtual bool GetSnd1() const = 0;
    virtual bool GetVibPhone() const = 0;
    virtual bool GetAutoAns() const = 0;
    virtual bool GetSilent() const = 0;
    virtual bool GetPhnRestrict() const = 0;
    virtual bool GetPhnActWin() const = 0;
    virtual bool GetOlcngPhone() const = 0;
    virtual int32_t GetPrefCodec() const = 0;
    virtual DialRules GetDialRules() const = 0;
    virtual bool GetAnita() const = 0;
    virtual bool GetPcSpeaker() const = 0;
    virtual bool GetPauseWa() const = 0;

protected:
    virtual ~CallSettings() = default;
};
