#pragma once
// TObjPersistent: the client's one settings store. Global values live under
// "Software\Zelvo", per-account values under "Software\Zelvo\<account id>", each name
// and text scrambled; the language number is in "bipersist.dat" in the config folder;
// the saved password is in the desktop's secret service when one runs. Every setter
// writes through at once, and nothing at all is written while PublicComputer is set.
// Also gives the per-user data folders. Consumers take the small views of
// SettingsSlices.h where one fits. Failures of storage never reach the caller: reads fall back to defaults and failed
// writes are lost. Main thread only.

#include "core/settings/SettingsSlices.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class Registry;
class SecretStore;
} // namespace platform

class TObjPersistent : public CloseNoticeSettings,
                       public LoginCredentials,
                       public MainWindowBounds,
                       public ChatSettings,
                       public NewsSettings,
                       public PhonebookPageSettings,
                       public ContactsPageSettings,
                       public DialPrefixSettings,
                       public DialRuleSettings,
                       public TodayPageSettings,
                       public TransferFolderSettings,
                       public CallLogSettings,
                       public CallSettings,
                       public PhonePageSettings,
                       public DeviceSettings,
                       public AlertSettings {
public:
    // Every value the store keeps, in the order of its tables.
    enum class Setting {
        WinTop,
        WinLeft,
        WinWidth,
        WinHeight,
        AutoLogin,
        SavePass,
        Uppc,
        UserName,
        Password,
        Silent,
        ImRestrict,
        OlcngPhone,
        PhnRestrict,
        VibPhone,
        ChatWinTop,
        ChatWinLeft,
        ChatWinWidth,
        ChatWinHeight,
        ImFont,
        ImBold,
        ImItalic,
        ImSize,
        ImColor,
        ImEmoticons,
        CloseNotice,
        AlertMess,
        BuddyAction,
        AutoAway,
        AutoAns,
        PhnActWin,
        Snd1,
        Snd2,
        Snd3,
        Anita,
        PauseWa,
        CapOnTab,
        Toolbar,
        StatusBar,
        PcSpeaker,
        PicProfile,
        Origin,
        Idd,
        Ndd,
        Ccid,
        DevPlay,
        DevRec,
        DevRing,
        Notice1,
        Notice2,
        Notice3,
        ClrUnames,
        LargeIcons,
        PrefCodec,
        WToday,
        DialPad,
        FileTransfers,
        RssTopicHeight,
        PbColWidth,
        AutoStart,
        ChatKey,
        RecvFolder,
        Count
    };

    struct Options {
        platform::Registry *registry = nullptr;       // null: the user's own
        platform::SecretStore *secretStore = nullptr; // null: the desktop's secret service
    };

    // The section of "bipersist.dat" is the scramble of this phrase; it never changes.
    static constexpr std::string_view kIniSectionPhrase = "ZELVO_PERSISTENT_SETTINGS";
    static constexpr std::string_view kPriLangKey = "PRILANG";
    // The secret-service entry of the saved password.
    static constexpr std::string_view kPasswordSecret = "PASSWORD";

    TObjPersistent();
    explicit TObjPersistent(Options options);
    ~TObjPersistent() override;
    TObjPersistent(const TObjPersistent &) = delete;
    TObjPersistent &operator=(const TObjPersistent &) = delete;

    // The keyword a value is stored under ("WINTOP", ...).
    static std::string_view Keyword(Setting setting);

    void SetAccount(int32_t accountId);
    int32_t GetAccount() const { return m_account; }

    bool GetPublicComputer() const override { return m_publicComputer; }
    void SetPublicComputer(bool value) override { m_publicComputer = value; }

    // Global values.
    int32_t GetWinTop() const override { return number(Setting::WinTop); }
    int32_t GetWinLeft() const override { return number(Setting::WinLeft); }
    int32_t GetWinWidth() const override { return number(Setting::WinWidth); }
    int32_t GetWinHeight() const override { return number(Setting::WinHeight); }
    // Writes the four values; the values in memory stay those read at start.
    void SaveMainWindowBounds(int32_t top, int32_t left, int32_t width, int32_t height) override;
    bool GetAutoLogin() const override { return flag(Setting::AutoLogin); }
    void SetAutoLogin(bool value) { setFlag(Setting::AutoLogin, value); }
    bool GetSavePass() const override { return flag(Setting::SavePass); }
    // False also forgets the saved password; true stores the password held in memory.
    void SetSavePass(bool value) override;
    bool GetUppc() const override { return flag(Setting::Uppc); }
    const std::string &GetUserName() const override { return text(Setting::UserName); }
    void SetUserName(std::string_view value) override { setText(Setting::UserName, value); }
    const std::string &GetPassword() const override { return text(Setting::Password); }
    // Kept in memory; stored only while SAVEPASS is true.
    void SetPassword(std::string_view value) override;

    // Per-account values.
    bool GetSilent() const override { return flag(Setting::Silent); }
    void SetSilent(bool value) { setFlag(Setting::Silent, value); }
    bool GetImRestrict() const override { return flag(Setting::ImRestrict); }
    void SetImRestrict(bool value) { setFlag(Setting::ImRestrict, value); }
    bool GetOlcngPhone() const override { return flag(Setting::OlcngPhone); }
    void SetOlcngPhone(bool value) { setFlag(Setting::OlcngPhone, value); }
    bool GetPhnRestrict() const override { return flag(Setting::PhnRestrict); }
    void SetPhnRestrict(bool value) { setFlag(Setting::PhnRestrict, value); }
    bool GetVibPhone() const override { return flag(Setting::VibPhone); }
    void SetVibPhone(bool value) { setFlag(Setting::VibPhone, value); }
    int32_t GetChatWinTop() const override { return number(Setting::ChatWinTop); }
    int32_t GetChatWinLeft() const override { return number(Setting::ChatWinLeft); }
    int32_t GetChatWinWidth() const override { return number(Setting::ChatWinWidth); }
    int32_t GetChatWinHeight() const override { return number(Setting::ChatWinHeight); }
    void SaveChatWindowBounds(int32_t top, int32_t left, int32_t width, int32_t height) override;
    // The key text of the chat lines' cipher; every client uses the same one.
    const std::string &GetChatKey() const override { return text(Setting::ChatKey); }
    void SetChatKey(std::string_view value) { setText(Setting::ChatKey, value); }
    const std::string &GetImFont() const override { return text(Setting::ImFont); }
    void SetImFont(std::string_view value) override { setText(Setting::ImFont, value); }
    bool GetImBold() const override { return flag(Setting::ImBold); }
    void SetImBold(bool value) override { setFlag(Setting::ImBold, value); }
    bool GetImItalic() const override { return flag(Setting::ImItalic); }
    void SetImItalic(bool value) override { setFlag(Setting::ImItalic, value); }
    int32_t GetImSize() const override { return number(Setting::ImSize); }
    void SetImSize(int32_t value) override { setNumber(Setting::ImSize, value); }
    // A colour value with red in the low byte; stored as its text ("clBlack", "$00C08040").
    int32_t GetImColor() const override;
    const std::string &GetImColorText() const { return text(Setting::ImColor); }
    void SetImColor(int32_t color) override;
    bool GetImEmoticons() const override { return flag(Setting::ImEmoticons); }
    bool GetCloseNotice() const override { return flag(Setting::CloseNotice); }
    void SetCloseNotice(bool value) override { setFlag(Setting::CloseNotice, value); }
    bool GetAlertMess() const override { return flag(Setting::AlertMess); }
    void SetAlertMess(bool value) { setFlag(Setting::AlertMess, value); }
    int32_t GetBuddyAction() const override { return number(Setting::BuddyAction); }
    void SetBuddyAction(int32_t value) { setNumber(Setting::BuddyAction, value); }
    int32_t GetAutoAway() const { return number(Setting::AutoAway); }
    void SetAutoAway(int32_t value) { setNumber(Setting::AutoAway, value); }
    bool GetAutoAns() const override { return flag(Setting::AutoAns); }
    void SetAutoAns(bool value) { setFlag(Setting::AutoAns, value); }
    bool GetPhnActWin() const override { return flag(Setting::PhnActWin); }
    void SetPhnActWin(bool value) { setFlag(Setting::PhnActWin, value); }
    bool GetSnd1() const override { return flag(Setting::Snd1); }
    void SetSnd1(bool value) { setFlag(Setting::Snd1, value); }
    bool GetSnd2() const override { return flag(Setting::Snd2); }
    void SetSnd2(bool value) { setFlag(Setting::Snd2, value); }
    bool GetSnd3() const override { return flag(Setting::Snd3); }
    void SetSnd3(bool value) { setFlag(Setting::Snd3, value); }
    bool GetAnita() const override { return flag(Setting::Anita); }
    void SetAnita(bool value) { setFlag(Setting::Anita, value); }
    bool GetPauseWa() const override { return flag(Setting::PauseWa); }
    void SetPauseWa(bool value) { setFlag(Setting::PauseWa, value); }
    bool GetCapOnTab() const { return flag(Setting::CapOnTab); }
    void SetCapOnTab(bool value) { setFlag(Setting::CapOnTab, value); }
    bool GetToolbar() const { return flag(Setting::Toolbar); }
    void SetToolbar(bool value) { setFlag(Setting::Toolbar, value); }
    bool GetStatusBar() const { return flag(Setting::StatusBar); }
    void SetStatusBar(bool value) { setFlag(Setting::StatusBar, value); }
    bool GetPcSpeaker() const override { return flag(Setting::PcSpeaker); }
    void SetPcSpeaker(bool value) { setFlag(Setting::PcSpeaker, value); }
    const std::string &GetPicProfile() const { return text(Setting::PicProfile); }
    const std::string &GetOrigin() const { return text(Setting::Origin); }
    void SetOrigin(std::string_view value) override { setText(Setting::Origin, value); }
    const std::string &GetIdd() const { return text(Setting::Idd); }
    void SetIdd(std::string_view value) override { setText(Setting::Idd, value); }
    const std::string &GetNdd() const { return text(Setting::Ndd); }
    void SetNdd(std::string_view value) override { setText(Setting::Ndd, value); }
    DialRules GetDialRules() const override { return {GetOrigin(), GetIdd(), GetNdd()}; }
    int32_t GetCcid() const override { return number(Setting::Ccid); }
    void SetCcid(int32_t value) override { setNumber(Setting::Ccid, value); }
    const std::string &GetDevPlay() const override { return text(Setting::DevPlay); }
    void SetDevPlay(std::string_view value) override { setText(Setting::DevPlay, value); }
    const std::string &GetDevRec() const override { return text(Setting::DevRec); }
    void SetDevRec(std::string_view value) override { setText(Setting::DevRec, value); }
    const std::string &GetDevRing() const override { return text(Setting::DevRing); }
    void SetDevRing(std::string_view value) { setText(Setting::DevRing, value); }
    bool GetNotice1() const { return flag(Setting::Notice1); }
    void SetNotice1(bool value) { setFlag(Setting::Notice1, value); }
    bool GetNotice2() const { return flag(Setting::Notice2); }
    void SetNotice2(bool value) { setFlag(Setting::Notice2, value); }
    bool GetNotice3() const { return flag(Setting::Notice3); }
    bool GetClrUnames() const { return flag(Setting::ClrUnames); }
    void SetClrUnames(bool value) { setFlag(Setting::ClrUnames, value); }
    bool GetLargeIcons() const { return flag(Setting::LargeIcons); }
    void SetLargeIcons(bool value) { setFlag(Setting::LargeIcons, value); }
    int32_t GetPrefCodec() const override { return number(Setting::PrefCodec); }
    void SetPrefCodec(int32_t value) { setNumber(Setting::PrefCodec, value); }
    bool GetWToday() const override { return flag(Setting::WToday); }
    void SetWToday(bool value) override { setFlag(Setting::WToday, value); }
    bool GetDialPad() const { return flag(Setting::DialPad); }
    void SetDialPad(bool value) { setFlag(Setting::DialPad, value); }
    bool GetFileTransfers() const { return flag(Setting::FileTransfers); }
    void SetFileTransfers(bool value) { setFlag(Setting::FileTransfers, value); }
    int32_t GetRssTopicHeight() const override { return number(Setting::RssTopicHeight); }
    void SetRssTopicHeight(int32_t value) override { setNumber(Setting::RssTopicHeight, value); }
    int32_t GetPbColWidth() const override { return number(Setting::PbColWidth); }
    void SetPbColWidth(int32_t value) override { setNumber(Setting::PbColWidth, value); }
    bool GetAutoStart() const { return flag(Setting::AutoStart); }
    void SetAutoStart(bool value) { setFlag(Setting::AutoStart, value); }

    // The language number, "PRILANG" in "bipersist.dat" (1 = the pack's first language).
    int32_t GetPriLang() const { return m_priLang; }
    void SetPriLang(int32_t language);

    // The dial box's recent numbers, kept under the account's "callhistory" key.
    void SaveCallHistory(const std::vector<std::string> &list, int32_t accountId) override;
    // Appends the stored numbers; more than 100 are thrown away unread.
    void LoadCallHistory(std::vector<std::string> &list, int32_t accountId) override;

    // Per-user data folders with a trailing "/", made when missing; they throw
    // std::system_error when a folder cannot be made.
    std::string GetTempFolder() const override;
    std::string GetHistoryFolder() const override;
    std::string GetMiscFolder() const override;
    std::string GetHistoryFile(int32_t number) const override;
    // A free name in the temporary folder: 32 capital letters and name's extension.
    std::string GetTempFileName(std::string_view name) const override;
    std::string GetProgramFolder() const;
    std::string GetIniFileName() const;

    // Folders the file-transfer dialogs remember for the session only.
    const std::string &GetLastSendFolder() const override { return m_lastSendFolder; }
    void SetLastSendFolder(std::string_view folder) override { m_lastSendFolder = folder; }
    const std::string &GetLastSaveFolder() const override { return m_lastSaveFolder; }
    void SetLastSaveFolder(std::string_view folder) override { m_lastSaveFolder = folder; }
    const std::string &GetReceivingFolder() const override { return text(Setting::RecvFolder); }
    void SetReceivingFolder(std::string_view folder) override { setText(Setting::RecvFolder, folder); }

private:
    struct Value {
        int32_t number = 0;
        std::string text;
    };
    bool flag(Setting setting) const { return value(setting).number != 0; }
    int32_t number(Setting setting) const { return value(setting).number; }
    const std::string &text(Setting setting) const { return value(setting).text; }
    const Value &value(Setting setting) const { return m_values[static_cast<size_t>(setting)]; }

    void setFlag(Setting setting, bool value) { setNumber(setting, value ? 1 : 0); }
    void setNumber(Setting setting, int32_t value);
    void setText(Setting setting, std::string_view value);

    void readScope(bool account);
    void writeSetting(Setting setting, const Value &stored);
    void storePassword();
    void erasePassword();
    bool secretServiceAvailable();
    std::string accountKey(int32_t accountId) const;
    std::string dataFolder(std::string_view name) const;

    std::unique_ptr<platform::Registry> m_ownRegistry;
    platform::Registry *m_registry;
    std::unique_ptr<platform::SecretStore> m_ownSecretStore;
    platform::SecretStore *m_secretStore;
    int32_t m_account = -1;
    int32_t m_priLang = 1;
    bool m_publicComputer = false;
    Value m_values[static_cast<size_t>(Setting::Count)];
    std::string m_lastSendFolder;
    std::string m_lastSaveFolder;
};
