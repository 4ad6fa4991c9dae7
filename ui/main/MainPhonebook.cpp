// The main window's side of the "My Phonebook" page (ui/pages/PhonebookPage.h): it binds
// the session's phonebook to the page and opens what the page and the menus ask for (the
// entry editor, the import wizard, the vCard chooser, the dial box).
#include "ui/main/Main.h"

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
#include "ui/main/ClientSession.h"
#include "ui/pages/PhonebookPage.h"
#include "ui/widgets/PromptService.h"

#include "contacts/list/ObjContactList.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QMenu>
#include <QTreeView>

void TMainForm::SetUpPhonebookPage()
{
    if (auto *action = child<QAction>("mnu_pb_add"))
        connect(action, &QAction::triggered, this, [this] { NewPhonebookEntry(); });
    if (auto *action = child<QAction>("mnu_import_contacts"))
        connect(action, &QAction::triggered, this, [this] { ImportContacts(); });
    if (auto *action = child<QAction>("AddphonebookentryfromVCard1"))
        connect(action, &QAction::triggered, this, [this] { AddPhonebookEntryFromVCard(); });
}

void TMainForm::StartPhonebook()
{
    // A stored number matches a caller's or a dialled one once the dialling rules made
    // them alike (a leading 0 becoming the country code): the rules of the moment apply.
    m_session->StartPhonebook(
        [this](std::string_view number) { return m_phonePage->ApplyDialPrefixes(std::string(number)); });
    m_phonebook = m_session->Phonebook();
    PhonebookPage().Bind(m_phonebook, m_session->PhonebookContacts(), m_comm.get());
}

void TMainForm::FreePhonebook()
{
    // The editors, the import and the number chooser use the phonebook and the hub's
    // queue; they normally close on event 60, but none may outlive what they use.
    for (QDialog *dialog : findChildren<QDialog *>(Qt::FindDirectChildrenOnly))
        if (qobject_cast<TAddWContact *>(dialog) || qobject_cast<TfrmImportContacts *>(dialog)
            || qobject_cast<TfrmVCard *>(dialog))
            delete dialog;
    if (m_phonebookPage)
        m_phonebookPage->Bind(nullptr, nullptr, nullptr);
    m_phonebook = nullptr;
    if (m_session)
        m_session->FreePhonebook();
}

void TMainForm::NewPhonebookEntry() { ShowPhonebookEntry(nullptr, -1); }

void TMainForm::ShowPhonebookEntry(const WCntRec *entry, int32_t entryId)
{
    if (!m_phonebook)
        return;
    if (entry && entryId == -1)
        entryId = entry->ID;
    // One editor per entry, and one for a new entry (registered without id).
    if (m_dialogRegistry.BringToFront(TAddWContact::kDialogKind, entryId))
        return;
    if (!entry && entryId >= 0 && !m_phonebook->FindEntry(entryId))
        return;
    auto *editor = new TAddWContact(m_lang, *m_prompt, m_comm->EventQue(), *m_comm, *m_phonebook,
                                    *m_session->PhonebookContacts(), this);
    m_dialogRegistry.RegisterDialogId(editor, TAddWContact::kDialogKind, entryId);
    if (entry)
        editor->StartView(*entry, entryId);
    else if (entryId >= 0)
        editor->StartEdit(entryId);
    else
        editor->StartNew();
}

void TMainForm::ImportContacts()
{
    if (!m_phonebook || m_dialogRegistry.BringToFront(TfrmImportContacts::kDialogKind))
        return;
    if (!m_registry)
        m_registry = std::make_unique<platform::Registry>();
    if (!m_importSources)
        m_importSources = std::make_unique<RegistryImportSources>(*m_registry);
    auto *wizard = new TfrmImportContacts(m_lang, *m_prompt, m_comm->EventQue(), *m_comm, m_comm->TransExec(),
                                          *m_phonebook, *m_importSources, this);
    m_dialogRegistry.RegisterDialog(wizard, TfrmImportContacts::kDialogKind);
    wizard->Start();
}

void TMainForm::OpenVCardFile(const std::string &path)
{
    if (!m_comm || !m_loggedIn)
        return;
    TObjvCard card(m_lang);
    std::string error;
    if (!card.LoadFromFile(path, &error)) {
        // The file came from outside (a hand-over): say so without holding anything up.
        m_prompt->show(this, PromptService::Kind::Warning, m_appName,
                       ReplacePlaceholder(Text(LangKey::info_vcard_failed), QStringLiteral("[TEXT]"),
                                          QString::fromLocal8Bit(error)),
                       PromptService::Buttons::Ok);
        return;
    }
    auto *chooser = new TfrmVCard(m_lang, m_comm->EventQue(), this);
    chooser->Start(card);
}

void TMainForm::AddPhonebookEntryFromVCard()
{
    if (!m_phonebook)
        return;
    const QString file = m_prompt->openFileName(this, FormText("AddphonebookentryfromVCard1"), QString(),
                                                QStringLiteral("VCard (*.vcf)"));
    // The dialog ran the event loop: the session may have ended while the user chose.
    if (file.isEmpty() || !m_phonebook || !m_session || !m_comm)
        return;
    TObjvCard card(m_lang);
    std::string error;
    if (!card.LoadFromFile(file.toLocal8Bit().toStdString(), &error)) {
        m_prompt->information(this, m_appName,
                              ReplacePlaceholder(Text(LangKey::info_vcard_failed), QStringLiteral("[TEXT]"),
                                                 QString::fromLocal8Bit(error)));
        return;
    }
    auto *editor = new TAddWContact(m_lang, *m_prompt, m_comm->EventQue(), *m_comm, *m_phonebook,
                                    *m_session->PhonebookContacts(), this);
    editor->StartFromVCard(card);
}
