// The settings store; see ObjPersistent.h.
#include "core/settings/ObjPersistent.h"

#include "core/text/ColorNames.h"
#include "core/text/FileNames.h"
#include "core/text/StrUtils.h"
#include "core/text/StreamIniFile.h"
#include "core/text/StringScrambler.h"
#include "platform/FileIo.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "platform/SecretStore.h"

#include <cerrno>
#include <cstdint>
#include <iterator>
#include <system_error>

#include <unistd.h>

using platform::Hive;
using platform::RegistryTree;
using platform::RegistryValue;
using platform::ValueType;
using Setting = TObjPersistent::Setting;

namespace {

// Root of the global values; per-account values live in a subkey named by the account number (see
// accountKey).
constexpr std::string_view kGlobalKey = "Software\\Zelvo";
// For account 42 the history key is the account key followed by "\42\callhistory".
constexpr std::string_view kHistorySubkey = "callhistory";
// A stored history with more values than this is not read: LoadCallHistory deletes it instead.
constexpr size_t kMaxHistoryValues = 100;

// Flag holds 0 or 1, Number any int32, Text a string; the kind also chooses the registry value
// type that readScope accepts and writeSetting writes.
enum class Kind { Flag, Number, Text };

// One row per setting: its stored name, whether it is global or per account, its kind and its
// default.
struct Descriptor {
    Setting setting;
    std::string_view keyword;
    bool perAccount;
    Kind kind;
    int32_t number;        // default of a flag or number
    std::string_view text; // default of a text
    // When set, a stored 0 is ignored and the default kept; only the four main-window bounds use
    // it, so a zero width or position reads as the default.
    bool zeroMeansMissing = false;
};

// G and A only keep the table rows short.
constexpr bool G = false; // global value
constexpr bool A = true;  // per-account value

// descriptor() indexes this table by the enum value, so rows must keep the enum's order; the
// static_assert below checks it.
constexpr Descriptor kSettings[] = {
    {Setting::WinTop, "WINTOP", G, Kind::Number, 100, {}, true},
    {Setting::WinLeft, "WINLEFT", G, Kind::Number, 200, {}, true},
    {Setting::WinWidth, "WINWIDTH", G, Kind::Number, 280, {}, true},
    {Setting::WinHeight, "WINHEIGHT", G, Kind::Number, 400, {}, true},
    {Setting::AutoLogin, "AUTOLOGIN", G, Kind::Flag, 1, {}},
    {Setting::SavePass, "SAVEPASS", G, Kind::Flag, 0, {}},
    {Setting::Uppc, "UPPC", G, Kind::Flag, 0, {}},
    {Setting::UserName, "USERNAME", G, Kind::Text, 0, ""},
    {Setting::Password, "PASSWORD", G, Kind::Text, 0, ""},
    {Setting::Silent, "SILENT", A, Kind::Flag, 0, {}},
    {Setting::ImRestrict, "IMRESTRICT", A, Kind::Flag, 0, {}},
    {Setting::OlcngPhone, "OLCNGPHONE", A, Kind::Flag, 1, {}},
    {Setting::PhnRestrict, "PHNRESTRICT", A, Kind::Flag, 0, {}},
    {Setting::VibPhone, "VIBPHONE", A, Kind::Flag, 1, {}},
    {Setting::ChatWinTop, "C_WINTOP", A, Kind::Number, 120, {}},
    {Setting::ChatWinLeft, "C_WINLEFT", A, Kind::Number, 120, {}},
    {Setting::ChatWinWidth, "C_WINWIDTH", A, Kind::Number, 580, {}},
    {Setting::ChatWinHeight, "C_WINHEIGHT", A, Kind::Number, 500, {}},
    {Setting::ImFont, "IM_FONT", A, Kind::Text, 0, "Tahoma"},
    {Setting::ImBold, "IM_BOLD", A, Kind::Flag, 0, {}},
    {Setting::ImItalic, "IM_ITALIC", A, Kind::Flag, 0, {}},
    {Setting::ImSize, "IM_SIZE", A, Kind::Number, 8, {}},
    {Setting::ImColor, "IM_COLOR", A, Kind::Text, 0, "clBlack"},
    {Setting::ImEmoticons, "FLD_IMEMOTICONS", A, Kind::Flag, 1, {}},
    {Setting::CloseNotice, "CLOSENOTICE", A, Kind::Flag, 1, {}},
    {Setting::AlertMess, "FLD_ALERTMESS", A, Kind::Flag, 1, {}},
    {Setting::BuddyAction, "BUDDYACTION", A, Kind::Number, 1, {}},
    {Setting::AutoAway, "AUTOAWAY", A, Kind::Number, 60, {}},
    {Setting::AutoAns, "AUTOANS", A, Kind::Flag, 0, {}},
    {Setting::PhnActWin, "PHNACTWIN", A, Kind::Flag, 1, {}},
    {Setting::Snd1, "SND1", A, Kind::Flag, 1, {}},
    {Setting::Snd2, "SND2", A, Kind::Flag, 1, {}},
    {Setting::Snd3, "SND3", A, Kind::Flag, 1, {}},
    {Setting::Anita, "ANITA", A, Kind::Flag, 1, {}},
    {Setting::PauseWa, "PAUSEWA", A, Kind::Flag, 1, {}},
    {Setting::CapOnTab, "CAPONTAB", A, Kind::Flag, 1, {}},
    {Setting::Toolbar, "TOOLBAR", A, Kind::Flag, 1, {}},
    {Setting::StatusBar, "STATUSBAR", A, Kind::Flag, 1, {}},
    {Setting::PcSpeaker, "PCSPEAKER", A, Kind::Flag, 1, {}},
    {Setting::PicProfile, "PICPROFILE", A, Kind::Text, 0, ""},
    {Setting::Origin, "ORIGIN", A, Kind::Text, 0, ""},
    {Setting::Idd, "IDD", A, Kind::Text, 0, ""},
    {Setting::Ndd, "NDD", A, Kind::Text, 0, ""},
    {Setting::Ccid, "CCID", A, Kind::Number, -1, {}},
    {Setting::DevPlay, "DEV_PLAY", A, Kind::Text, 0, "DEF"},
    {Setting::DevRec, "DEV_REC", A, Kind::Text, 0, "DEF"},
    {Setting::DevRing, "DEV_RING", A, Kind::Text, 0, "DEF"},
    {Setting::Notice1, "NOTICE_1", A, Kind::Flag, 1, {}},
    {Setting::Notice2, "NOTICE_2", A, Kind::Flag, 1, {}},
    {Setting::Notice3, "NOTICE_3", A, Kind::Flag, 1, {}},
    {Setting::ClrUnames, "CLRUNAMES", A, Kind::Flag, 1, {}},
    {Setting::LargeIcons, "FLD_LARGEICONS", A, Kind::Flag, 1, {}},
    {Setting::PrefCodec, "PREFCODEC", A, Kind::Number, -1, {}},
    {Setting::WToday, "WTODAY", A, Kind::Flag, 1, {}},
    {Setting::DialPad, "DIALPAD", A, Kind::Flag, 0, {}},
    {Setting::FileTransfers, "FILETRANSFERS", A, Kind::Flag, 0, {}},
    {Setting::RssTopicHeight, "FLD_RSSTOPICH", A, Kind::Number, 130, {}},
    {Setting::PbColWidth, "FLD_PBCOLWIDTH", A, Kind::Number, 120, {}},
    {Setting::AutoStart, "AUTOSTART", A, Kind::Flag, 1, {}},
    {Setting::ChatKey, "CHATKEY", G, Kind::Text, 0, "pomtu"},
    {Setting::RecvFolder, "RECVFOLDER", G, Kind::Text, 0, ""},
};

// Evaluated at compile time; a missing, extra or misplaced row stops the build.
constexpr bool tableMatchesEnum()
{
    for (size_t i = 0; i < std::size(kSettings); ++i) {
        if (static_cast<size_t>(kSettings[i].setting) != i)
            return false;
    }
    return std::size(kSettings) == static_cast<size_t>(Setting::Count);
}
static_assert(tableMatchesEnum(), "one descriptor per setting, in the order of the enum");

// The setting must be below Setting::Count; there is no range check.
const Descriptor &descriptor(Setting setting) { return kSettings[static_cast<size_t>(setting)]; }

// Names compare with sameRegistryName, not plain equality; the first match wins and null means not
// stored.
const RegistryValue *findValue(const std::vector<RegistryValue> &values, std::string_view name)
{
    for (const RegistryValue &value : values) {
        if (platform::sameRegistryName(value.name, name))
            return &value;
    }
    return nullptr;
}

// The ini section name is ScrambleText of kIniSectionPhrase, computed on every call.
std::string iniSection() { return ScrambleText(TObjPersistent::kIniSectionPhrase); }

} // namespace

TObjPersistent::TObjPersistent() : TObjPersistent(Options{}) {}

// Registry and secret store may both be injected; a null registry is replaced here, a null secret
// store only when secretServiceAvailable first needs one.
TObjPersistent::TObjPersistent(Options options) : m_registry(options.registry), m_secretStore(options.secretStore)
{
    if (!m_registry) {
        m_ownRegistry = std::make_unique<platform::Registry>();
        m_registry = m_ownRegistry.get();
    }
    // A write killed mid-way leaves its temporary file; nothing else would remove it.
    platform::removeLeftoverTemporaries(GetIniFileName());
    // At most 1 MiB is read; without the file m_priLang keeps its member default, and without the
    // key it becomes 1.
    if (const auto text = platform::readFile(GetIniFileName(), 1u << 20)) {
        TStreamIniFile ini;
        ini.SetText(*text);
        m_priLang = ini.ReadInteger(iniSection(), ScrambleText(kPriLangKey), 1);
    }

    // Per-account values keep their defaults until SetAccount names the account.
    for (const Descriptor &d : kSettings) {
        if (d.perAccount)
            m_values[static_cast<size_t>(d.setting)] = {d.number, std::string(d.text)};
    }
    // Global values: defaults first, then the registry, then the password from the secret service.
    readScope(false);
}

TObjPersistent::~TObjPersistent() = default;

std::string_view TObjPersistent::Keyword(Setting setting) { return descriptor(setting).keyword; }

// Account 42 gives kGlobalKey followed by "\42".
std::string TObjPersistent::accountKey(int32_t accountId) const
{
    return std::string(kGlobalKey) + "\\" + std::to_string(accountId);
}

// Every slot of the scope is reset to its default first, so after SetAccount(2) no value of
// account 1 survives where account 2 has none stored.
void TObjPersistent::readScope(bool account)
{
    for (const Descriptor &d : kSettings) {
        if (d.perAccount == account)
            m_values[static_cast<size_t>(d.setting)] = {d.number, std::string(d.text)};
    }
    const auto values =
        m_registry->readValues(Hive::CurrentUser, account ? accountKey(m_account) : std::string(kGlobalKey));
    if (values) {
        for (const Descriptor &d : kSettings) {
            if (d.perAccount != account)
                continue;
            // Values are stored under ScrambleText of the keyword, so the lookup uses the
            // scrambled name.
            const RegistryValue *stored = findValue(*values, ScrambleText(d.keyword));
            if (!stored)
                continue;
            Value &target = m_values[static_cast<size_t>(d.setting)];
            // A value of the wrong type ends the reading; the rest keep their defaults.
            if ((d.kind == Kind::Text) != (stored->type == ValueType::Text) || stored->type == ValueType::Binary)
                break;
            // Text is unscrambled; a flag stored as 5 reads as 1; a number with zeroMeansMissing
            // keeps its default when 0 is stored.
            if (d.kind == Kind::Text)
                target.text = UnscrambleText(stored->data);
            else if (d.kind == Kind::Flag)
                target.number = stored->number != 0 ? 1 : 0;
            else if (!(d.zeroMeansMissing && stored->number == 0))
                target.number = stored->number;
        }
    }
    // The password is handled only in the global pass and only with a running secret service.
    if (account || !secretServiceAvailable())
        return;
    Value &password = m_values[static_cast<size_t>(Setting::Password)];
    // A password found in the secret store replaces the one just read from the registry.
    if (auto secret = m_secretStore->load(kPasswordSecret)) {
        password.text = std::move(*secret);
    } else if (!password.text.empty() && m_secretStore->store(kPasswordSecret, password.text)) {
        // A password saved while no secret service ran moves there now.
        m_registry->deleteValue(Hive::CurrentUser, kGlobalKey, ScrambleText("PASSWORD"));
    }
}

// A desktop secret store is made on first need when none was injected; availability is asked anew
// on each call.
bool TObjPersistent::secretServiceAvailable()
{
    if (!m_secretStore) {
        m_ownSecretStore = platform::makeDesktopSecretStore();
        m_secretStore = m_ownSecretStore.get();
    }
    return m_secretStore->isAvailable();
}

void TObjPersistent::SetAccount(int32_t accountId)
{
    // The account must be stored before readScope, which builds the key from m_account.
    m_account = accountId;
    readScope(true);
}

void TObjPersistent::writeSetting(Setting setting, const Value &stored)
{
    // On a public computer values change only in memory.
    if (m_publicComputer)
        return;
    const Descriptor &d = descriptor(setting);
    RegistryValue value;
    // The text is scrambled too, matching UnscrambleText in readScope.
    value.name = ScrambleText(d.keyword);
    if (d.kind == Kind::Text) {
        value.type = ValueType::Text;
        value.data = ScrambleText(stored.text);
    } else {
        value.type = ValueType::Integer;
        value.number = stored.number;
    }
    // A per-account value goes under the account currently set by SetAccount.
    m_registry->writeValue(Hive::CurrentUser, d.perAccount ? accountKey(m_account) : std::string(kGlobalKey),
                           std::move(value));
}

// Memory is updated before the write, so the getter sees the new value even when nothing is
// written.
void TObjPersistent::setNumber(Setting setting, int32_t value)
{
    Value &target = m_values[static_cast<size_t>(setting)];
    target.number = value;
    writeSetting(setting, target);
}

void TObjPersistent::setText(Setting setting, std::string_view value)
{
    Value &target = m_values[static_cast<size_t>(setting)];
    target.text = value;
    writeSetting(setting, target);
}

// Only the registry is written, all four values in one modify call.
void TObjPersistent::SaveMainWindowBounds(int32_t top, int32_t left, int32_t width, int32_t height)
{
    if (m_publicComputer)
        return;
    m_registry->modify([&](RegistryTree &tree) {
        const Setting settings[] = {Setting::WinTop, Setting::WinLeft, Setting::WinWidth, Setting::WinHeight};
        const int32_t numbers[] = {top, left, width, height};
        for (size_t i = 0; i < 4; ++i)
            tree.setValue(kGlobalKey, {ScrambleText(Keyword(settings[i])), ValueType::Integer, {}, numbers[i]});
        return true;
    });
}

void TObjPersistent::SaveChatWindowBounds(int32_t top, int32_t left, int32_t width, int32_t height)
{
    const Setting settings[] = {Setting::ChatWinTop, Setting::ChatWinLeft, Setting::ChatWinWidth,
                                Setting::ChatWinHeight};
    const int32_t numbers[] = {top, left, width, height};
    // The in-memory values change before the public-computer check, so the getters follow the new
    // bounds in either case.
    for (size_t i = 0; i < 4; ++i)
        m_values[static_cast<size_t>(settings[i])].number = numbers[i];
    if (m_publicComputer)
        return;
    const std::string key = accountKey(m_account);
    m_registry->modify([&](RegistryTree &tree) {
        for (size_t i = 0; i < 4; ++i)
            tree.setValue(key, {ScrambleText(Keyword(settings[i])), ValueType::Integer, {}, numbers[i]});
        return true;
    });
}

// Turning it off clears the password in memory and erases it from both places before the flag is
// written; turning it on stores the current password after the flag.
void TObjPersistent::SetSavePass(bool value)
{
    if (!value) {
        m_values[static_cast<size_t>(Setting::Password)].text.clear();
        erasePassword();
    }
    setFlag(Setting::SavePass, value);
    if (value)
        storePassword();
}

// The password is always kept in memory; it is written only while SavePass is set.
void TObjPersistent::SetPassword(std::string_view value)
{
    m_values[static_cast<size_t>(Setting::Password)].text = value;
    if (GetSavePass())
        storePassword();
}

void TObjPersistent::storePassword()
{
    if (m_publicComputer)
        return;
    const std::string &password = GetPassword();
    // An empty password erases the stored one instead of storing an empty text.
    if (password.empty()) {
        erasePassword();
        return;
    }
    // After the secret service took the password, the registry copy is deleted so it lives in one
    // place only.
    if (secretServiceAvailable() && m_secretStore->store(kPasswordSecret, password)) {
        m_registry->deleteValue(Hive::CurrentUser, kGlobalKey, ScrambleText("PASSWORD"));
        return;
    }
    // No secret service: the scrambled value in the private settings file.
    writeSetting(Setting::Password, value(Setting::Password));
}

// Both places are cleared, since either may hold the password.
void TObjPersistent::erasePassword()
{
    if (m_publicComputer)
        return;
    if (secretServiceAvailable())
        m_secretStore->erase(kPasswordSecret);
    m_registry->deleteValue(Hive::CurrentUser, kGlobalKey, ScrambleText("PASSWORD"));
}

// A text that names no colour reads as black.
int32_t TObjPersistent::GetImColor() const { return StringToColor(text(Setting::ImColor)).value_or(0); }

// Stored as ColorToString's text; GetImColor reads it back with StringToColor.
void TObjPersistent::SetImColor(int32_t color) { setText(Setting::ImColor, ColorToString(color)); }

void TObjPersistent::SetPriLang(int32_t language)
{
    // Kept in memory even on a public computer or without a settings file.
    m_priLang = language;
    if (m_publicComputer)
        return;
    const std::string file = GetIniFileName();
    if (file.empty())
        return;
    // The file is read first, so its other keys survive; a missing file starts empty. The new text
    // is written atomically, readable and writable by the owner only (0600).
    TStreamIniFile ini;
    if (const auto text = platform::readFile(file, 1u << 20))
        ini.SetText(*text);
    ini.WriteInteger(iniSection(), ScrambleText(kPriLangKey), language);
    platform::writeFileAtomically(file, ini.GetText(), 0600);
}

// Uses the given accountId, not the one set by SetAccount; the old list is deleted before the new
// one is written.
void TObjPersistent::SaveCallHistory(const std::vector<std::string> &list, int32_t accountId)
{
    if (m_publicComputer)
        return;
    const std::string key = accountKey(accountId);
    const std::string historyKey = key + "\\" + std::string(kHistorySubkey);
    m_registry->modify([&](RegistryTree &tree) {
        tree.deleteKey(historyKey);
        tree.createKey(historyKey);
        // {"a", "b"} becomes values "0"="a" and "1"="b".
        for (size_t i = 0; i < list.size(); ++i)
            tree.setValue(historyKey, {std::to_string(i), ValueType::Text, list[i], 0});
        return true;
    });
}

void TObjPersistent::LoadCallHistory(std::vector<std::string> &list, int32_t accountId)
{
    const std::string historyKey = accountKey(accountId) + "\\" + std::string(kHistorySubkey);
    const auto values = m_registry->readValues(Hive::CurrentUser, historyKey);
    if (!values)
        return;
    // 101 values or more: the key is deleted (unless on a public computer) and the list is left as
    // passed.
    if (values->size() > kMaxHistoryValues) {
        if (!m_publicComputer)
            m_registry->deleteKey(Hive::CurrentUser, historyKey);
        return;
    }
    // Appends to the list without clearing it; values that are not text are skipped.
    for (const RegistryValue &value : *values) {
        if (value.type == ValueType::Text)
            list.push_back(value.data);
    }
}

std::string TObjPersistent::dataFolder(std::string_view name) const
{
    const std::string base = platform::dataDir();
    // Throws instead of returning an empty path; the errno of the failed call is kept, or ENOENT
    // or EIO when it is 0.
    if (base.empty())
        throw std::system_error(errno ? errno : ENOENT, std::generic_category(), "cannot create the data folder");
    const std::string folder = base + std::string(name) + "/";
    // Made with mode 0700 if missing; the path ends in "/", so "History" gives dataDir() +
    // "History/".
    if (!platform::makeFolders(folder, 0700))
        throw std::system_error(errno ? errno : EIO, std::generic_category(), "cannot create " + folder);
    return folder;
}

// Each folder getter creates its folder when needed and may throw.
std::string TObjPersistent::GetTempFolder() const { return dataFolder("$tmp"); }

std::string TObjPersistent::GetHistoryFolder() const { return dataFolder("History"); }

std::string TObjPersistent::GetMiscFolder() const { return dataFolder("Misc"); }

std::string TObjPersistent::GetHistoryFile(int32_t number) const
{
    // Number 7 gives the history folder followed by "7.hist".
    return GetHistoryFolder() + std::to_string(number) + ".hist";
}

std::string TObjPersistent::GetTempFileName(std::string_view name) const
{
    // UniqueFileName gets the temp folder followed by "tmpfile" and name.
    return UniqueFileName(GetTempFolder() + "tmpfile" + std::string(name));
}

std::string TObjPersistent::GetProgramFolder() const { return platform::programDir(); }

std::string TObjPersistent::GetIniFileName() const
{
    const std::string folder = platform::configDir();
    // Empty when there is no config folder; SetPriLang then writes nothing.
    return folder.empty() ? std::string() : folder + "bipersist.dat";
}
