// The "My Phonebook" page of the main window: the phonebook model of the session on the
// list view, its entry menu, and the commands that open the entry editor, the import
// wizard and the printable page. Sorting, quick find and keys are in MainTabs.cpp.
#include "ui/main/Main.h"

#include "contacts/phonebook/ObjPhonebook.h"
#include "contacts/phonebook/ObjvCard.h"
#include "core/brand/LangKeys.h"
#include "core/brand/LangMod.h"
#include "core/net/ObjComm.h"
#include "core/protocol/ObjEvent.h"
#include "core/protocol/ObjTransExec.h"
#include "platform/Registry.h"
#include "platform/Shell.h"
#include "ui/dialogs/dlg_AddWContact.h"
#include "ui/dialogs/dlg_ImportContacts.h"
#include "ui/dialogs/dlg_VCard.h"
#include "ui/widgets/PromptService.h"

#include "contacts/list/ObjContactList.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QMenu>
#include <QTreeView>

namespace {

// The session's contact list as the phonebook sees it: user names are protocol text
// (Latin-1), the list keeps them as shown text. Both live exactly as long as the session.
class ContactListDirectory final : public ContactDirectory {
public:
    explicit ContactListDirectory(const TObjContactList *contacts) : m_contacts(contacts) {}

    std::vector<std::string> UsernameList() const override
    {
        std::vector<std::string> names;
        if (m_contacts)
            for (const QString &name : m_contacts->UsernameList())
                names.push_back(name.toLatin1().toStdString());
        return names;
    }
    std::string GetUsername(int32_t uid) const override
    {
        return m_contacts ? m_contacts->GetUsername(uid).toLatin1().toStdString() : std::string();
    }
    int32_t GetStatus(int32_t uid) const override { return m_contacts ? m_contacts->GetStatus(uid) : 0; }
    int32_t FindUidByUsername(std::string_view userName) const override
    {
        return m_contacts ? m_contacts->FindUidByUsername(
                   QString::fromLatin1(userName.data(), static_cast<qsizetype>(userName.size())))
                          : -1;
    }

private:
    const TObjContactList *m_contacts;
};

} // namespace

void TMainForm::SetUpPhonebookPage()
{
    Phonebook->setContextMenuPolicy(Qt::CustomContextMenu);
    Phonebook->setSelectionBehavior(QAbstractItemView::SelectRows);
    Phonebook->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(Phonebook, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        const QModelIndex index = Phonebook->indexAt(at);
        if (!index.isValid())
            return;
        Phonebook->setCurrentIndex(index);
        ShowPhonebookMenu(Phonebook->viewport()->mapToGlobal(at));
    });
    connect(Phonebook, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        const QString number = index.siblingAtColumn(TObjPhonebook::kNumberColumn).data().toString();
        if (!number.isEmpty())
            PhoneEdit->setCurrentText(number);
    });
    for (const char *name : {"mnu_pb_add", "btn_pb_add"})
        if (auto *action = child<QAction>(name))
            connect(action, &QAction::triggered, this, [this] { NewPhonebookEntry(); });
    if (auto *action = child<QAction>("mnu_import_contacts"))
        connect(action, &QAction::triggered, this, [this] { ImportContacts(); });
    if (auto *action = child<QAction>("AddphonebookentryfromVCard1"))
        connect(action, &QAction::triggered, this, [this] { AddPhonebookEntryFromVCard(); });
    if (auto *action = child<QAction>("btn_pb_print"))
        connect(action, &QAction::triggered, this, [this] { PrintPhonebook(); });
}

void TMainForm::StartPhonebook()
{
    m_pbContacts = std::make_unique<ContactListDirectory>(ContactList());
    m_phonebook = std::make_unique<TObjPhonebook>(m_comm->EventQue(), m_comm->TransExec(), m_lang);
    // A stored number matches a caller's or a dialled one once the dialling rules made
    // them alike (a leading 0 becoming the country code): the rules of the moment apply.
    m_phonebook->SetDialPrefixRewrite(
        [this](std::string_view number) { return ApplyDialPrefixes(std::string(number)); });
    BindPhonebookView(m_phonebook.get());
}

void TMainForm::FreePhonebook()
{
    // The editors, the import and the number chooser use the phonebook and the hub's
    // queue; they normally close on event 60, but none may outlive what they use.
    for (QDialog *dialog : findChildren<QDialog *>(Qt::FindDirectChildrenOnly))
        if (qobject_cast<TAddWContact *>(dialog) || qobject_cast<TfrmImportContacts *>(dialog)
            || qobject_cast<TfrmVCard *>(dialog))
            delete dialog;
    if (Phonebook)
        BindPhonebookView(nullptr);
    m_phonebook.reset();
    m_pbContacts.reset();
}

void TMainForm::RefillPhonebook()
{
    if (m_phonebook)
        m_phonebook->FillListView();
}

int32_t TMainForm::SelectedEntryId() const
{
    const QModelIndex index = Phonebook->currentIndex();
    return index.isValid() ? index.data(TObjPhonebook::kEntryIdRole).toInt() : -1;
}

void TMainForm::ShowPhonebookMenu(const QPoint &globalPos)
{
    if (!m_phonebook)
        return;
    using Action = EntryMenuItem::Action;
    QMenu menu(this);
    std::function<void(QMenu &, const std::vector<EntryMenuItem> &)> fill =
        [&](QMenu &into, const std::vector<EntryMenuItem> &items) {
            for (const EntryMenuItem &item : items) {
                if (item.action == Action::Separator) {
                    into.addSeparator();
                    continue;
                }
                if (item.action == Action::Submenu) {
                    fill(*into.addMenu(item.text), item.children);
                    continue;
                }
                QAction *action = into.addAction(item.text);
                action->setEnabled(item.enabled);
                const int32_t tag = item.tag;
                switch (item.action) {
                case Action::DialNumber:
                    connect(action, &QAction::triggered, this, [this, tag] {
                        if (m_phonebook) {
                            PhoneEdit->setCurrentText(QString::fromLatin1(m_phonebook->GetNumberById(tag)));
                            PhoneEdit->setFocus();
                        }
                    });
                    break;
                case Action::DialContact:
                    connect(action, &QAction::triggered, this, [this, tag] {
                        if (m_pbContacts) {
                            PhoneEdit->setCurrentText(QString::fromLatin1(m_pbContacts->GetUsername(tag)));
                            PhoneEdit->setFocus();
                        }
                    });
                    break;
                case Action::SmsNumber:
                    connect(action, &QAction::triggered, this, [this, tag] {
                        if (m_phonebook)
                            OpenSmsDialog(m_phonebook->GetNumberById(tag));
                    });
                    break;
                case Action::Properties:
                    connect(action, &QAction::triggered, this, [this, tag] { ShowPhonebookEntry(nullptr, tag); });
                    break;
                case Action::New: connect(action, &QAction::triggered, this, [this] { NewPhonebookEntry(); }); break;
                case Action::Remove:
                    connect(action, &QAction::triggered, this, [this] { RemoveSelectedEntry(); });
                    break;
                default: break;
                }
            }
        };
    fill(menu, m_phonebook->BuildEntryMenu(SelectedEntryId(), *m_pbContacts, m_comm ? m_comm->UID() : -1));
    if (!menu.isEmpty())
        menu.exec(globalPos);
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
    auto *editor = new TAddWContact(m_lang, *m_prompt, m_comm->EventQue(), *m_comm, *m_phonebook, *m_pbContacts, this);
    m_dialogRegistry.RegisterDialogId(editor, TAddWContact::kDialogKind, entryId);
    if (entry)
        editor->StartView(*entry, entryId);
    else if (entryId >= 0)
        editor->StartEdit(entryId);
    else
        editor->StartNew();
}

void TMainForm::RemoveSelectedEntry()
{
    if (!m_phonebook)
        return;
    const int32_t entryId = SelectedEntryId();
    const WCntRec *entry = m_phonebook->FindEntry(entryId);
    if (!entry)
        return;
    const QString text =
        ReplacePlaceholder(Text(LangKey::info_pb_rem), QStringLiteral("[TEXT]"), QString::fromLatin1(entry->FileAs));
    // The phonebook may be downloaded again while the box is open: the answer finds the
    // entry by its id.
    AskAboutSession(text, [this, entryId] {
        if (m_phonebook && m_phonebook->FindEntry(entryId))
            RemoveEntry(entryId);
    });
}

void TMainForm::RemoveEntry(int32_t entryId)
{
    const int row = Phonebook->currentIndex().row();
    m_comm->TransExec().DeletePhonebookEntry(entryId);
    m_phonebook->RemoveEntry(entryId, true);
    // The list shows the entries in its own order.
    const QAbstractItemModel *shown = Phonebook->model();
    const int rows = shown->rowCount();
    if (rows > 0)
        Phonebook->setCurrentIndex(shown->index(std::min(row, rows - 1), 0));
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

void TMainForm::PrintPhonebook()
{
    if (!m_phonebook)
        return;
    std::string folder;
    try {
        folder = m_persistent->GetTempFolder();
    } catch (const std::system_error &) {
        return;
    }
    const std::string file = folder + "~pb_exp.html";
    if (m_phonebook->ExportHtml(file, m_comm->Alias()))
        platform::openLocalPath(file);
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
    auto *chooser = new TfrmVCard(m_comm->EventQue(), this);
    chooser->Start(card);
}

void TMainForm::AddPhonebookEntryFromVCard()
{
    if (!m_phonebook)
        return;
    const QString file = m_prompt->openFileName(this, QStringLiteral("Add phonebook entry from VCard"), QString(),
                                                QStringLiteral("VCard (*.vcf)"));
    if (file.isEmpty())
        return;
    TObjvCard card(m_lang);
    std::string error;
    if (!card.LoadFromFile(file.toLocal8Bit().toStdString(), &error)) {
        m_prompt->information(this, m_appName,
                              ReplacePlaceholder(Text(LangKey::info_vcard_failed), QStringLiteral("[TEXT]"),
                                                 QString::fromLocal8Bit(error)));
        return;
    }
    auto *editor = new TAddWContact(m_lang, *m_prompt, m_comm->EventQue(), *m_comm, *m_phonebook, *m_pbContacts, this);
    editor->StartFromVCard(card);
}
