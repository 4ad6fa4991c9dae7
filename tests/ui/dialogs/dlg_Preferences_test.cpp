// The preferences dialog: every key round-trips through the settings store, and the few
// mappings that are not one check box to one value.
#include "core/brand/LangMod.h"
#include "core/settings/ObjPersistent.h"
#include "platform/Paths.h"
#include "tests/support/FakeSecretStore.h"
#include "tests/support/TempHome.h"
#include "ui/dialogs/dlg_Preferences.h"
#include "ui/main/DialogSlices.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <gtest/gtest.h>

namespace {

// Checks TfrmPreferences against TObjPersistent. Each test sets values in a store, opens the
// dialog over a TStoreSlices view of it, changes controls, saves or cancels, and reads the outcome
// back through a fresh store that fresh builds with the same secret store and account. kPrefKeys
// pairs each check box's object name with a member-pointer getter and setter, so one loop covers
// every box. The other tests cover values that do not map one to one: away seconds against whole
// minutes, the codec buttons, the auto-login dependency, hidden notices, ring devices and the
// singular away sentence.
constexpr int kPrefAccount = 77;

// Every check box of the dialog and the store value it carries.
struct PrefKey {
    const char *control;
    // Member-function pointers, called as (store.*get)() and (store.*set)(value).
    bool (TObjPersistent::*get)() const;
    void (TObjPersistent::*set)(bool);
};
const PrefKey kPrefKeys[] = {
    {"gen_autostart", &TObjPersistent::GetAutoStart, &TObjPersistent::SetAutoStart},
    {"gen_savepass", &TObjPersistent::GetSavePass, &TObjPersistent::SetSavePass},
    {"gen_autologin", &TObjPersistent::GetAutoLogin, &TObjPersistent::SetAutoLogin},
    {"gen_toolbar", &TObjPersistent::GetToolbar, &TObjPersistent::SetToolbar},
    {"gen_capontab", &TObjPersistent::GetCapOnTab, &TObjPersistent::SetCapOnTab},
    {"gen_statusbar", &TObjPersistent::GetStatusBar, &TObjPersistent::SetStatusBar},
    {"phn_restricted", &TObjPersistent::GetPhnRestrict, &TObjPersistent::SetPhnRestrict},
    {"im_restricted", &TObjPersistent::GetImRestrict, &TObjPersistent::SetImRestrict},
    {"phn_activatewin", &TObjPersistent::GetPhnActWin, &TObjPersistent::SetPhnActWin},
    {"phn_autoanswer", &TObjPersistent::GetAutoAns, &TObjPersistent::SetAutoAns},
    {"phn_vibrate", &TObjPersistent::GetVibPhone, &TObjPersistent::SetVibPhone},
    {"phn_OlChange", &TObjPersistent::GetOlcngPhone, &TObjPersistent::SetOlcngPhone},
    {"phn_anita", &TObjPersistent::GetAnita, &TObjPersistent::SetAnita},
    {"phn_wapause", &TObjPersistent::GetPauseWa, &TObjPersistent::SetPauseWa},
    {"snd_pc_speaker", &TObjPersistent::GetPcSpeaker, &TObjPersistent::SetPcSpeaker},
    {"snd_event_phone", &TObjPersistent::GetSnd1, &TObjPersistent::SetSnd1},
    {"snd_event_buddy", &TObjPersistent::GetSnd2, &TObjPersistent::SetSnd2},
    {"snd_event_im", &TObjPersistent::GetSnd3, &TObjPersistent::SetSnd3},
    {"not_close", &TObjPersistent::GetCloseNotice, &TObjPersistent::SetCloseNotice},
    {"not_1", &TObjPersistent::GetNotice1, &TObjPersistent::SetNotice1},
    {"not_2", &TObjPersistent::GetNotice2, &TObjPersistent::SetNotice2},
    {"not_alert", &TObjPersistent::GetAlertMess, &TObjPersistent::SetAlertMess},
};

class PreferencesTest : public ::testing::Test {
protected:
    // m_home is declared first, so it is constructed before the store that fresh creates here.
    PreferencesTest()
    {
        m_lang.SetLanguageFile(platform::programDir() + "lang_pack.sib");
        m_store = fresh();
    }

    // A new store built like the first; used after saving, it shows what was written to storage.
    std::unique_ptr<TObjPersistent> fresh()
    {
        TObjPersistent::Options options;
        options.secretStore = &m_secrets;
        auto store = std::make_unique<TObjPersistent>(options);
        store->SetAccount(kPrefAccount);
        return store;
    }

    // Opens the dialog on the store; the caller saves or closes it.
    TfrmPreferences *open(const std::vector<std::string> *devices = nullptr)
    {
        auto *dialog = new TfrmPreferences(m_lang);
        // Kept in m_slices so the view outlives this call.
        m_slices = std::make_unique<TStoreSlices>(*m_store);
        // Without a device list the ring device box stays empty and disabled.
        dialog->Start(*m_slices, devices);
        m_dialog = dialog;
        return dialog;
    }
    template <typename T>
    T *control(const char *name)
    {
        return m_dialog->findChild<T *>(QString::fromLatin1(name));
    }
    void save()
    {
        control<QPushButton>("btn_ok")->click();
        // Lets the dialog finish closing; the tests expect m_dialog to be null afterwards.
        QApplication::processEvents();
    }

    TempHome m_home;
    FakeSecretStore m_secrets;
    TLangMod m_lang;
    std::unique_ptr<TObjPersistent> m_store;
    std::unique_ptr<TStoreSlices> m_slices; // the window's view of m_store that the dialog takes
    QPointer<TfrmPreferences> m_dialog;
};

TEST_F(PreferencesTest, EveryKeyRoundTripsThroughTheStore)
{
    // Each value away from its default, then each flipped in the dialog.
    for (const bool start : {false, true}) {
        // Save password goes on first; with it off, auto login is disabled and saved as off, as
        // the next test shows.
        m_store->SetSavePass(true); // lets "Auto login" be changed
        for (const PrefKey &key : kPrefKeys)
            if (std::string_view(key.control) != "gen_savepass")
                ((*m_store).*key.set)(start);
        m_store->SetBuddyAction(2);
        // 600 seconds shows as 10 minutes.
        m_store->SetAutoAway(600);
        m_store->SetPrefCodec(2);
        open();
        EXPECT_TRUE(control<QRadioButton>("bdy_action2")->isChecked());
        EXPECT_EQ(control<QSpinBox>("auto_away_edit")->value(), 10);
        EXPECT_TRUE(control<QRadioButton>("codec_high")->isChecked());
        for (const PrefKey &key : kPrefKeys) {
            QCheckBox *box = control<QCheckBox>(key.control);
            ASSERT_NE(box, nullptr) << key.control;
            // Save password was set true above whatever start is; every other box shows start.
            const bool stored = std::string_view(key.control) == "gen_savepass" ? true : start;
            EXPECT_EQ(box->isChecked(), stored) << key.control;
            box->setChecked(!stored);
        }
        // Auto login needs the saved password, so it is flipped with "Save Password" on.
        control<QCheckBox>("gen_savepass")->setChecked(true);
        control<QRadioButton>("bdy_action1")->setChecked(true);
        // 3 minutes is saved as 180 seconds.
        control<QSpinBox>("auto_away_edit")->setValue(3);
        // Alternates the chosen button: the default button saves -1, the low one 1.
        control<QRadioButton>(start ? "codec_def" : "codec_low")->setChecked(true);
        save();
        EXPECT_TRUE(m_dialog.isNull());

        const std::unique_ptr<TObjPersistent> reread = fresh();
        for (const PrefKey &key : kPrefKeys) {
            const bool expected = std::string_view(key.control) == "gen_savepass" ? true : !start;
            EXPECT_EQ(((*reread).*key.get)(), expected) << key.control << " starting from " << start;
        }
        EXPECT_EQ(reread->GetBuddyAction(), 1);
        EXPECT_EQ(reread->GetAutoAway(), 180);
        EXPECT_EQ(reread->GetPrefCodec(), start ? -1 : 1);
        // The next round starts from a store reread from storage.
        m_store = fresh();
    }
}

TEST_F(PreferencesTest, ValuesTheControlsCannotShowExactly)
{
    // Away time in whole minutes; a codec value the buttons do not know checks none.
    m_store->SetAutoAway(150);
    // 0 matches none of the codec buttons, and saving leaves it at 0.
    m_store->SetPrefCodec(0);
    // With Save password off, a stored auto login shows unchecked and disabled and is saved as
    // off.
    m_store->SetSavePass(false);
    m_store->SetAutoLogin(true);
    m_store->SetNotice1(false);
    open();
    // 150 seconds shows as 2 whole minutes and is saved back as 120.
    EXPECT_EQ(control<QSpinBox>("auto_away_edit")->value(), 2);
    for (const char *codec : {"codec_def", "codec_low", "codec_high"})
        EXPECT_FALSE(control<QRadioButton>(codec)->isChecked()) << codec;
    QCheckBox *autoLogin = control<QCheckBox>("gen_autologin");
    EXPECT_FALSE(autoLogin->isChecked());
    EXPECT_FALSE(autoLogin->isEnabled());
    // A notice turned off in the store hides its box, and saving keeps it off; not_2, left alone,
    // reads back true.
    EXPECT_FALSE(control<QCheckBox>("not_1")->isVisibleTo(m_dialog));
    save();
    const std::unique_ptr<TObjPersistent> reread = fresh();
    EXPECT_EQ(reread->GetAutoAway(), 120);
    EXPECT_EQ(reread->GetPrefCodec(), 0);
    EXPECT_FALSE(reread->GetAutoLogin());
    EXPECT_FALSE(reread->GetNotice1());
    EXPECT_TRUE(reread->GetNotice2());
}

// The away sentence around the minutes field counts one minute as one, in both languages,
// as the field changes and as the language does.
TEST_F(PreferencesTest, TheAwaySentenceSaysMinuteForOne)
{
    // 60 seconds opens the field at 1 minute.
    m_store->SetAutoAway(60);
    open();
    auto *minutes = control<QSpinBox>("auto_away_edit");
    const auto sentence = [&] {
        return control<QLabel>("lbl_auto_away_1")->text() + " " + QString::number(minutes->value()) + " "
               + control<QLabel>("lbl_auto_away_2")->text();
    };
    EXPECT_EQ(sentence(), "Set my status to Away after 1 minute without activity");
    minutes->stepUp();
    EXPECT_EQ(sentence(), "Set my status to Away after 2 minutes without activity");
    // The labels follow a language switch while the dialog is open.
    m_lang.SetActiveLanguage(TLangMod::kSwedish);
    EXPECT_EQ(sentence(), "Sätt min status till Borta efter 2 minuter utan aktivitet");
    minutes->stepDown();
    EXPECT_EQ(sentence(), "Sätt min status till Borta efter 1 minut utan aktivitet");
    // Closed without saving.
    m_dialog->close();
}

TEST_F(PreferencesTest, RingDevices)
{
    const std::vector<std::string> devices = {"USB Headset", "Built-in Audio"};
    struct Case {
        const char *stored;
        const std::vector<std::string> *devices;
        int selected;
        const char *saved;
    };
    // Index 0 is the default entry and the devices follow it, so the second device sits at 2. A
    // stored device not in the list selects the default and is saved as DEF; with no list at all
    // nothing is selectable and the stored name is kept.
    const Case cases[] = {
        {"Built-in Audio", &devices, 2, "Built-in Audio"},
        {"Gone Device", &devices, 0, "DEF"}, // the default device, stored as such
        {"DEF", &devices, 0, "DEF"},
        {"Gone Device", nullptr, -1, "Gone Device"}, // no mixer: nothing to choose, nothing changed
    };
    for (const Case &c : cases) {
        m_store->SetDevRing(c.stored);
        open(c.devices);
        QComboBox *list = control<QComboBox>("edt_ring_device");
        EXPECT_EQ(list->currentIndex(), c.selected) << c.stored;
        // The box is usable only when a device list was passed.
        EXPECT_EQ(list->isEnabled(), c.devices != nullptr);
        if (c.devices) {
            ASSERT_EQ(list->count(), 3);
            EXPECT_EQ(list->itemText(0), m_lang.GetText(LangKey::lbl_def_source));
        } else {
            EXPECT_EQ(list->count(), 0);
            EXPECT_EQ(list->placeholderText(), m_lang.GetText(LangKey::lbl_no_ring_devices));
        }
        save();
        // Each round opens over the same m_store and rereads the saved device.
        EXPECT_EQ(fresh()->GetDevRing(), c.saved) << c.stored;
    }
}

TEST_F(PreferencesTest, CancelWritesNothingAndSaveTellsTheWindow)
{
    open();
    int saved = 0;
    m_dialog->OnSaved = [&saved] { ++saved; };
    control<QCheckBox>("gen_toolbar")->setChecked(false);
    // Cancel closes the dialog without writing or calling OnSaved, so storage keeps the toolbar
    // on.
    control<QPushButton>("btn_cancel")->click();
    QApplication::processEvents();
    EXPECT_TRUE(m_dialog.isNull());
    EXPECT_EQ(saved, 0);
    EXPECT_TRUE(fresh()->GetToolbar());

    open();
    // OnSaved fires once, after the store already holds the new value.
    m_dialog->OnSaved = [&saved, this] {
        ++saved;
        EXPECT_FALSE(m_store->GetToolbar()); // written before the window applies it
    };
    control<QCheckBox>("gen_toolbar")->setChecked(false);
    save();
    EXPECT_EQ(saved, 1);
}

} // namespace
