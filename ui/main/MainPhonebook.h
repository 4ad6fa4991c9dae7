#pragma once
// TMainPhonebook: the main window's side of the "My Phonebook" page (ui/pages/
// PhonebookPage.h). It binds the session's phonebook to the page while a session runs and
// opens what the page, the menus and a handed-over file ask for: the entry editor (one per
// entry), the import wizard, the synchronisation dialog, the vCard number chooser and a
// new entry from a vCard.
//
// Needs: everything in Parts outlives it; the hub and the session come and go. Main
// thread only.

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class ImportSources;
class PromptService;
class Scheduler;
class QWidget;
class TClientSession;
class TDialogRegistry;
class TLangMod;
class TObjComm;
class TObjPhonebook;
class TPhonebookPage;
class TPhonePage;
struct WCntRec;
namespace platform {
class Registry;
} // namespace platform

class TMainPhonebook final : public QObject {
public:
    struct Parts {
        // The window: the dialogs' parent and its menu items (found by name).
        QWidget &window;
        TLangMod &lang;
        PromptService &prompt;
        // The synchronisation dialog's time-out.
        Scheduler &scheduler;
        const std::unique_ptr<TObjComm> &comm;
        TDialogRegistry &dialogs;
        // The dialling rules a stored number is matched under.
        TPhonePage &phone;
        // The page, made on its first use; null while it was not.
        std::function<TPhonebookPage &()> page;
        std::function<TPhonebookPage *()> pageIfMade;
        // The signed-in period; null outside one. Whether the online view is up.
        std::function<TClientSession *()> session;
        std::function<bool()> loggedIn;
        // The program's name (the boxes' title).
        std::function<QString()> appName;
    };

    explicit TMainPhonebook(Parts parts);
    ~TMainPhonebook() override;

    // The session's phonebook is made (it asks for its entries) and shown on the page.
    void Start();
    // Closes what uses the phonebook, then frees it.
    void Free();
    // Null outside Start .. Free.
    TObjPhonebook *Phonebook() { return m_phonebook; }

    // Brings the open editor of the entry to the front or opens one: a view of the record
    // when one is given (id -1 then means the record's ID), else an editor of the entry id,
    // else (id -1) a new entry.
    void ShowEntry(const WCntRec *entry, int32_t entryId);
    // A vCard file handed to the client: its numbers in the number chooser, or a box
    // saying why the file could not be read. Needs a session.
    void OpenVCardFile(const std::string &path);

private:
    void ImportContacts();
    void SyncPhonebook();
    void AddEntryFromVCard();
    QString Text(std::string_view key) const;

    Parts m_parts;
    TObjPhonebook *m_phonebook = nullptr; // the session's
    std::unique_ptr<platform::Registry> m_registry;
    std::unique_ptr<ImportSources> m_importSources;
};
