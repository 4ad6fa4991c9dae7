// The main window's "Contacts" tab: what clicks, double clicks and keys do on the contact
// tree, the contact pop-up `MainPopup`, and which page gets the focus when the tabs
// change. Chat windows, calls, profiles and file sending are other parts of the window;
// each is reached through one function at the end of this file.
#include "ui/main/Main.h"

#include "contacts/chat/ObjConvLines.h"
#include "contacts/list/ObjContactList.h"
#include "contacts/phonebook/ObjPhonebook.h"
#include "core/brand/LangKeys.h"
#include "core/brand/LangMod.h"
#include "core/net/ObjComm.h"
#include "core/protocol/ObjTransExec.h"
#include "platform/FileIo.h"
#include "platform/Shell.h"
#include "ui/main/ClientSession.h"
#include "ui/main/ContactTree.h"
#include "ui/widgets/EventHook.h"
#include "ui/widgets/PromptService.h"
#include "ui/widgets/RssTree.h"

#include <QAction>
#include <QComboBox>
#include <QCursor>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTreeView>

#include <filesystem>
#include <system_error>

namespace {

// The right edge of a tree row's picture and text: a press further right is on no node.
int contactRowTextRight(const QTreeView &tree, const QModelIndex &index)
{
    QFont font = tree.font();
    if (index.data(TObjContactList::KindRole).toInt() == TObjContactList::GroupNode)
        font.setBold(true);
    const QRect rect = tree.visualRect(index);
    // picture, the style's margins around it and the text, and a little slack
    return rect.left() + 16 + 12 + QFontMetrics(font).horizontalAdvance(index.data().toString()) + 8;
}

bool isEnterKey(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

} // namespace

void TMainForm::SetUpTabs()
{
    // Contacts.
    Buddies->setContextMenuPolicy(Qt::NoContextMenu);
    new TEventHook(Buddies->viewport(), [this](QEvent *event) {
        return event->type() == QEvent::MouseButtonPress && BuddiesMouseDown(static_cast<QMouseEvent *>(event));
    });
    new TEventHook(Buddies, [this](QEvent *event) {
        return event->type() == QEvent::KeyPress && BuddiesKeyDown(static_cast<QKeyEvent *>(event));
    });
    connect(Buddies, &QAbstractItemView::clicked, this, [this] { BuddiesClick(); });
    connect(Buddies, &QAbstractItemView::doubleClicked, this, [this] { BuddiesDblClick(); });

    MainPopup = new QMenu(this);
    MainPopup->setObjectName(QStringLiteral("MainPopup"));
    // The entries that act on the selected contact do nothing once it is gone.
    const auto forSelected = [this](std::function<void(const Contact &)> command) {
        return [this, command] {
            if (const auto contact = SelectedContact())
                command(*contact);
        };
    };
    const std::pair<const char *, std::function<void()>> items[] = {
        {"pop_SendMess", forSelected([this](const Contact &c) { ShowChatWin(c, {}, false); })},
        {"pop_phone", forSelected([this](const Contact &c) { CallContact(c.UID, c.Username); })},
        {"pop_profile", forSelected([this](const Contact &c) { ShowWebProfile(c.UID); })},
        {"pop_file", forSelected([this](const Contact &c) { ChatSendFile(c.UID, c.Username); })},
        {nullptr, {}},
        {"pop_chatHistory", forSelected([this](const Contact &c) { ShowChatHistory(c.UID); })},
        {"pop_unblock", [this] { pop_blockClick(1); }},
        {"pop_block", [this] { pop_blockClick(0); }},
        {"pop_rename", [this] { pop_renameClick(); }},
        {"pop_remove", [this] { RemoveSelectedContact(); }},
    };
    QAction *fileSeparator = nullptr;
    for (const auto &[name, handler] : items) {
        if (!name) {
            fileSeparator = MainPopup->addSeparator();
            continue;
        }
        QAction *action = AddAction(MainPopup, name);
        connect(action, &QAction::triggered, this, handler);
    }
    // Sending files is not offered from the contact list, nor the separator after it.
    child<QAction>("pop_file")->setVisible(false);
    fileSeparator->setVisible(false);

    mnu_clr_unames->setEnabled(true);
    connect(mnu_clr_unames, &QAction::toggled, Buddies, &TContactTree::SetColorNames);
    connect(mnu_clr_unames, &QAction::triggered, this, [this](bool on) { m_persistent->SetClrUnames(on); });

    connect(PageParent, &QTabWidget::currentChanged, this, &TMainForm::TabsPageChange);
}

void TMainForm::TabsPageChange()
{
    QWidget *page = PageParent->currentWidget();
    if (page == Tab2) {
        Buddies->setFocus();
        // The user name, not the caption: a caption carries the presence text.
        const auto contact = SelectedContact();
        if (contact && m_phonePage->DialBoxText().isEmpty())
            m_phonePage->SetDialBoxText(contact->Username);
    } else if (page == Tab3) {
        PhonebookPage().PageShown();
    }
}

// ---- The contact tree -----------------------------------------------------------------

std::optional<Contact> TMainForm::SelectedContact() const
{
    const TObjContactList *list = m_session ? &m_session->ContactList() : nullptr;
    const QModelIndex index = Buddies->currentIndex();
    if (!list || !index.isValid() || !Buddies->selectionModel()->isSelected(index) || !list->IsContactNode(index))
        return std::nullopt;
    const Contact contact = index.data(TObjContactList::ContactRole).value<Contact>();
    if (m_comm && contact.UID == m_comm->UID())
        return std::nullopt;
    return contact;
}

void TMainForm::BuddiesClick()
{
    TObjContactList *list = ContactList();
    if (!list)
        return;
    const QModelIndex index = Buddies->currentIndex();
    if (index.isValid() && Buddies->selectionModel()->isSelected(index)) {
        const int kind = index.data(TObjContactList::KindRole).toInt();
        if (kind == TObjContactList::ContactNode) {
            const Contact contact = index.data(TObjContactList::ContactRole).value<Contact>();
            if (contact.Status > 0)
                m_phonePage->SetDialBoxText(contact.Username);
            m_phonePage->UpdateCallButtons();
            return;
        }
        if (kind == TObjContactList::GroupNode)
            Buddies->setExpanded(index, !Buddies->isExpanded(index));
    }
    list->RefreshImages();
    m_phonePage->UpdateCallButtons();
}

void TMainForm::BuddiesDblClick()
{
    const auto contact = SelectedContact();
    if (!contact || contact->Status == 0)
        return;
    if (m_persistent->GetBuddyAction() == 1)
        ShowChatWin(*contact, {}, false);
    else if (IsPhoneIdle()) {
        m_phonePage->SetDialBoxText(contact->Username);
        CallContact(contact->UID, contact->Username);
    }
}

bool TMainForm::BuddiesKeyDown(QKeyEvent *event)
{
    const int key = event->key();
    if (key != Qt::Key_Delete && !isEnterKey(key))
        return false;
    const QModelIndex index = Buddies->currentIndex();
    if (!index.isValid() || !Buddies->selectionModel()->isSelected(index))
        return false;
    const int kind = index.data(TObjContactList::KindRole).toInt();
    if (kind == TObjContactList::GroupNode)
        BuddiesClick();
    else if (kind == TObjContactList::ContactNode && key == Qt::Key_Delete)
        RemoveSelectedContact();
    else if (kind == TObjContactList::ContactNode)
        BuddiesDblClick();
    return true;
}

bool TMainForm::BuddiesMouseDown(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    const QModelIndex index = Buddies->indexAt(at);
    if (!index.isValid() || at.x() > contactRowTextRight(*Buddies, index)) {
        Buddies->clearSelection();
        Buddies->setCurrentIndex(QModelIndex());
        return true;
    }
    if (event->button() == Qt::RightButton) {
        Buddies->setCurrentIndex(index);
        Buddies->setFocus();
        BuddiesClick();
        if (const auto contact = SelectedContact()) {
            MainPopupPopup(*contact);
            MainPopup->popup(event->globalPosition().toPoint());
        }
        return true;
    }
    if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ControlModifier)) {
        Buddies->setCurrentIndex(index);
        BuddiesDblClick();
        return true;
    }
    return false;
}

void TMainForm::MainPopupPopup(const Contact &contact)
{
    const TObjContactList *list = ContactList();
    const bool online = contact.Status > 0;
    child<QAction>("pop_SendMess")
        ->setText(ReplacePlaceholder(Text(LangKey::cap_pop_send_im), QStringLiteral("[TEXT]"), contact.Username));
    QAction *phone = child<QAction>("pop_phone");
    phone->setText(ReplacePlaceholder(Text(LangKey::cap_pop_call), QStringLiteral("[TEXT]"), contact.Username));
    phone->setEnabled(IsPhoneIdle() && online);
    child<QAction>("pop_file")->setEnabled(online);
    const bool blocked = list && list->IsBlocked(contact.UID);
    child<QAction>("pop_block")->setVisible(!blocked);
    child<QAction>("pop_unblock")->setVisible(blocked);
    bool history = false;
    try {
        std::error_code error;
        history = std::filesystem::exists(m_persistent->GetHistoryFile(contact.UID), error);
    } catch (const std::system_error &) {
        // No history folder: there is no history to show.
    }
    child<QAction>("pop_chatHistory")->setEnabled(history);
}

void TMainForm::RemoveSelectedContact()
{
    const auto contact = SelectedContact();
    if (!contact)
        return;
    const QString text =
        ReplacePlaceholder(Text(LangKey::info_confirm_rem_user), QStringLiteral("[TEXT]"), contact->Username);
    AskAboutSession(text, [this, uid = contact->UID] {
        TObjContactList *list = ContactList();
        if (!list || !m_comm)
            return;
        list->RemoveContact(uid);
        m_comm->TransExec().RemoveContact(uid);
    });
}

void TMainForm::pop_renameClick()
{
    const auto contact = SelectedContact();
    if (!contact)
        return;
    auto *box = new QInputDialog(this);
    box->setObjectName(QStringLiteral("dlg_renContact"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(Text(LangKey::fld_renContact));
    box->setLabelText(Text(LangKey::fld_dispName));
    box->setTextValue(contact->Display.isEmpty() ? contact->Username : contact->Display);
    const int32_t uid = contact->UID;
    connect(box, &QInputDialog::textValueSelected, this, [this, uid](const QString &name) {
        // The session may have ended, or the contact gone, while the box was open.
        TObjContactList *list = ContactList();
        if (!list || !list->IsContact(uid) || !m_comm)
            return;
        list->SetDisplayName(uid, name);
        m_comm->TransExec().RenameContact(uid, name.toLatin1().toStdString());
        list->RefreshCaptions();
    });
    box->open();
}

// ---- Other parts of the window, reached from the tabs ------------------------------------

void TMainForm::CallContact(int32_t uid, const QString &)
{
    if (m_calls && IsPhoneIdle())
        m_calls->Dial(DialTarget::User(uid));
}
