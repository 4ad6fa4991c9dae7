// The "Contacts" tab; see ContactsPage.h.
#include "ui/pages/ContactsPage.h"

#include "contacts/list/ObjContactList.h"
#include "core/brand/LangKeys.h"
#include "core/brand/LangMod.h"
#include "core/protocol/EventIds.h"
#include "core/protocol/ObjEvent.h"
#include "core/protocol/ObjTransExec.h"
#include "core/session/OwnPresence.h"
#include "core/settings/SettingsSlices.h"
#include "core/text/AnsiText.h"
#include "ui/pages/Notices.h"
#include "ui/widgets/ContactTree.h"
#include "ui/widgets/EventHook.h"
#include "ui/widgets/Named.h"
#include "ui/widgets/TitleWidth.h"

#include <QAction>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

namespace {

// The right edge of a tree row's picture and text: a press further right is on no node.
int contactRowTextRight(const QTreeView &tree, const QModelIndex &index)
{
    // Group rows are measured in bold and contact rows in the tree's plain font, so the same
    // caption gives a wider edge on a group row.
    QFont font = tree.font();
    if (index.data(TObjContactList::KindRole).toInt() == TObjContactList::GroupNode)
        font.setBold(true);
    // Example: a row whose rect starts at x 20 with a caption 100 pixels wide ends at 20 + 16 + 12
    // + 100 + 8 = 156, so a press at x 157 counts as a press on empty space.
    const QRect rect = tree.visualRect(index);
    // picture, the style's margins around it and the text, and a little slack
    return rect.left() + 16 + 12 + QFontMetrics(font).horizontalAdvance(index.data().toString()) + 8;
}

// Both the main Return key and the keypad Enter key count.
bool isEnterKey(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

} // namespace

TContactsPage::TContactsPage(ContactsPageHost &host, const TLangMod &lang, const ContactsPageSettings &settings,
                             QWidget *parent)
    : QWidget(parent), m_host(host), m_lang(lang), m_settings(settings)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_tree = named(new TContactTree(this), "Buddies");
    layout->addWidget(m_tree);

    // Right presses are handled in BuddiesMouseDown, which opens MainPopup itself, so the tree's
    // own context-menu request is switched off.
    m_tree->setContextMenuPolicy(Qt::NoContextMenu);
    // Presses on the viewport, where rows are drawn, go to BuddiesMouseDown; the lambda gives
    // false for every other event type.
    new TEventHook(m_tree->viewport(), [this](QEvent *event) {
        return event->type() == QEvent::MouseButtonPress && BuddiesMouseDown(static_cast<QMouseEvent *>(event));
    });
    new TEventHook(m_tree, [this](QEvent *event) {
        return event->type() == QEvent::KeyPress && BuddiesKeyDown(static_cast<QKeyEvent *>(event));
    });
    // Both handlers ignore the index the signal carries and read the tree's current index instead.
    connect(m_tree, &QAbstractItemView::clicked, this, [this] { BuddiesClick(); });
    connect(m_tree, &QAbstractItemView::doubleClicked, this, [this] { BuddiesDblClick(); });
    // MainPopup exists from here on, so Popup() and PopupItem are usable once construction ends.
    BuildPopup();
}

TContactsPage::~TContactsPage() = default;

void TContactsPage::Follow(EventRouter &events, TOwnPresence &ownPresence, Notices &notices)
{
    // These pointers are stored before subscribing, so the handler never runs without them.
    m_ownPresence = &ownPresence;
    m_notices = &notices;
    // The route is held in m_presenceEvents; Bind(nullptr) resets it, so each new session needs
    // Follow again.
    m_presenceEvents = events.Subscribe("CONTACTS", {EventId::kPresence}, [this](const TObjEvent &event) {
        // Before the list has arrived a change has nothing to apply to.
        if (m_contacts && m_contacts->Ready())
            ContactStatusChanged(event.GetInt("UID"), event.GetInt("STATUS"));
    });
}

void TContactsPage::ContactStatusChanged(int32_t uid, int32_t status)
{
    if (!m_contacts)
        return;
    // The own id is handled before any list lookup; a wire status PresenceFromWire cannot map is
    // dropped.
    if (uid == m_host.ContactsOwnUid()) {
        // Every view follows the own presence.
        if (const std::optional<Presence> own = PresenceFromWire(status); m_ownPresence && own)
            m_ownPresence->ServerReported(*own);
        return;
    }
    // Checked before updateBuddyStatus, while GetStatus still holds the old value: a contact at 0
    // reported at 1 raises the news, one already at 1 reported at 1 again does not.
    if (status == 1 && m_contacts->GetStatus(uid) == 0 && m_notices) {
        m_notices->ContactCameOnline(uid, m_contacts->GetUsername(uid));
        // What the news sets off (a sound, a pop-up) may have ended the session meanwhile.
        if (!m_contacts)
            return;
    }
    // A UID the list does not hold is ignored.
    if (m_contacts->IsContact(uid))
        m_contacts->updateBuddyStatus(uid, status);
}

void TContactsPage::BuildPopup()
{
    MainPopup = named(new QMenu(this), "MainPopup");
    // The entries that act on the selected contact do nothing once it is gone.
    const auto forSelected = [this](std::function<void(const Contact &)> command) {
        return [this, command] {
            if (const auto contact = SelectedContact())
                command(*contact);
        };
    };
    // The array order is the menu order; the entry with a null name stands for a separator.
    const std::pair<const char *, std::function<void()>> items[] = {
        {"pop_SendMess", forSelected([this](const Contact &c) { m_host.ContactsChat(c); })},
        {"pop_phone", forSelected([this](const Contact &c) { m_host.ContactsCall(c.UID); })},
        {"pop_profile", forSelected([this](const Contact &c) { m_host.ContactsShowProfile(c.UID); })},
        {"pop_file", forSelected([this](const Contact &c) { m_host.ContactsSendFile(c.UID, c.Username); })},
        {nullptr, {}},
        {"pop_chatHistory", forSelected([this](const Contact &c) { m_host.ContactsShowHistory(c.UID); })},
        {"pop_unblock", [this] { pop_blockClick(1); }},
        {"pop_block", [this] { pop_blockClick(0); }},
        {"pop_rename", [this] { pop_renameClick(); }},
        {"pop_remove", [this] { RemoveSelectedContact(); }},
    };
    // Recorded so it can be hidden below; the array has exactly one separator entry, so it is set
    // before that.
    QAction *fileSeparator = nullptr;
    for (const auto &[name, handler] : items) {
        if (!name) {
            fileSeparator = MainPopup->addSeparator();
            continue;
        }
        // The object name is how PopupItem finds the action later; it is a child of MainPopup,
        // which findChild searches.
        QAction *action = named(new QAction(MainPopup), name);
        MainPopup->addAction(action);
        connect(action, &QAction::triggered, this, handler);
    }
    // Sending files is not offered from the contact list, nor the separator after it.
    PopupItem("pop_file")->setVisible(false);
    fileSeparator->setVisible(false);
}

QAction *TContactsPage::PopupItem(const char *name) const
{
    // Gives null for a name not in the item array.
    return MainPopup->findChild<QAction *>(QString::fromLatin1(name));
}

void TContactsPage::Bind(TObjContactList *contacts, TransSender *sender)
{
    m_contacts = contacts;
    // A sender is kept only together with a list, so unbinding the list also drops the sender.
    m_sender = contacts ? sender : nullptr;
    m_tree->SetContactList(contacts);
    if (!contacts) {
        // The session is over: so is what it followed.
        m_presenceEvents.Reset();
        m_ownPresence = nullptr;
        m_notices = nullptr;
    }
}

TObjContactList *TContactsPage::ContactList() const { return m_contacts; }

void TContactsPage::PageShown()
{
    m_tree->setFocus();
    // A dial box that already holds text is left as it is.
    if (!m_host.ContactsDialText().isEmpty())
        return;
    // The user name, not the caption: a caption carries the presence text.
    if (const auto contact = SelectedContact()) {
        m_host.ContactsSetDialText(contact->Username);
        return;
    }
    // A contact node that is current without being chosen gives its caption.
    const QModelIndex node = m_tree->currentIndex();
    if (m_contacts && node.isValid() && m_contacts->IsContactNode(node))
        m_host.ContactsSetDialText(node.data(Qt::DisplayRole).toString());
}

std::optional<Contact> TContactsPage::SelectedContact() const
{
    // A current index that is not also selected yields no contact, as does a group node or the own
    // user's node.
    const QModelIndex index = m_tree->currentIndex();
    if (!m_contacts || !index.isValid() || !m_tree->selectionModel()->isSelected(index)
        || !m_contacts->IsContactNode(index))
        return std::nullopt;
    const Contact contact = index.data(TObjContactList::ContactRole).value<Contact>();
    if (contact.UID == m_host.ContactsOwnUid())
        return std::nullopt;
    return contact;
}

void TContactsPage::ShowOnlineGroup()
{
    if (!m_contacts)
        return;
    // The list's top-level rows are the groups; only the first group with tag -1 that is online is
    // expanded.
    for (int group = 0; group < m_contacts->rowCount(); ++group) {
        const ContactGroup &info = m_contacts->Group(group);
        if (info.Tag == -1 && info.Online) {
            m_tree->expand(m_contacts->GroupIndex(group));
            return;
        }
    }
}

// ---- Clicks and keys ----------------------------------------------------------------

void TContactsPage::BuddiesClick()
{
    if (!m_contacts)
        return;
    const QModelIndex index = m_tree->currentIndex();
    // Clicks on an unselected or invalid index skip straight to the image refresh.
    if (index.isValid() && m_tree->selectionModel()->isSelected(index)) {
        const int kind = index.data(TObjContactList::KindRole).toInt();
        if (kind == TObjContactList::ContactNode) {
            const Contact contact = index.data(TObjContactList::ContactRole).value<Contact>();
            // Only a contact with a status above 0 fills the dial box; the return skips
            // RefreshImages for contact nodes.
            if (contact.Status > 0)
                m_host.ContactsSetDialText(contact.Username);
            m_host.ContactsSelectionChanged();
            return;
        }
        // A group click toggles it: an open group closes, a closed one opens.
        if (kind == TObjContactList::GroupNode)
            m_tree->setExpanded(index, !m_tree->isExpanded(index));
    }
    m_contacts->RefreshImages();
    m_host.ContactsSelectionChanged();
}

void TContactsPage::BuddiesDblClick()
{
    const auto contact = SelectedContact();
    // An offline contact (status 0) ignores double clicks.
    if (!contact || contact->Status == 0)
        return;
    // Buddy action 1 opens a chat; any other value calls, and only while no call runs.
    if (m_settings.GetBuddyAction() == 1)
        m_host.ContactsChat(*contact);
    else if (m_host.ContactsPhoneIdle()) {
        m_host.ContactsSetDialText(contact->Username);
        m_host.ContactsCall(contact->UID);
    }
}

bool TContactsPage::BuddiesKeyDown(QKeyEvent *event)
{
    const int key = event->key();
    // Any other key returns false, so the tree handles it as usual.
    if (key != Qt::Key_Delete && !isEnterKey(key))
        return false;
    const QModelIndex index = m_tree->currentIndex();
    if (!index.isValid() || !m_tree->selectionModel()->isSelected(index))
        return false;
    const int kind = index.data(TObjContactList::KindRole).toInt();
    // A group node is toggled by Delete as well as by Enter.
    if (kind == TObjContactList::GroupNode)
        BuddiesClick();
    else if (kind == TObjContactList::ContactNode && key == Qt::Key_Delete)
        RemoveSelectedContact();
    else if (kind == TObjContactList::ContactNode)
        BuddiesDblClick();
    // True for Delete or Enter on any selected node, even one that is neither a group nor a
    // contact.
    return true;
}

bool TContactsPage::BuddiesMouseDown(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    const QModelIndex index = m_tree->indexAt(at);
    // A press on no row, or right of the row's text, clears both the selection and the current
    // index and is taken.
    if (!index.isValid() || at.x() > contactRowTextRight(*m_tree, index)) {
        m_tree->clearSelection();
        m_tree->setCurrentIndex(QModelIndex());
        return true;
    }
    if (event->button() == Qt::RightButton) {
        m_tree->setCurrentIndex(index);
        m_tree->setFocus();
        BuddiesClick();
        // The pop-up opens only when the pressed row yields a contact, so group rows and the own
        // node show none.
        if (const auto contact = SelectedContact()) {
            MainPopupPopup(*contact);
            MainPopup->popup(event->globalPosition().toPoint());
        }
        return true;
    }
    // Ctrl with the left button acts as a double click on the pressed row.
    if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ControlModifier)) {
        m_tree->setCurrentIndex(index);
        BuddiesDblClick();
        return true;
    }
    // A plain left press returns false and so goes on to the tree's own selection handling.
    return false;
}

// ---- The contact pop-up ---------------------------------------------------------------

void TContactsPage::MainPopupPopup(const Contact &contact)
{
    const bool online = contact.Status > 0;
    // The captions are rebuilt each time the pop-up opens, with "[TEXT]" replaced by this
    // contact's user name.
    PopupItem("pop_SendMess")
        ->setText(
            ReplacePlaceholder(m_lang.GetText(LangKey::cap_pop_send_im), QStringLiteral("[TEXT]"), contact.Username));
    QAction *phone = PopupItem("pop_phone");
    phone->setText(
        ReplacePlaceholder(m_lang.GetText(LangKey::cap_pop_call), QStringLiteral("[TEXT]"), contact.Username));
    // Calling is offered only while the phone is idle and the contact is online.
    phone->setEnabled(m_host.ContactsPhoneIdle() && online);
    PopupItem("pop_file")->setEnabled(online);
    const bool blocked = m_contacts && m_contacts->IsBlocked(contact.UID);
    // Exactly one of block and unblock is shown, matching the list's current block state.
    PopupItem("pop_block")->setVisible(!blocked);
    PopupItem("pop_unblock")->setVisible(blocked);
    bool history = false;
    try {
        std::error_code error;
        // With the error_code overload a failed check gives false instead of throwing.
        history = std::filesystem::exists(m_settings.GetHistoryFile(contact.UID), error);
    } catch (const std::system_error &) {
        // No history folder: there is no history to show.
    }
    PopupItem("pop_chatHistory")->setEnabled(history);
}

void TContactsPage::pop_blockClick(int tag)
{
    const auto contact = SelectedContact();
    if (!contact)
        return;
    // Tag 0 blocks; any other value unblocks.
    if (tag == 0)
        m_contacts->BlockUser(contact->UID, contact->Username);
    else
        m_contacts->UnblockUser(contact->UID);
    // The host re-checks what the call buttons offer once the block state has changed.
    m_host.ContactsSelectionChanged();
}

void TContactsPage::RemoveSelectedContact()
{
    const auto contact = SelectedContact();
    if (!contact)
        return;
    const QString text =
        ReplacePlaceholder(m_lang.GetText(LangKey::info_confirm_rem_user), QStringLiteral("[TEXT]"), contact->Username);
    // Only the UID is captured, so the answer is applied to whatever the list holds for it then.
    m_host.ContactsAsk(text, [this, uid = contact->UID] {
        // The session may have ended while the question was open.
        if (!m_contacts || !m_sender)
            return;
        // Removed from the local list first, then the removal is sent to the server.
        m_contacts->RemoveContact(uid);
        TObjTransExec(*m_sender).RemoveContact(uid);
    });
}

void TContactsPage::pop_renameClick()
{
    const auto contact = SelectedContact();
    QWidget *session = m_host.ContactsSessionWindow();
    if (!contact || !session)
        return;
    // Over the session's window: a name typed once the session has gone renames nothing.
    auto *box = named(new QInputDialog(session), "dlg_renContact");
    // The box deletes itself when closed, whether answered or cancelled.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(m_lang.GetText(LangKey::fld_renContact));
    box->setLabelText(m_lang.GetText(LangKey::fld_dispName));
    // Starts from the display name, or the user name when no display name is set.
    box->setTextValue(contact->Display.isEmpty() ? contact->Username : contact->Display);
    // Wide enough for the frame to show the title whole (the box's own layout keeps its
    // minimum at what its fields need).
    const QSize size = box->sizeHint();
    // Example: a size hint 240 wide with a title needing 300 opens the box 300 wide, at the hint's
    // height.
    box->resize(std::max(size.width(), TitleBarWidth(box->windowTitle())), size.height());
    const int32_t uid = contact->UID;
    connect(box, &QInputDialog::textValueSelected, this, [this, uid](const QString &name) {
        // The session may have ended, or the contact gone, while the box was open.
        if (!m_contacts || !m_contacts->IsContact(uid) || !m_sender)
            return;
        m_contacts->SetDisplayName(uid, name);
        // The new name goes to the server converted by QStringToAnsi.
        TObjTransExec(*m_sender).RenameContact(uid, QStringToAnsi(name));
        // Captions are rebuilt so the tree shows the new name at once.
        m_contacts->RefreshCaptions();
    });
    // open() returns at once; the rename happens only in the textValueSelected handler.
    box->open();
}
