// The settings store: every value, the password's keeping and the public-computer mode.
#include "core/settings/ObjPersistent.h"
#include "core/text/StrUtils.h"
#include "core/text/StreamIniFile.h"
#include "core/text/StringScrambler.h"
#include "platform/FileIo.h"
#include "platform/Registry.h"

#include "tests/support/FakeSecretStore.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <variant>

using platform::Hive;
using platform::RegistryValue;
using platform::ValueType;

namespace {

using V = std::variant<bool, int32_t, std::string>;
using P = TObjPersistent;

// Values shared by every account go under this key. Per-account values go under a subkey named by
// the account number, as kAccountKey shows for kAccount.
constexpr std::string_view kGlobal = "Software\\Zelvo";
constexpr int32_t kAccount = 4711;
const std::string kAccountKey = "Software\\Zelvo\\4711";

// One stored setting: its keyword, whether it lives under the account subkey, its default, a value
// other than the default, a getter returning it as V, and a setter that writes the other value.
struct Row {
    const char *keyword;
    bool perAccount;
    V def;
    V other;
    std::function<V(P &)> get;
    std::function<void(P &)> setOther; // null: nothing in the client writes it
};

// Every stored value but the password, with its default and the setter that writes it.
const std::vector<Row> &rows()
{
    // A static local, so the table is built once on first use and its lambdas stay valid for every
    // test. The window-bound setters pass the defaults for the three other bounds, so only the
    // row's own bound differs. IM_COLOR is set as the number 0x0000FF and is expected back as the
    // text "clRed".
    static const std::vector<Row> table = {
        {"WINTOP", false, 100, 33, [](P &p) -> V { return p.GetWinTop(); },
         [](P &p) { p.SaveMainWindowBounds(33, 200, 280, 400); }},
        {"WINLEFT", false, 200, 34, [](P &p) -> V { return p.GetWinLeft(); },
         [](P &p) { p.SaveMainWindowBounds(100, 34, 280, 400); }},
        {"WINWIDTH", false, 280, 35, [](P &p) -> V { return p.GetWinWidth(); },
         [](P &p) { p.SaveMainWindowBounds(100, 200, 35, 400); }},
        {"WINHEIGHT", false, 400, 36, [](P &p) -> V { return p.GetWinHeight(); },
         [](P &p) { p.SaveMainWindowBounds(100, 200, 280, 36); }},
        {"AUTOLOGIN", false, true, false, [](P &p) -> V { return p.GetAutoLogin(); },
         [](P &p) { p.SetAutoLogin(false); }},
        {"SAVEPASS", false, false, true, [](P &p) -> V { return p.GetSavePass(); }, [](P &p) { p.SetSavePass(true); }},
        {"UPPC", false, false, true, [](P &p) -> V { return p.GetUppc(); }, nullptr},
        {"USERNAME", false, std::string(), std::string("bob"), [](P &p) -> V { return p.GetUserName(); },
         [](P &p) { p.SetUserName("bob"); }},
        {"SILENT", true, false, true, [](P &p) -> V { return p.GetSilent(); }, [](P &p) { p.SetSilent(true); }},
        {"IMRESTRICT", true, false, true, [](P &p) -> V { return p.GetImRestrict(); },
         [](P &p) { p.SetImRestrict(true); }},
        {"OLCNGPHONE", true, true, false, [](P &p) -> V { return p.GetOlcngPhone(); },
         [](P &p) { p.SetOlcngPhone(false); }},
        {"PHNRESTRICT", true, false, true, [](P &p) -> V { return p.GetPhnRestrict(); },
         [](P &p) { p.SetPhnRestrict(true); }},
        {"VIBPHONE", true, true, false, [](P &p) -> V { return p.GetVibPhone(); }, [](P &p) { p.SetVibPhone(false); }},
        {"C_WINTOP", true, 120, 1, [](P &p) -> V { return p.GetChatWinTop(); },
         [](P &p) { p.SaveChatWindowBounds(1, 120, 580, 500); }},
        {"C_WINLEFT", true, 120, 2, [](P &p) -> V { return p.GetChatWinLeft(); },
         [](P &p) { p.SaveChatWindowBounds(120, 2, 580, 500); }},
        {"C_WINWIDTH", true, 580, 3, [](P &p) -> V { return p.GetChatWinWidth(); },
         [](P &p) { p.SaveChatWindowBounds(120, 120, 3, 500); }},
        {"C_WINHEIGHT", true, 500, 4, [](P &p) -> V { return p.GetChatWinHeight(); },
         [](P &p) { p.SaveChatWindowBounds(120, 120, 580, 4); }},
        {"IM_FONT", true, std::string("Tahoma"), std::string("DejaVu Sans"), [](P &p) -> V { return p.GetImFont(); },
         [](P &p) { p.SetImFont("DejaVu Sans"); }},
        {"IM_BOLD", true, false, true, [](P &p) -> V { return p.GetImBold(); }, [](P &p) { p.SetImBold(true); }},
        {"IM_ITALIC", true, false, true, [](P &p) -> V { return p.GetImItalic(); }, [](P &p) { p.SetImItalic(true); }},
        {"IM_SIZE", true, 8, 12, [](P &p) -> V { return p.GetImSize(); }, [](P &p) { p.SetImSize(12); }},
        {"IM_COLOR", true, std::string("clBlack"), std::string("clRed"), [](P &p) -> V { return p.GetImColorText(); },
         [](P &p) { p.SetImColor(0x0000FF); }},
        {"FLD_IMEMOTICONS", true, true, false, [](P &p) -> V { return p.GetImEmoticons(); }, nullptr},
        {"CLOSENOTICE", true, true, false, [](P &p) -> V { return p.GetCloseNotice(); },
         [](P &p) { p.SetCloseNotice(false); }},
        {"FLD_ALERTMESS", true, true, false, [](P &p) -> V { return p.GetAlertMess(); },
         [](P &p) { p.SetAlertMess(false); }},
        {"BUDDYACTION", true, 1, 2, [](P &p) -> V { return p.GetBuddyAction(); }, [](P &p) { p.SetBuddyAction(2); }},
        {"AUTOAWAY", true, 60, 300, [](P &p) -> V { return p.GetAutoAway(); }, [](P &p) { p.SetAutoAway(300); }},
        {"AUTOANS", true, false, true, [](P &p) -> V { return p.GetAutoAns(); }, [](P &p) { p.SetAutoAns(true); }},
        {"PHNACTWIN", true, true, false, [](P &p) -> V { return p.GetPhnActWin(); },
         [](P &p) { p.SetPhnActWin(false); }},
        {"SND1", true, true, false, [](P &p) -> V { return p.GetSnd1(); }, [](P &p) { p.SetSnd1(false); }},
        {"SND2", true, true, false, [](P &p) -> V { return p.GetSnd2(); }, [](P &p) { p.SetSnd2(false); }},
        {"SND3", true, true, false, [](P &p) -> V { return p.GetSnd3(); }, [](P &p) { p.SetSnd3(false); }},
        {"ANITA", true, true, false, [](P &p) -> V { return p.GetAnita(); }, [](P &p) { p.SetAnita(false); }},
        {"PAUSEWA", true, true, false, [](P &p) -> V { return p.GetPauseWa(); }, [](P &p) { p.SetPauseWa(false); }},
        {"CAPONTAB", true, true, false, [](P &p) -> V { return p.GetCapOnTab(); }, [](P &p) { p.SetCapOnTab(false); }},
        {"TOOLBAR", true, true, false, [](P &p) -> V { return p.GetToolbar(); }, [](P &p) { p.SetToolbar(false); }},
        {"STATUSBAR", true, true, false, [](P &p) -> V { return p.GetStatusBar(); },
         [](P &p) { p.SetStatusBar(false); }},
        {"PCSPEAKER", true, true, false, [](P &p) -> V { return p.GetPcSpeaker(); },
         [](P &p) { p.SetPcSpeaker(false); }},
        {"PICPROFILE", true, std::string(), std::string("me.png"), [](P &p) -> V { return p.GetPicProfile(); },
         nullptr},
        {"ORIGIN", true, std::string(), std::string("46"), [](P &p) -> V { return p.GetOrigin(); },
         [](P &p) { p.SetOrigin("46"); }},
        {"IDD", true, std::string(), std::string("00"), [](P &p) -> V { return p.GetIdd(); },
         [](P &p) { p.SetIdd("00"); }},
        {"NDD", true, std::string(), std::string("0"), [](P &p) -> V { return p.GetNdd(); },
         [](P &p) { p.SetNdd("0"); }},
        {"CCID", true, -1, 17, [](P &p) -> V { return p.GetCcid(); }, [](P &p) { p.SetCcid(17); }},
        {"DEV_PLAY", true, std::string("DEF"), std::string("hw:1"), [](P &p) -> V { return p.GetDevPlay(); },
         [](P &p) { p.SetDevPlay("hw:1"); }},
        {"DEV_REC", true, std::string("DEF"), std::string("hw:2"), [](P &p) -> V { return p.GetDevRec(); },
         [](P &p) { p.SetDevRec("hw:2"); }},
        {"DEV_RING", true, std::string("DEF"), std::string("hw:3"), [](P &p) -> V { return p.GetDevRing(); },
         [](P &p) { p.SetDevRing("hw:3"); }},
        {"NOTICE_1", true, true, false, [](P &p) -> V { return p.GetNotice1(); }, [](P &p) { p.SetNotice1(false); }},
        {"NOTICE_2", true, true, false, [](P &p) -> V { return p.GetNotice2(); }, [](P &p) { p.SetNotice2(false); }},
        {"NOTICE_3", true, true, false, [](P &p) -> V { return p.GetNotice3(); }, nullptr},
        {"CLRUNAMES", true, true, false, [](P &p) -> V { return p.GetClrUnames(); },
         [](P &p) { p.SetClrUnames(false); }},
        {"FLD_LARGEICONS", true, true, false, [](P &p) -> V { return p.GetLargeIcons(); },
         [](P &p) { p.SetLargeIcons(false); }},
        {"PREFCODEC", true, -1, 2, [](P &p) -> V { return p.GetPrefCodec(); }, [](P &p) { p.SetPrefCodec(2); }},
        {"WTODAY", true, true, false, [](P &p) -> V { return p.GetWToday(); }, [](P &p) { p.SetWToday(false); }},
        {"DIALPAD", true, false, true, [](P &p) -> V { return p.GetDialPad(); }, [](P &p) { p.SetDialPad(true); }},
        {"FILETRANSFERS", true, false, true, [](P &p) -> V { return p.GetFileTransfers(); },
         [](P &p) { p.SetFileTransfers(true); }},
        {"FLD_RSSTOPICH", true, 130, 200, [](P &p) -> V { return p.GetRssTopicHeight(); },
         [](P &p) { p.SetRssTopicHeight(200); }},
        {"FLD_PBCOLWIDTH", true, 120, 90, [](P &p) -> V { return p.GetPbColWidth(); },
         [](P &p) { p.SetPbColWidth(90); }},
        {"AUTOSTART", true, true, false, [](P &p) -> V { return p.GetAutoStart(); },
         [](P &p) { p.SetAutoStart(false); }},
        {"CHATKEY", false, std::string("pomtu"), std::string("other"), [](P &p) -> V { return p.GetChatKey(); },
         [](P &p) { p.SetChatKey("other"); }},
        {"RECVFOLDER", false, std::string(""), std::string("/home/u/in"),
         [](P &p) -> V { return p.GetReceivingFolder(); }, [](P &p) { p.SetReceivingFolder("/home/u/in"); }},
    };
    return table;
}

// The form a value takes in the registry: scrambled text, or a 32-bit number.
RegistryValue storedForm(const char *keyword, const V &value)
{
    // Starts as an integer value named by the scrambled keyword. Text values scramble their data
    // as well, while numbers are stored as they are.
    RegistryValue stored{ScrambleText(keyword), ValueType::Integer, {}, 0};
    if (const auto *text = std::get_if<std::string>(&value)) {
        stored.type = ValueType::Text;
        stored.data = ScrambleText(*text);
    } else if (const auto *flag = std::get_if<bool>(&value)) {
        // A bool is kept as the integer 1 or 0, so a getter of a bool must read an Integer value.
        stored.number = *flag ? 1 : 0;
    } else {
        stored.number = std::get<int32_t>(value);
    }
    return stored;
}

// Used only in failure messages. Strings are quoted, so an empty string shows as "".
std::string describe(const V &value)
{
    if (const auto *text = std::get_if<std::string>(&value))
        return "\"" + *text + "\"";
    if (const auto *flag = std::get_if<bool>(&value))
        return *flag ? "true" : "false";
    return std::to_string(std::get<int32_t>(value));
}

class ObjPersistentTest : public TempHomeTest {
protected:
    // Passing -1 skips SetAccount, leaving the store as it is before any account.
    // AccountsKeepTheirOwnValuesAndShareTheGlobalOnes shows its per-account values then go under
    // the subkey "-1".
    std::unique_ptr<P> open(int32_t account = kAccount)
    {
        auto store = std::make_unique<P>(P::Options{nullptr, &m_secrets});
        if (account != -1)
            store->SetAccount(account);
        return store;
    }
    // Reads the registry directly by the scrambled keyword, without the store, so a test sees what
    // was really written. The result is empty when the value is absent.
    std::optional<RegistryValue> stored(std::string_view key, std::string_view keyword)
    {
        return platform::Registry().readValue(Hive::CurrentUser, key, ScrambleText(keyword));
    }
    // Writes behind the store's back, to lay out what the next store it opens will read.
    bool write(std::string_view key, RegistryValue value)
    {
        return platform::Registry().writeValue(Hive::CurrentUser, key, std::move(value));
    }
    // The file where the registry lives under the temporary home. Removing it wipes every stored
    // value.
    std::string hiveFile() const { return m_home.path() + "config/zelvo/registry.dat"; }

    // Every file under the temporary home with its bytes.
    std::map<std::string, std::string> allFiles() const
    {
        // A snapshot of every regular file with its bytes; a file that cannot be read maps to "?",
        // so a change of any kind makes two snapshots differ.
        std::map<std::string, std::string> files;
        for (const auto &entry : std::filesystem::recursive_directory_iterator(m_home.path())) {
            if (entry.is_regular_file())
                files[entry.path().string()] = platform::readFile(entry.path().string()).value_or("?");
        }
        return files;
    }

    // A secret service starts out available; tests switch it off with setAvailable.
    FakeSecretStore m_secrets{true};
};

TEST_F(ObjPersistentTest, EveryValueHasItsDefaultItsNameAndItsSetter)
{
    {
        // Nothing is stored yet, so every getter must give its row's default.
        auto store = open();
        for (const Row &row : rows())
            EXPECT_EQ(row.get(*store), row.def) << row.keyword;
        // Password, colour number and language are not table rows, so their defaults are checked
        // here.
        EXPECT_EQ(store->GetPassword(), "");
        EXPECT_EQ(store->GetImColor(), 0);
        EXPECT_EQ(store->GetPriLang(), 1);
    }
    // Each setter writes the value under its scrambled keyword, in the right key.
    for (const Row &row : rows()) {
        // Rows without a setter are checked only on the reading side below.
        if (!row.setOther)
            continue;
        // A new store for each row, all on one registry. A per-account row written under the
        // global key, or the other way round, leaves value empty and stops at the ASSERT.
        auto store = open();
        row.setOther(*store);
        const auto value = stored(row.perAccount ? kAccountKey : std::string(kGlobal), row.keyword);
        ASSERT_TRUE(value) << row.keyword;
        const RegistryValue expected = storedForm(row.keyword, row.other);
        EXPECT_EQ(value->type, expected.type) << row.keyword;
        EXPECT_EQ(value->data, expected.data) << row.keyword;
        EXPECT_EQ(value->number, expected.number) << row.keyword;
    }
    // And what is stored under each keyword is what the getters give.
    std::filesystem::remove(hiveFile());
    for (const Row &row : rows())
        ASSERT_TRUE(write(row.perAccount ? kAccountKey : std::string(kGlobal), storedForm(row.keyword, row.other)));
    auto store = open();
    for (const Row &row : rows())
        EXPECT_EQ(row.get(*store), row.other) << row.keyword << " should read " << describe(row.other);
    // The stored text "clRed" reads back as the number 0x0000FF.
    EXPECT_EQ(store->GetImColor(), 0x0000FF);
}

TEST_F(ObjPersistentTest, WindowBoundsFallBackOnZeroAndStayAsReadUntilTheNextStart)
{
    // A width of 0 falls back to the default 280, but a top of -20 is kept, so only zero counts as
    // unset.
    ASSERT_TRUE(write(kGlobal, {ScrambleText("WINWIDTH"), ValueType::Integer, {}, 0}));
    ASSERT_TRUE(write(kGlobal, {ScrambleText("WINTOP"), ValueType::Integer, {}, -20}));
    auto store = open();
    EXPECT_EQ(store->GetWinWidth(), 280);
    EXPECT_EQ(store->GetWinTop(), -20);

    // Saving the main window bounds writes them, but the getters still give what was read at open,
    // so left stays 200. Chat bounds are different: height reads back 8 at once.
    store->SaveMainWindowBounds(1, 2, 3, 4);
    EXPECT_EQ(store->GetWinLeft(), 200);
    store->SaveChatWindowBounds(5, 6, 7, 8);
    EXPECT_EQ(store->GetChatWinHeight(), 8);
    // A new store reads the saved 1, 2, 3, 4.
    auto next = open();
    EXPECT_EQ(std::vector<int32_t>({next->GetWinTop(), next->GetWinLeft(), next->GetWinWidth(), next->GetWinHeight()}),
              std::vector<int32_t>({1, 2, 3, 4}));
}

TEST_F(ObjPersistentTest, AValueOfTheWrongTypeEndsTheReading)
{
    // Three values in the account key, the middle one text where a number is expected. SILENT is
    // read, C_WINTOP falls back to 120, and AUTOSTART keeps its default true though false is
    // stored, so the fault stops every value read after it.
    ASSERT_TRUE(write(kAccountKey, storedForm("SILENT", true)));
    ASSERT_TRUE(write(kAccountKey, {ScrambleText("C_WINTOP"), ValueType::Text, "oops", 0}));
    ASSERT_TRUE(write(kAccountKey, storedForm("AUTOSTART", false)));
    auto store = open();
    EXPECT_TRUE(store->GetSilent());        // read before the fault
    EXPECT_EQ(store->GetChatWinTop(), 120); // the fault
    EXPECT_TRUE(store->GetAutoStart());     // never reached: default
}

TEST_F(ObjPersistentTest, PasswordGoesToTheSecretServiceOnlyWhileSaved)
{
    const std::string password = "pa\xDF word";
    {
        auto store = open();
        store->SetUserName("bob");
        // While SAVEPASS is off, the password stays in memory only. Turning SAVEPASS on puts it in
        // the secret store, and later changes follow it there.
        store->SetPassword(password); // SAVEPASS is still false
        EXPECT_TRUE(m_secrets.secrets().empty());
        store->SetSavePass(true);
        EXPECT_EQ(m_secrets.secrets().at("PASSWORD"), password);
        store->SetPassword("changed");
        EXPECT_EQ(m_secrets.secrets().at("PASSWORD"), "changed");
    }
    // The password never reaches the registry, neither under its keyword nor anywhere in the file
    // in scrambled form.
    EXPECT_FALSE(stored(kGlobal, "PASSWORD"));
    const std::string file = *platform::readFile(hiveFile());
    EXPECT_EQ(file.find(ScrambleText("changed")), std::string::npos);
    // A new store gets the password back from the secret store.
    EXPECT_EQ(open()->GetPassword(), "changed");

    // Turning SAVEPASS off removes the secret. The next store has no password and SAVEPASS off,
    // but still has the user name.
    open()->SetSavePass(false);
    EXPECT_TRUE(m_secrets.secrets().empty());
    auto next = open();
    EXPECT_EQ(next->GetPassword(), "");
    EXPECT_FALSE(next->GetSavePass());
    EXPECT_EQ(next->GetUserName(), "bob");
}

TEST_F(ObjPersistentTest, WithoutSecretServiceThePasswordIsScrambledInThePrivateFile)
{
    // With no secret service, the password is written to the registry, scrambled, only once
    // SAVEPASS is on.
    m_secrets.setAvailable(false);
    {
        auto store = open();
        store->SetPassword("hunter2");
        EXPECT_FALSE(stored(kGlobal, "PASSWORD"));
        store->SetSavePass(true);
    }
    // The value holds the scrambled text, and the plain text appears nowhere in the file.
    EXPECT_EQ(stored(kGlobal, "PASSWORD")->data, ScrambleText("hunter2"));
    EXPECT_EQ(platform::readFile(hiveFile())->find("hunter2"), std::string::npos);
    EXPECT_EQ(open()->GetPassword(), "hunter2");

    // Once a secret service is there, the password moves into it.
    m_secrets.setAvailable(true);
    // A store opened while the service is back reads the registry copy, moves it into the secret
    // store and deletes the registry value.
    EXPECT_EQ(open()->GetPassword(), "hunter2");
    EXPECT_EQ(m_secrets.secrets().at("PASSWORD"), "hunter2");
    EXPECT_FALSE(stored(kGlobal, "PASSWORD"));

    // With the service gone again, turning SAVEPASS off removes the registry copy, so the next
    // store has no password.
    m_secrets.setAvailable(false);
    open()->SetSavePass(false);
    EXPECT_FALSE(stored(kGlobal, "PASSWORD"));
    EXPECT_EQ(open()->GetPassword(), "");
}

TEST_F(ObjPersistentTest, PublicComputerLeavesEveryFileAsItWas)
{
    // Saved before public mode; loaded at the end to show the public store still sees it.
    std::vector<std::string> history = {"123", "456"};
    {
        auto store = open();
        store->SetSavePass(true);
        store->SetPassword("kept");
        store->SetPriLang(2);
        store->SaveCallHistory(history, kAccount);
    }
    // What a normal session left: every file's bytes and the number of writes to the secret store.
    const auto before = allFiles();
    const int secretWrites = m_secrets.writes();

    auto store = open();
    // After this, every setter changes only memory. That covers all the table setters, the
    // password, the language, switching accounts and saving history, including an over-long list.
    store->SetPublicComputer(true);
    for (const Row &row : rows()) {
        if (row.setOther)
            row.setOther(*store);
    }
    store->SetUserName("guest");
    store->SetPassword("guest-pw");
    store->SetSavePass(false);
    store->SetPriLang(1);
    store->SaveCallHistory({"999"}, kAccount);
    // 101 entries, more than a history may hold, so that path too is shown to write nothing.
    std::vector<std::string> many(101, "1");
    store->SaveCallHistory(many, 5);
    store->SetAccount(99);
    store->SaveChatWindowBounds(1, 1, 1, 1);

    // Values read back from memory. The password is empty because SAVEPASS was turned off after it
    // was set.
    EXPECT_EQ(store->GetUserName(), "guest");
    EXPECT_EQ(store->GetPassword(), "");
    EXPECT_EQ(store->GetPriLang(), 1);
    EXPECT_EQ(store->GetChatWinTop(), 1);
    // Byte for byte the same files, and no new secret writes.
    EXPECT_EQ(allFiles(), before);
    EXPECT_EQ(m_secrets.writes(), secretWrites);

    std::vector<std::string> loaded;
    store->LoadCallHistory(loaded, kAccount);
    // The "999" save never reached the registry, so loading gives the list saved before public
    // mode.
    EXPECT_EQ(loaded, history);
}

TEST_F(ObjPersistentTest, CallHistoryOfMoreThanAHundredIsThrownAway)
{
    auto store = open();
    std::vector<std::string> hundred;
    // A hundred entries, the most a history keeps; 101 makes loading throw the list away, as shown
    // below.
    for (int i = 0; i < 100; ++i)
        hundred.push_back("+46" + std::to_string(700000 + i));
    store->SaveCallHistory(hundred, kAccount);

    std::vector<std::string> loaded = {"already there"};
    store->LoadCallHistory(loaded, kAccount);
    // LoadCallHistory appends to what the vector holds, so the old entry stays first.
    ASSERT_EQ(loaded.size(), 101u); // appended, not replaced
    EXPECT_EQ(std::vector<std::string>(loaded.begin() + 1, loaded.end()), hundred);
    // Values are named 0, 1, 2 ... and not scrambled.
    EXPECT_EQ(platform::Registry().readValue(Hive::CurrentUser, kAccountKey + "\\callhistory", "99")->data,
              hundred[99]);

    // A shorter list replaces the longer one completely.
    store->SaveCallHistory({"only"}, kAccount);
    loaded.clear();
    store->LoadCallHistory(loaded, kAccount);
    EXPECT_EQ(loaded, std::vector<std::string>{"only"});

    // Writes 101 entries directly, going round the store's own limit.
    ASSERT_TRUE(platform::Registry().modify([](platform::RegistryTree &tree) {
        for (int i = 0; i < 101; ++i)
            tree.setValue(kAccountKey + "\\callhistory", {std::to_string(i), ValueType::Text, "n", 0});
        return true;
    }));
    loaded.clear();
    store->LoadCallHistory(loaded, kAccount);
    // More than a hundred stored: loading gives nothing and deletes the whole callhistory key.
    EXPECT_TRUE(loaded.empty());
    EXPECT_FALSE(platform::Registry().keyExists(Hive::CurrentUser, kAccountKey + "\\callhistory"));
    // An account with no history key leaves the vector empty.
    store->LoadCallHistory(loaded, 12345); // no history at all
    EXPECT_TRUE(loaded.empty());
}

TEST_F(ObjPersistentTest, AccountsKeepTheirOwnValuesAndShareTheGlobalOnes)
{
    {
        auto store = open(-1);
        // Before any account, per-account values go under the subkey "-1", as checked after the
        // block.
        store->SetImSize(20); // before any account: the subkey "-1"
        store->SetAccount(1);
        store->SetImSize(10);
        store->SetUserName("shared");
        store->SaveCallHistory({"111"}, 1);
        store->SetAccount(2);
        // Switching accounts reloads the per-account values, so IM_SIZE is back to its default 8.
        EXPECT_EQ(store->GetImSize(), 8); // nothing of account 1 stays in memory
        store->SetImSize(11);
        store->SaveCallHistory({"222"}, 2);
    }
    EXPECT_EQ(stored("Software\\Zelvo\\-1", "IM_SIZE")->number, 20);
    auto store = open(1);
    EXPECT_EQ(store->GetImSize(), 10);
    // USERNAME is global, so both accounts see the same name.
    EXPECT_EQ(store->GetUserName(), "shared");
    store->SetAccount(2);
    EXPECT_EQ(store->GetImSize(), 11);
    EXPECT_EQ(store->GetUserName(), "shared");
    std::vector<std::string> one, two;
    store->LoadCallHistory(one, 1);
    store->LoadCallHistory(two, 2);
    EXPECT_EQ(one, std::vector<std::string>{"111"});
    EXPECT_EQ(two, std::vector<std::string>{"222"});
}

TEST_F(ObjPersistentTest, LanguageNumberLivesInTheConfigFolder)
{
    // A write killed mid-way left its temporary file; opening the store removes it.
    const std::string leftover = m_home.path() + "config/zelvo/bipersist.dat.tmp-Kil1ed";
    ASSERT_TRUE(platform::makeFolders(m_home.path() + "config/zelvo"));
    ASSERT_TRUE(platform::writeFileAtomically(leftover, "torn"));
    auto store = open();
    EXPECT_FALSE(std::filesystem::exists(leftover));
    // The language is kept in this ini file, not in the registry.
    EXPECT_EQ(store->GetIniFileName(), m_home.path() + "config/zelvo/bipersist.dat");
    store->SetPriLang(2);
    TStreamIniFile ini;
    ini.SetText(*platform::readFile(store->GetIniFileName()));
    // Exactly one section, named by the scrambled section phrase, holding one key: the scrambled
    // PRILANG.
    EXPECT_EQ(ini.ReadSections(), std::vector<std::string>{ScrambleText(P::kIniSectionPhrase)});
    EXPECT_EQ(ini.ReadSection(ScrambleText(P::kIniSectionPhrase)), std::vector<std::string>{ScrambleText("PRILANG")});
    EXPECT_EQ(open()->GetPriLang(), 2);
}

TEST_F(ObjPersistentTest, DataFoldersAndFileNames)
{
    auto store = open();
    const std::string data = m_home.path() + "data/zelvo/";
    // Folders under data/zelvo, each ending in a slash.
    EXPECT_EQ(store->GetTempFolder(), data + "$tmp/");
    EXPECT_EQ(store->GetMiscFolder(), data + "Misc/");
    EXPECT_EQ(store->GetHistoryFile(1234), data + "History/1234.hist");
    // Asking for a history file makes the History folder as it goes.
    EXPECT_TRUE(std::filesystem::is_directory(data + "History"));
    const std::string temp = store->GetTempFileName(".html");
    EXPECT_EQ(temp.rfind(data + "$tmp/", 0), 0u);
    // Folder plus 32 characters plus ".html", which is 5 characters.
    EXPECT_EQ(temp.size(), (data + "$tmp/").size() + 32 + 5);
    EXPECT_EQ(temp.substr(temp.size() - 5), ".html");

    // A data folder that cannot be made is an error the caller sees.
    std::filesystem::remove_all(data);
    // A file where the data folder should be makes folder creation fail, and the error reaches the
    // caller as std::system_error.
    ASSERT_TRUE(platform::writeFileAtomically(m_home.path() + "data/zelvo", "a file in the way"));
    EXPECT_THROW(store->GetHistoryFolder(), std::system_error);
}

TEST(ObjPersistentNames, ScrambledNamesAreDistinctWithoutRegardToCase)
{
    // Every Setting keyword plus PRILANG, scrambled. No two may be equal under SameText, which
    // ignores case.
    std::vector<std::string> names;
    for (int i = 0; i < static_cast<int>(P::Setting::Count); ++i)
        names.push_back(ScrambleText(P::Keyword(static_cast<P::Setting>(i))));
    names.push_back(ScrambleText(P::kPriLangKey));
    for (size_t i = 0; i < names.size(); ++i) {
        for (size_t j = i + 1; j < names.size(); ++j)
            EXPECT_FALSE(SameText(names[i], names[j])) << P::Keyword(static_cast<P::Setting>(i));
    }
    // names has Count + 1 entries, so Count is rows + 1: every Setting but PASSWORD has a table
    // row.
    EXPECT_EQ(names.size(), rows().size() + 2); // the table above, PASSWORD and PRILANG
}

} // namespace
