// The main window's captions; see MainTexts.h.
#include "ui/main/MainTexts.h"

#include "core/brand/LangMod.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QMenu>

namespace {

// Each entry pairs an object name with its English and Swedish caption. The names should stay
// unique: MainFormText takes the first entry with a name, while the hash in ApplyFormTexts keeps
// the last one inserted.
const TFormText kTexts[] = {
    // Start menu.
    {"mnu_start", "&Start", "&Start"},
    {"mnu_status", "Online Status", "Onlinestatus"},
    {"mnu_zelvotoday", "Zelvo Today", "Zelvo idag"},
    {"mnu_prepaid", "My prepaid account", "Mitt kontantkonto"},
    {"mnu_refreshAccount", "Refresh Account", "Uppdatera kontot"},
    {"mnu_profile", "My Profile", "Min profil"},
    {"mnu_vminbox", "Voice Mail Inbox", "Röstbrevlåda"},
    {"mnu_settings", "Settings", "Inställningar"},
    {"mnu_preferences", "Preferences", "Alternativ"},
    {"mnu_origin", "Choose default prefix...", "Välj standardprefix..."},
    {"mnu_voicemail", "Voice Mail Settings", "Inställningar för röstbrevlåda"},
    {"mnu_editprofile", "Edit profile", "Redigera profil"},
    {"mnu_cpass", "Change password", "Byt lösenord"},
    {"mnu_aud_opt", "Audio Properties...", "Ljudinställningar..."},
    {"mnu_language", "Language", "Språk"},
    {"mnu_lang1", "English", "English"},
    {"mnu_lang2", "Svenska", "Svenska"},
    {"mnu_updates", "Check for updates...", "Sök efter uppdateringar..."},
    {"mnu_closemenu", "Close", "Stäng"},
    {"mnu_close", "Close", "Stäng"},
    {"mnu_switchuser", "Switch user", "Byt användare"},
    {"mnu_quit", "Quit the program", "Avsluta programmet"},
    {"LoadSkin1", "LoadSkin", "Läs in skal"},
    // Contacts menu.
    {"mnu_contacts", "&Contacts", "&Kontakter"},
    {"mnu_adduser", "Add user...", "Lägg till användare..."},
    {"mnu_find", "Find users...", "Sök användare..."},
    {"mnu_blocked", "Blocked users", "Blockerade användare"},
    {"mnu_pending", "Pending users", "Väntande användare"},
    {"mnu_im", "Send Instant Message to...", "Skicka snabbmeddelande till..."},
    {"mnu_pb_add", "Add phonebook entry...", "Lägg till i telefonboken..."},
    {"AddphonebookentryfromVCard1", "Add phonebook entry from VCard", "Lägg till i telefonboken från vCard"},
    {"mnu_clr_unames", "Color usernames", "Färglägg användarnamn"},
    {"mnu_largeBuddyIcons", "Show large status icons", "Visa stora statusikoner"},
    // Phone menu.
    {"mnu_phone", "&Phone", "&Telefon"},
    {"mnu_call", "Make Phone Call to...", "Ring till..."},
    {"mnu_sms", "Send SMS", "Skicka SMS"},
    {"mnu_cforward", "Call Forwarding...", "Vidarekoppling..."},
    {"mnu_phonelog", "Phone log", "Samtalslogg"},
    {"mnu_clearhist", "Clear Dialed Number History", "Rensa listan över slagna nummer"},
    {"mnu_mute", "Mute Microphone", "Stäng av mikrofonen"},
    {"mnu_silent", "Silent", "Tyst"},
    {"mnu_phncall", "Call...", "Ring..."},
    {"mnu_phnhangup", "Hangup", "Lägg på"},
    {"mnu_phnignore", "Ignore...", "Ignorera..."},
    {"mnu_usbphone", "Detect USB Devices...", "Sök efter USB-enheter..."},
    // Tools menu.
    {"mnu_tools", "T&ools", "&Verktyg"},
    {"mnu_dialpad", "Dialpad", "Knappsats"},
    {"mnu_FileTransfers", "File Transfers", "Filöverföringar"},
    {"mnu_view", "View", "Visa"},
    {"mnu_toolbar", "Show Main Toolbar", "Visa verktygsfältet"},
    {"mnu_tabtext", "Show Captions on Tabs", "Visa text på flikarna"},
    {"mnu_statusbar", "Show Statusbar", "Visa statusfältet"},
    {"mnu_sync_pb", "Synchronize phonebook", "Synkronisera telefonboken"},
    {"mnu_import_contacts", "Import Contacts", "Importera kontakter"},
    {"mnu_dev_play", "Playback device", "Uppspelningsenhet"},
    {"mnu_dev_rec", "Recording device", "Inspelningsenhet"},
    // Help menu.
    {"mnu_helpmenu", "&Help", "&Hjälp"},
    {"mnu_help", "Help Contents", "Hjälp"},
    {"mnu_homepage", "Visit Website", "Besök webbplatsen"},
    {"mnu_help_forums", "Forums", "Forum"},
    {"mnu_support", "Customer support", "Kundtjänst"},
    {"mnu_about", "About", "Om"},
    // Main tool bar.
    {"tb_find", "Find users", "Sök användare"},
    {"tb_adduser", "Add contact...", "Lägg till kontakt..."},
    {"tb_phonelog", "Phone log", "Samtalslogg"},
    {"tb_dialpad", "Dialpad", "Knappsats"},
    // Tray menu; the items that copy a main-menu caption are filled from it.
    {"tray_pop_open", "Activate", "Visa fönstret"},
    {"tray_pop_leave", "Quit", "Avsluta"},
    // Pages and bars.
    {"btn_answer_phone", "Answer/Call", "Svara/Ring"},
    {"btn_hangup_phone", "Hang up/Deny", "Lägg på/Avvisa"},
    {"btn_send_sms", "Send SMS", "Skicka SMS"},
    {"btn_dp_clear", "Clear", "Radera"},
    {"lbl_pb_qf", "Quick find:", "Snabbsök:"},
    {"btn_pb_add", "Add Phonebook entry...", "Ny post i telefonboken..."},
    {"btn_pb_print", "Show printable version", "Visa utskriftsversion"},
    {"btn_rssAdd", "Add News Feed", "Lägg till nyhetsflöde"},
    {"btn_rssRefresh", "Refresh Channel", "Uppdatera kanal"},
    {"btn_rssRemove", "Remove Channel", "Ta bort kanal"},
    {"StatusPan_1", "UDP", "UDP"},
    // Captions copied to other controls, and the window's own fixed messages.
    {"pop_profile", "View Profile", "Visa profil"},
    // The contact pop-up.
    {"pop_SendMess", "Send Message", "Skicka meddelande"},
    {"pop_phone", "Phone", "Ring"},
    {"pop_file", "Send file or photo", "Skicka fil eller foto"},
    {"pop_chatHistory", "View chat history...", "Visa chatthistorik..."},
    {"pop_unblock", "Unblock", "Häv blockering"},
    {"pop_block", "Block", "Blockera"},
    {"pop_rename", "Rename...", "Byt namn..."},
    {"pop_remove", "Remove", "Ta bort"},
    {"msg_no_update_program", "The software update program could not be located.",
     "Uppdateringsprogrammet kunde inte hittas."},
    {"msg_update_available",
     "A new version of Zelvo is available.\nDo you want to run the Update Wizard now in order to update Zelvo?",
     "Det finns en ny version av Zelvo.\nVill du köra uppdateringsguiden nu och uppdatera Zelvo?"}, // The user menu of the search dialog.
    {"usr_SendMess", "Send instant message...", "Skicka snabbmeddelande..."},
    {"usr_PhoneCall", "Call...", "Ring..."},
    {"usr_profile", "View Profile", "Visa profil"},
    {"usr_addbuddy", "Add to contact list", "Lägg till i kontaktlistan"},
    {"usr_unblock", "Unblock", "Häv blockering"},
    {"usr_block", "Block", "Blockera"},
};

} // namespace

// The span views the static table, so it stays valid for the whole run. It has one element per
// entry, in the table's order.
std::span<const TFormText> MainFormTexts() { return kTexts; }

// A linear search of the table by name. Any language other than TLangMod::kSwedish gets the
// English caption. For example, ("mnu_dialpad", TLangMod::kSwedish) gives "Knappsats", and
// ("mnu_dialpad", any other value) gives "Dialpad".
QString MainFormText(std::string_view name, int language)
{
    for (const TFormText &text : kTexts)
        if (name == text.name)
            return QString::fromUtf8(language == TLangMod::kSwedish ? text.swedish : text.english);
    // A name that is not in the table gives a null QString rather than an error. Callers must cope
    // with getting no caption.
    return QString();
}

// The captions go onto the matching descendants of root, in the chosen language.
void ApplyFormTexts(QObject *root, int language)
{
    // One walk over the window's objects, each name looked up among the captions: a
    // search of the whole tree for each caption costs about a millisecond a call.
    static const QHash<QString, const TFormText *> byName = [] {
        // This runs once, on the first call, because the hash is a function-local static. C++
        // makes that first initialization happen only once even if two threads arrive together.
        // Later calls reuse the hash, so entries added to kTexts while the program runs would not
        // be seen.
        QHash<QString, const TFormText *> names;
        // The keys are built with fromLatin1. A name with non-ASCII characters would only match an
        // objectName built the same way.
        for (const TFormText &entry : kTexts)
            names.insert(QString::fromLatin1(entry.name), &entry);
        // The hash holds pointers into kTexts. This works because the table has static storage and
        // outlives the hash.
        return names;
    }();
    // findChildren searches recursively, so nested menus, actions and page controls are all
    // reached. Root itself is not in the list, so a caption entry for root's own name would never
    // be applied.
    for (QObject *object : root->findChildren<QObject *>()) {
        // One hash lookup per object replaces one tree search per caption. Objects whose names are
        // not in the table, including unnamed ones, fall through to the continue.
        const auto found = byName.constFind(object->objectName());
        if (found == byName.cend())
            continue;
        // The hash maps to a pointer, so the entry is reached through two dereferences: one for
        // the iterator and one for the pointer.
        const TFormText &entry = **found;
        // The language is chosen the same way as in MainFormText, so both always agree on a
        // caption.
        const QString text = QString::fromUtf8(language == TLangMod::kSwedish ? entry.swedish : entry.english);
        // The caption goes through the setter for the object's type: menu title, action text,
        // button text, label text or group-box title. Types are tried in this order, and the first
        // match wins. A named object of any other type is matched but left unchanged.
        if (auto *menu = qobject_cast<QMenu *>(object))
            menu->setTitle(text);
        else if (auto *action = qobject_cast<QAction *>(object))
            action->setText(text);
        else if (auto *button = qobject_cast<QAbstractButton *>(object))
            button->setText(text);
        else if (auto *label = qobject_cast<QLabel *>(object))
            label->setText(text);
        else if (auto *box = qobject_cast<QGroupBox *>(object))
            box->setTitle(text);
    }
}
