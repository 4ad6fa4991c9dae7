// The main window's side of the "My Phonebook" page; see MainPhonebook.h.
#include "ui/main/MainPhonebook.h"

#include "contacts/phonebook/ObjPhonebook.h"
#include "contacts/phonebook/ObjvCard.h"
#include "core/brand/LangKeys.h"
#include "core/brand/LangMod.h"
#include "core/net/ObjComm.h"
#include "core/protocol/ObjEvent.h"
#include "core/protocol/ObjTransExec.h"
#include "platform/Registry.h"
#include "ui/dialogs/dlg_AddWContact.h"
#include "ui/dialogs/dlg_ImportContacts.h"
#include "ui/dialogs/dlg_VCard.h"
#include "ui/dialogs/dlg_syncStatus.h"
#include "ui/main/ClientSession.h"
#include "ui/main/DialogRegistry.h"
#include "ui/main/MainTexts.h"
#include "ui/pages/PhonePage.h"
#include "ui/pages/PhonebookPage.h"
#include "ui/widgets/ModalLoop.h"
#include "ui/widgets/PromptService.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QMenu>
#include <QTreeView>

#include <utility>

TMainPhonebook::TMainPhonebook(Parts parts) : m_parts(std::move(parts))
{
    const auto item = [this](const char *name) {
        return m_parts.window.findChild<QAction *>(QString::fromLatin1(name));
    };
    if (QAction *action = item("mnu_pb_add"))
        connect(action, &QAction::triggered, this, [this] { ShowEntry(nullptr, -1); });
    if (QAction *action = item("mnu_import_contacts"))
        connect(action, &QAction::triggered, this, [this] { ImportContacts(); });
    if (QAction *action = item("mnu_sync_pb"))
        connect(action, &QAction::triggered, this, [this] { SyncPhonebook(); });
    if (QAction *action = item("AddphonebookentryfromVCard1"))
        connect(action, &QAction::triggered, this, [this] { AddEntryFromVCard(); });
}

TMainPhonebook::~TMainPhonebook() = default;

QString TMainPhonebook::Text(std::string_view key) const { return m_parts.lang.GetText(key); }

void TMainPhonebook::Start()
{
    TClientSession *session = m_parts.session();
    if (!session)
        return;
    // A stored number matches a caller's or a dialled one once the dialling rules made
    // them alike (a leading 0 becoming the country code): the rules of the moment apply.
    session->StartPhonebook(
        [&phone = m_parts.phone](std::string_view number) { return phone.ApplyDialPrefixes(std::string(number)); });
    m_phonebook = session->Phonebook();
    m_parts.page().Bind(m_phonebook, session->PhonebookContacts(), m_parts.comm.get());
}

void TMainPhonebook::Free()
{
    // The editors, the import, the synchronisation and the number chooser use the
    // phonebook or the hub's queue; they normally close on event 60, but none may outlive
    // what they use. One whose file dialog is open goes once that dialog's loop has
    // returned, closed and no longer listening meanwhile.
    for (QDialog *dialog : m_parts.window.findChildren<QDialog *>(Qt::FindDirectChildrenOnly))
        if (qobject_cast<TAddWContact *>(dialog) || qobject_cast<TfrmSyncStatus *>(dialog)
            || qobject_cast<TfrmVCard *>(dialog))
            DisposeWindow(dialog);
    // The import wizard is a window of its own, found by the registry.
    DisposeWindow(m_parts.dialogs.Find(TfrmImportContacts::kDialogKind));
    if (TPhonebookPage *page = m_parts.pageIfMade())
        page->Bind(nullptr, nullptr, nullptr);
    m_phonebook = nullptr;
    if (TClientSession *session = m_parts.session())
        session->FreePhonebook();
}

void TMainPhonebook::ShowEntry(const WCntRec *entry, int32_t entryId)
{
    if (!m_phonebook)
        return;
    if (entry && entryId == -1)
        entryId = entry->ID;
    // One editor per entry, and one for a new entry (registered without id).
    if (m_parts.dialogs.BringToFront(TAddWContact::kDialogKind, entryId))
        return;
    if (!entry && entryId >= 0 && !m_phonebook->FindEntry(entryId))
        return;
    TObjComm &comm = *m_parts.comm;
    auto *editor = new TAddWContact(m_parts.lang, m_parts.prompt, comm.EventQue(), comm, *m_phonebook,
                                    *m_parts.session()->PhonebookContacts(), &m_parts.window);
    m_parts.dialogs.RegisterDialogId(editor, TAddWContact::kDialogKind, entryId);
    if (entry)
        editor->StartView(*entry, entryId);
    else if (entryId >= 0)
        editor->StartEdit(entryId);
    else
        editor->StartNew();
}

void TMainPhonebook::ImportContacts()
{
    if (!m_phonebook || m_parts.dialogs.BringToFront(TfrmImportContacts::kDialogKind))
        return;
    if (!m_registry)
        m_registry = std::make_unique<platform::Registry>();
    if (!m_importSources)
        m_importSources = std::make_unique<RegistryImportSources>(*m_registry);
    // A window of its own, without an owner: its own task-bar entry, neither kept above
    // the main window nor minimised with it.
    TObjComm &comm = *m_parts.comm;
    auto *wizard = new TfrmImportContacts(m_parts.lang, m_parts.prompt, comm.EventQue(), comm, comm.TransExec(),
                                          *m_phonebook, *m_importSources, nullptr);
    m_parts.dialogs.RegisterDialog(wizard, TfrmImportContacts::kDialogKind);
    wizard->Start();
}

void TMainPhonebook::SyncPhonebook()
{
    if (!m_phonebook || m_parts.dialogs.BringToFront(TfrmSyncStatus::kDialogKind))
        return;
    TObjComm &comm = *m_parts.comm;
    auto *sync = new TfrmSyncStatus(m_parts.lang, m_parts.prompt, comm.EventQue(), comm.TransExec(), m_parts.scheduler,
                                    &m_parts.window);
    m_parts.dialogs.RegisterDialog(sync, TfrmSyncStatus::kDialogKind);
    sync->Start();
}

void TMainPhonebook::OpenVCardFile(const std::string &path)
{
    if (!m_parts.comm || !m_parts.loggedIn())
        return;
    TObjvCard card(m_parts.lang);
    std::string error;
    if (!card.LoadFromFile(path, &error)) {
        // The file came from outside (a hand-over): say so without holding anything up.
        m_parts.prompt.show(&m_parts.window, PromptService::Kind::Warning, m_parts.appName(),
                            ReplacePlaceholder(Text(LangKey::info_vcard_failed), QStringLiteral("[TEXT]"),
                                               QString::fromLocal8Bit(error)),
                            PromptService::Buttons::Ok);
        return;
    }
    auto *chooser = new TfrmVCard(m_parts.lang, m_parts.comm->EventQue(), &m_parts.window);
    chooser->Start(card);
}

void TMainPhonebook::AddEntryFromVCard()
{
    if (!m_phonebook)
        return;
    const QString file = m_parts.prompt.openFileName(
        &m_parts.window, MainFormText("AddphonebookentryfromVCard1", m_parts.lang.ActiveLanguage()), QString(),
        QStringLiteral("VCard (*.vcf)"));
    // The dialog ran the event loop: the session may have ended while the user chose.
    TClientSession *session = m_parts.session();
    if (file.isEmpty() || !m_phonebook || !session || !m_parts.comm)
        return;
    TObjvCard card(m_parts.lang);
    std::string error;
    if (!card.LoadFromFile(file.toLocal8Bit().toStdString(), &error)) {
        m_parts.prompt.information(&m_parts.window, m_parts.appName(),
                                   ReplacePlaceholder(Text(LangKey::info_vcard_failed), QStringLiteral("[TEXT]"),
                                                      QString::fromLocal8Bit(error)));
        return;
    }
    TObjComm &comm = *m_parts.comm;
    auto *editor = new TAddWContact(m_parts.lang, m_parts.prompt, comm.EventQue(), comm, *m_phonebook,
                                    *session->PhonebookContacts(), &m_parts.window);
    editor->StartFromVCard(card);
}
