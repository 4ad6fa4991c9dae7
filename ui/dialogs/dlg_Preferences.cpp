// The preferences dialog; see dlg_Preferences.h.
#include "ui/dialogs/dlg_Preferences.h"

#include "core/brand/LangMod.h"
#include "platform/Shell.h"
#include "ui/widgets/KPanelMvGrad.h"
#include "ui/widgets/Wbocx.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <tuple>

namespace {

// kTabCount comes last, so it gives the number of tabs. The enum order is the tab order and the
// index into PrefFormTexts::tabs.
enum PrefTab { kGeneral, kContactList, kPhone, kSounds, kNotifications, kAudioCodec, kTabCount };

// A caption in both languages.
struct PrefText {
    const char *english;
    const char *swedish;
};

// A check box and the value it carries, in the order "Save" writes them.
struct PrefCheck {
    // The object name of the check box. Start and btn_okClick find the box by this name, and
    // kPrefLayoutOrder lists it too.
    const char *name;
    PrefTab tab;
    PrefText caption;
    PreferenceSettings::Flag flag;
    // false hides the box, but it still exists, so its value is loaded and written back.
    bool visible = true;
};

// The array order is the order in which btn_okClick writes the flags. The buddy action is written
// right after gen_autologin and the away time right after phn_activatewin.
const PrefCheck kPrefChecks[] = {
    {"gen_savepass", kGeneral, {"Save Password", "Spara lösenordet"}, PreferenceSettings::Flag::SavePass},
    {"gen_autostart",
     kGeneral,
     {"Start the program when the desktop session starts", "Starta programmet när skrivbordssessionen startar"},
     PreferenceSettings::Flag::AutoStart},
    {"gen_autologin", kGeneral, {"Auto login", "Logga in automatiskt"}, PreferenceSettings::Flag::AutoLogin},
    {"im_restricted",
     kContactList,
     {"Do not allow instant messages from outside contact list",
      "Tillåt inte snabbmeddelanden från andra än mina kontakter"},
     PreferenceSettings::Flag::ImRestrict},
    {"phn_OlChange",
     kPhone,
     {"Set status to \"On the phone\" while talking", "Ändra status till \"I telefon\" under samtal"},
     PreferenceSettings::Flag::OlcngPhone},
    {"phn_restricted",
     kContactList,
     {"Do not allow incoming calls from outside contact list", "Tillåt inte samtal från andra än mina kontakter"},
     PreferenceSettings::Flag::PhnRestrict},
    {"phn_vibrate",
     kPhone,
     {"Vibrate phone on incoming calls", "Låt telefonen vibrera vid inkommande samtal"},
     PreferenceSettings::Flag::VibPhone},
    {"phn_autoanswer",
     kPhone,
     {"Answer phonecalls automatically", "Svara automatiskt på samtal"},
     PreferenceSettings::Flag::AutoAns},
    {"phn_activatewin",
     kPhone,
     {"Activate the main window", "Visa huvudfönstret"},
     PreferenceSettings::Flag::PhnActWin},
    {"snd_event_phone",
     kSounds,
     {"Play sounds for phone related events", "Spela ljud för samtalshändelser"},
     PreferenceSettings::Flag::Snd1},
    {"snd_event_buddy",
     kSounds,
     {"Play sound for contact list events", "Spela ljud för händelser i kontaktlistan"},
     PreferenceSettings::Flag::Snd2},
    {"snd_event_im",
     kSounds,
     {"Play sound for instant messages", "Spela ljud för snabbmeddelanden"},
     PreferenceSettings::Flag::Snd3},
    {"snd_pc_speaker",
     kSounds,
     {"Play phone ring signal through PC speaker", "Spela ringsignalen i datorns högtalare"},
     PreferenceSettings::Flag::PcSpeaker},
    {"phn_anita",
     kPhone,
     {"Match incoming numbers with phonebook entries", "Jämför inkommande nummer med telefonboken"},
     PreferenceSettings::Flag::Anita},
    {"phn_wapause",
     kPhone,
     {"Automatically pause the media player", "Pausa mediaspelaren automatiskt"},
     PreferenceSettings::Flag::PauseWa},
    {"gen_toolbar", kGeneral, {"Show Main Toolbar", "Visa verktygsfältet"}, PreferenceSettings::Flag::Toolbar},
    {"gen_capontab", kGeneral, {"Show Captions on Tabs", "Visa text på flikarna"}, PreferenceSettings::Flag::CapOnTab},
    {"gen_statusbar", kGeneral, {"Show Statusbar ", "Visa statusfältet"}, PreferenceSettings::Flag::StatusBar},
    {"not_close",
     kNotifications,
     {"Display close notice", "Visa meddelande när fönstret stängs"},
     PreferenceSettings::Flag::CloseNotice},
    // Two notices the client no longer shows: their values pass through unchanged.
    {"not_1",
     kNotifications,
     {"Display \"phone status\" notice", "Visa meddelande om telefonstatus"},
     PreferenceSettings::Flag::Notice1,
     false},
    {"not_2",
     kNotifications,
     {"Display \"busy status\" notice", "Visa meddelande om upptagetstatus"},
     PreferenceSettings::Flag::Notice2,
     false},
    {"not_alert", kNotifications, {"Display alerts", "Visa aviseringar"}, PreferenceSettings::Flag::AlertMess},
};

// The order the check boxes stand in on their tabs, which differs from the writing order.
const char *const kPrefLayoutOrder[] = {
    "gen_autostart",  "gen_savepass",  "gen_autologin",   "gen_toolbar",     "gen_capontab",    "gen_statusbar",
    "phn_restricted", "im_restricted", "phn_activatewin", "phn_autoanswer",  "phn_vibrate",     "phn_OlChange",
    "phn_anita",      "phn_wapause",   "snd_pc_speaker",  "snd_event_phone", "snd_event_buddy", "snd_event_im",
    "not_close",      "not_1",         "not_2",           "not_alert"};

// Captions of the group headings, put in front of the check box they head.
struct PrefHeading {
    // The name of the check box in front of which the heading is placed, on that box's tab.
    const char *before;
    PrefText text;
};
const PrefHeading kPrefHeadings[] = {
    {"phn_restricted", {"Privacy:", "Integritet:"}},
    {"phn_activatewin", {"When someone calls me:", "När någon ringer mig:"}},
    {"phn_OlChange", {"When a phonecall is initiated:", "När ett samtal påbörjas:"}},
};

// The default member initialisers hold all the texts. kPrefFormTexts is the one instance used.
struct PrefFormTexts {
    PrefText caption{"Preferences", "Alternativ"};
    PrefText info{"Here you can customize the behaviour of the program.",
                  "Här kan du anpassa hur programmet fungerar."};
    PrefText tabs[kTabCount] = {{"General", "Allmänt"}, {"Contact list", "Kontaktlista"}, {"Phone", "Telefon"},
                                {"Sounds", "Ljud"},     {"Notifications", "Aviseringar"}, {"Audio Codec", "Ljudkodek"}};
    PrefText doubleClick{"When I double click a contact:", "När jag dubbelklickar på en kontakt:"};
    PrefText action1{"Start a text conversation", "Starta en textkonversation"};
    PrefText action2{"Make phonecall", "Ring ett samtal"};
    PrefText ringThrough{"Play incoming ring signal through:", "Spela inkommande ringsignal genom:"};
    PrefText audioProperties{"Audio Properties", "Ljudinställningar"};
    PrefText codecDefault{"Default Codec (Low Bandwidth)", "Standardkodek (låg bandbredd)"};
    PrefText codecLow{"Low Bandwidth Codec", "Kodek för låg bandbredd"};
    PrefText codecHigh{"High Bandwidth Codec", "Kodek för hög bandbredd"};
    PrefText save{"Save", "Spara"};
    PrefText cancel{"Cancel", "Avbryt"};
};
// Has static lifetime; the setters stored in m_captions keep references to its members for as long
// as the dialog lives.
const PrefFormTexts kPrefFormTexts;

// Minutes the away field offers; the store keeps seconds.
constexpr int kAwayMinMinutes = 1;
// The spin box offers 1 to 60 minutes. Start divides the stored seconds by 60, so 300 shows 5, and
// btn_okClick multiplies back, so 5 writes 300. Integer division drops the rest: 90 seconds shows
// 1 and saves as 60.
constexpr int kAwayMaxMinutes = 60;

// The values the settings store for each codec choice. They are kept on the buttons as the "codec"
// property.
constexpr int kCodecDefault = -1;
constexpr int kCodecLow = 1;
constexpr int kCodecHigh = 2;

} // namespace

// All pages are built before the first applyTexts, because it runs every stored setter and reads
// PageControl and edt_ring_device.
TfrmPreferences::TfrmPreferences(TLangMod &lang, QWidget *parent) : QDialog(parent), m_lang(lang)
{
    setObjectName(QStringLiteral("frmPreferences"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    BuildPages();
    connect(&m_lang, &TLangMod::languageChanged, this, &TfrmPreferences::applyTexts);
    applyTexts();
}

void TfrmPreferences::BuildPages()
{
    // Each caption is given, now and at every change of language, by a setter kept here.
    const auto tr = [this](auto *widget, const PrefText &text) {
        // The setter keeps the PrefText by reference, so the text must come from the static
        // tables. tr returns the widget so that creating, registering and assigning fit in one
        // expression.
        m_captions.push_back([widget, &text](bool swedish) {
            widget->setText(QString::fromUtf8(swedish ? text.swedish : text.english));
        });
        return widget;
    };
    const PrefFormTexts &texts = kPrefFormTexts;
    // The window title needs its own setter, because tr calls setText on a widget and the dialog
    // has no setText.
    m_captions.push_back([this](bool swedish) {
        const PrefText &caption = kPrefFormTexts.caption;
        setWindowTitle(QString::fromUtf8(swedish ? caption.swedish : caption.english));
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 10);
    layout->setSpacing(8);
    auto *infoBox = MakeDialogHeaderPanel(this);
    auto *header = new QVBoxLayout(infoBox);
    header->setContentsMargins(10, 10, 10, 10);
    header->addWidget(tr(new QLabel(infoBox), texts.info));
    layout->addWidget(infoBox);

    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    // Without scroll buttons every tab must fit the width, which applyTexts provides by widening
    // the window.
    PageControl->setUsesScrollButtons(false);
    QVBoxLayout *pages[kTabCount];
    // One page and one layout per PrefTab, in enum order so the tab index equals the enum value.
    // The setter captures tab by value.
    for (int tab = 0; tab < kTabCount; ++tab) {
        auto *page = new QWidget;
        pages[tab] = new QVBoxLayout(page);
        pages[tab]->setContentsMargins(12, 10, 12, 10);
        pages[tab]->setSpacing(5);
        PageControl->addTab(page, QString());
        m_captions.push_back([this, tab](bool swedish) {
            const PrefText &caption = kPrefFormTexts.tabs[tab];
            PageControl->setTabText(tab, QString::fromUtf8(swedish ? caption.swedish : caption.english));
        });
    }
    // A bold label, registered for language changes like every other caption.
    auto heading = [this, tr](const PrefText &text) {
        auto *label = tr(new QLabel(this), text);
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
        return label;
    };

    // "Contact list" begins with the double-click choice.
    pages[kContactList]->addWidget(heading(texts.doubleClick));
    bdy_action1 = tr(new QRadioButton(this), texts.action1);
    bdy_action1->setObjectName(QStringLiteral("bdy_action1"));
    bdy_action2 = tr(new QRadioButton(this), texts.action2);
    bdy_action2->setObjectName(QStringLiteral("bdy_action2"));
    pages[kContactList]->addWidget(bdy_action1);
    pages[kContactList]->addWidget(bdy_action2);
    pages[kContactList]->addSpacing(8);

    // "Sounds" begins with the ring device.
    pages[kSounds]->addWidget(tr(new QLabel(this), texts.ringThrough));
    edt_ring_device = new QComboBox(this);
    edt_ring_device->setObjectName(QStringLiteral("edt_ring_device"));
    pages[kSounds]->addWidget(edt_ring_device);
    pages[kSounds]->addSpacing(8);

    // Walks the layout order, finds the matching entry in kPrefChecks, puts any heading that
    // belongs before it, then adds the box to its tab.
    for (const char *name : kPrefLayoutOrder) {
        const auto check = std::find_if(std::begin(kPrefChecks), std::end(kPrefChecks),
                                        [name](const PrefCheck &c) { return std::string_view(c.name) == name; });
        for (const PrefHeading &head : kPrefHeadings) {
            if (std::string_view(head.before) == name) {
                // Spacing only when the page already holds something. Contact list already has the
                // radio pair, so "Privacy:" gets 8 px above it. "When someone calls me:" is the
                // first item on Phone, so it gets none.
                if (pages[check->tab]->count() > 0)
                    pages[check->tab]->addSpacing(8);
                pages[check->tab]->addWidget(heading(head.text));
            }
        }
        auto *box = tr(new QCheckBox(this), check->caption);
        box->setObjectName(QString::fromLatin1(check->name));
        // Hidden boxes are still created, so Start and btn_okClick can carry their values through.
        box->setVisible(check->visible);
        pages[check->tab]->addWidget(box);
    }

    // The away time follows the general check boxes.
    auto *away = new QHBoxLayout;
    away->setSpacing(4);
    lbl_auto_away_1 = new QLabel(this);
    lbl_auto_away_1->setObjectName(QStringLiteral("lbl_auto_away_1"));
    auto_away_edit = new QSpinBox(this);
    auto_away_edit->setObjectName(QStringLiteral("auto_away_edit"));
    auto_away_edit->setRange(kAwayMinMinutes, kAwayMaxMinutes);
    // Changed through the arrows only, so it never holds a value out of range.
    if (auto *field = auto_away_edit->findChild<QLineEdit *>())
        field->setReadOnly(true);
    lbl_auto_away_2 = new QLabel(this);
    lbl_auto_away_2->setObjectName(QStringLiteral("lbl_auto_away_2"));
    // "1 minute" and "2 minutes" differ in both languages.
    connect(auto_away_edit, &QSpinBox::valueChanged, this, &TfrmPreferences::PlaceAwayLabels);
    away->addWidget(lbl_auto_away_1);
    away->addWidget(auto_away_edit);
    away->addWidget(lbl_auto_away_2);
    away->addStretch(1);
    pages[kGeneral]->addSpacing(8);
    pages[kGeneral]->addLayout(away);

    btn_aud_prop = tr(new QPushButton(this), texts.audioProperties);
    btn_aud_prop->setObjectName(QStringLiteral("btn_aud_prop"));
    // The button is enabled only when the platform reports that sound settings are installed.
    btn_aud_prop->setEnabled(platform::soundSettingsInstalled());
    pages[kSounds]->addSpacing(8);
    pages[kSounds]->addWidget(btn_aud_prop, 0, Qt::AlignLeft);
    connect(btn_aud_prop, &QPushButton::clicked, this, &TfrmPreferences::btn_aud_propClick);

    // Groups the codec radios apart from the double-click pair; all of them share this dialog as
    // parent.
    m_codecs = new QButtonGroup(this);
    const std::tuple<QRadioButton **, const char *, const PrefText *, int> codecs[] = {
        {&codec_def, "codec_def", &texts.codecDefault, kCodecDefault},
        {&codec_low, "codec_low", &texts.codecLow, kCodecLow},
        {&codec_high, "codec_high", &texts.codecHigh, kCodecHigh}};
    for (const auto &[button, name, caption, value] : codecs) {
        *button = tr(new QRadioButton(this), *caption);
        (*button)->setObjectName(QString::fromLatin1(name));
        // Kept as a property: a button group takes an id of -1 as "pick one for me".
        (*button)->setProperty("codec", value);
        m_codecs->addButton(*button);
        pages[kAudioCodec]->addWidget(*button);
    }
    // A final stretch keeps each page's items at the top.
    for (QVBoxLayout *page : pages)
        page->addStretch(1);

    auto *pageRow = new QHBoxLayout;
    pageRow->setContentsMargins(10, 0, 10, 0);
    pageRow->addWidget(PageControl);
    layout->addLayout(pageRow, 1);
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(10, 0, 10, 0);
    btn_ok = tr(new QPushButton(this), texts.save);
    btn_ok->setObjectName(QStringLiteral("btn_ok"));
    btn_cancel = tr(new QPushButton(this), texts.cancel);
    btn_cancel->setObjectName(QStringLiteral("btn_cancel"));
    buttons->addStretch(1);
    buttons->addWidget(btn_ok);
    buttons->addWidget(btn_cancel);
    layout->addLayout(buttons);
    connect(btn_ok, &QPushButton::clicked, this, &TfrmPreferences::btn_okClick);
    connect(btn_cancel, &QPushButton::clicked, this, &QDialog::close);
}

void TfrmPreferences::applyTexts()
{
    // Any language other than Swedish gets the English captions.
    const bool swedish = m_lang.ActiveLanguage() == TLangMod::kSwedish;
    for (const std::function<void(bool)> &caption : m_captions)
        caption(swedish);
    // The away sentence comes from the language module, so it is rebuilt here too.
    PlaceAwayLabels();
    // The default device is a language text too; its stored value stays "DEF".
    const int defaultDevice = edt_ring_device->findData(QString::fromLatin1(kDefaultDevice));
    if (defaultDevice >= 0)
        edt_ring_device->setItemText(defaultDevice, m_lang.GetText(LangKey::lbl_def_source));
    // The placeholder shows while no item is selected, which is the case when Start got no device
    // list.
    edt_ring_device->setPlaceholderText(m_lang.GetText(LangKey::lbl_no_ring_devices));
    // Wider than its usual size only when the tab captions need it (larger fonts, longer
    // translations): every tab stays in sight.
    const int tabsWidth = PageControl->tabBar()->sizeHint().width() + 2 * 10 + 12;
    setFixedSize(std::max(469, tabsWidth), 388);
}

// Splits the translated sentence around the token, case-insensitive, and puts the two trimmed
// parts on either side of the spin box. For example, "Away after [CONTROL] minutes" gives "Away
// after" and "minutes".
void TfrmPreferences::PlaceAwayLabels()
{
    // The translated sentence holds the minutes field where "[CONTROL]" stands.
    const QString text =
        m_lang.GetText(auto_away_edit->value() == 1 ? LangKey::lbl_pref_away_single : LangKey::lbl_pref_away);
    const QString token = QStringLiteral("[CONTROL]");
    const int at = text.indexOf(token, 0, Qt::CaseInsensitive);
    if (at < 0) {
        lbl_auto_away_1->setText(text);
        return;
    }
    lbl_auto_away_1->setText(text.left(at).trimmed());
    lbl_auto_away_2->setText(text.mid(at + token.size()).trimmed());
}

// Load order: buddy action, the flags, away time and codec, then the auto-login rule, which
// overrides the loaded flag, then the devices.
void TfrmPreferences::Start(PreferenceSettings &settings, const std::vector<std::string> *ringDevices)
{
    m_settings = &settings;
    PageControl->setCurrentIndex(kGeneral);
    (settings.GetBuddyAction() == 1 ? bdy_action1 : bdy_action2)->setChecked(true);
    // Each name in kPrefChecks got a box in BuildPages, so findChild finds one for every entry.
    for (const PrefCheck &check : kPrefChecks)
        findChild<QCheckBox *>(QString::fromLatin1(check.name))->setChecked(settings.GetFlag(check.flag));
    auto_away_edit->setValue(settings.GetAutoAway() / 60);
    // A stored codec that matches no button leaves all three unchecked, and btn_okClick then
    // writes 0.
    for (QAbstractButton *codec : m_codecs->buttons())
        if (codec->property("codec").toInt() == settings.GetPrefCodec())
            codec->setChecked(true);

    // Auto login needs a saved password.
    auto *autoLogin = findChild<QCheckBox *>(QStringLiteral("gen_autologin"));
    // Reads the stored flag, not the box, so it applies to the state the dialog opens with.
    if (!settings.GetFlag(PreferenceSettings::Flag::SavePass)) {
        autoLogin->setChecked(false);
        autoLogin->setEnabled(false);
    }

    // A null list means no devices: the combo stays empty and disabled, and btn_okClick leaves
    // DevRing unchanged.
    m_devicesOffered = ringDevices != nullptr;
    edt_ring_device->clear();
    if (ringDevices) {
        // The default entry comes first, then each device with its own name as data. A stored
        // device that is not in the list selects the default.
        edt_ring_device->addItem(m_lang.GetText(LangKey::lbl_def_source), QString::fromLatin1(kDefaultDevice));
        for (const std::string &name : *ringDevices)
            edt_ring_device->addItem(QString::fromLatin1(name), QString::fromLatin1(name));
        const int stored = edt_ring_device->findData(QString::fromLatin1(settings.GetDevRing()));
        edt_ring_device->setCurrentIndex(stored < 0 ? 0 : stored);
    } else {
        // Index -1 shows the placeholder that applyTexts set.
        edt_ring_device->setCurrentIndex(-1);
    }
    edt_ring_device->setEnabled(m_devicesOffered);
    show();
}

void TfrmPreferences::btn_okClick()
{
    // m_settings is null until Start has run.
    if (!m_settings)
        return;
    PreferenceSettings &settings = *m_settings;
    auto checked = [this](const char *name) { return findChild<QCheckBox *>(QString::fromLatin1(name))->isChecked(); };
    // The store's order matters once: SAVEPASS first, since false also forgets the password.
    for (const PrefCheck &check : kPrefChecks) {
        settings.SetFlag(check.flag, checked(check.name));
        if (std::string_view(check.name) == "gen_autologin")
            settings.SetBuddyAction(bdy_action1->isChecked() ? 1 : 2);
        if (std::string_view(check.name) == "phn_activatewin")
            settings.SetAutoAway(auto_away_edit->value() * 60);
    }
    const QAbstractButton *codec = m_codecs->checkedButton();
    // With no codec checked, 0 is written, which is none of the three codec values.
    settings.SetPrefCodec(codec ? codec->property("codec").toInt() : 0);
    // The device is written only when a list was offered and an entry is selected; its data, not
    // its shown text, is stored, so the default stays "DEF".
    if (m_devicesOffered && edt_ring_device->currentIndex() >= 0)
        settings.SetDevRing(edt_ring_device->currentData().toString().toLatin1().toStdString());
    // OnSaved runs after every write and before close deletes the dialog.
    if (OnSaved)
        OnSaved();
    close();
}

// Opens the platform's sound settings; the button is enabled only when they are installed.
void TfrmPreferences::btn_aud_propClick() { platform::openSoundSettings(); }
