// The blocked users dialog; see dlg_BlockedUsers.h.
#include "ui/dialogs/dlg_BlockedUsers.h"

#include "contacts/list/ObjContactList.h"
#include "core/brand/LangMod.h"
#include "core/protocol/EventIds.h"
#include "core/protocol/ObjEvent.h"
#include "ui/dialogs/UserRows.h"
#include "ui/widgets/KPanelMvGrad.h"
#include "ui/widgets/MainIcons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <vector>

namespace {

// Each list item keeps its user's uid under this role, so btn_unblockClick can read it back when
// asking the model to unblock that user.
constexpr int kBlockedUidRole = Qt::UserRole + 1;

// One set of the dialog's fixed texts per language; applyTexts picks a set by the active language.
struct BlockedUsersTexts {
    const char *caption;
    const char *info;
    const char *unblock;
    const char *close;
};

constexpr BlockedUsersTexts kBlockedUsersEnglish{
    "Blocked Users",
    "Blocked users cannot see your online status nor interact with you through phone calls and instant messages.",
    "Unblock user", "Close"};
constexpr BlockedUsersTexts kBlockedUsersSwedish{
    "Blockerade användare",
    "Blockerade användare kan inte se din onlinestatus och kan inte ringa eller skicka snabbmeddelanden till dig.",
    "Häv blockering", "Stäng"};

} // namespace

// Builds the header panel (blocked icon and word-wrapped info text), the list, and a column with
// Unblock at the top and Close at the bottom. The unblock button stays disabled until a row is
// selected. A language change reapplies the texts and refills the list.
TfrmBlockedUsers::TfrmBlockedUsers(TLangMod &lang, QWidget *parent) : QDialog(parent), m_lang(lang)
{
    setObjectName(QStringLiteral("frmBlockedUsers"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 10);
    layout->setSpacing(8);
    auto *infoBox = MakeDialogHeaderPanel(this);
    auto *header = new QHBoxLayout(infoBox);
    header->setContentsMargins(10, 8, 10, 8);
    auto *SymbolIcon = new QLabel(infoBox);
    SymbolIcon->setObjectName(QStringLiteral("SymbolIcon"));
    SymbolIcon->setPixmap(ContactPicturePixmap(ContactPicture::kBlocked, 24));
    lbl_info = new QLabel(infoBox);
    // Plain text, so the translated explanation is shown exactly as written and never read as rich
    // text.
    lbl_info->setTextFormat(Qt::PlainText);
    lbl_info->setWordWrap(true);
    header->addWidget(SymbolIcon, 0, Qt::AlignTop);
    header->addWidget(lbl_info, 1);
    layout->addWidget(infoBox);

    auto *middle = new QHBoxLayout;
    middle->setContentsMargins(10, 0, 10, 0);
    BlockedUsers = new QListWidget(this);
    BlockedUsers->setObjectName(QStringLiteral("BlockedUsers"));
    BlockedUsers->setSelectionMode(QAbstractItemView::SingleSelection);
    BlockedUsers->setIconSize(QSize(16, 16));
    middle->addWidget(BlockedUsers, 1);
    auto *actions = new QVBoxLayout;
    // Both buttons start without text; applyTexts fills them in the active language.
    btn_unblock = MakeUserDialogButton(this, "btn_unblock", "");
    btn_unblock->setEnabled(false);
    btn_close = MakeUserDialogButton(this, "btn_close", "");
    actions->addWidget(btn_unblock);
    actions->addStretch(1);
    actions->addWidget(btn_close);
    middle->addLayout(actions);
    layout->addLayout(middle, 1);

    connect(btn_unblock, &QPushButton::clicked, this, &TfrmBlockedUsers::btn_unblockClick);
    connect(btn_close, &QPushButton::clicked, this, &QDialog::close);
    connect(BlockedUsers, &QListWidget::itemSelectionChanged, this, &TfrmBlockedUsers::BlockedUsersChange);
    // Once the dialog has finished, queue events no longer reach a dialog that is about to be
    // freed.
    connect(this, &QDialog::finished, this, [this] { m_listener.Remove(); });
    connect(&m_lang, &TLangMod::languageChanged, this, [this] {
        applyTexts();
        FillBlocked();
    });
    applyTexts();
    setFixedSize(427, 251);
}

void TfrmBlockedUsers::applyTexts()
{
    // Any language other than Swedish gets the English texts.
    const BlockedUsersTexts &texts =
        m_lang.ActiveLanguage() == TLangMod::kSwedish ? kBlockedUsersSwedish : kBlockedUsersEnglish;
    setWindowTitle(QString::fromUtf8(texts.caption));
    lbl_info->setText(QString::fromUtf8(texts.info));
    btn_unblock->setText(QString::fromUtf8(texts.unblock));
    btn_close->setText(QString::fromUtf8(texts.close));
}

TfrmBlockedUsers::~TfrmBlockedUsers() = default;

void TfrmBlockedUsers::Start(TObjEventQue &queue, TObjContactList &contacts)
{
    // The model is set before the listener is registered and before the first fill, so a
    // block-list event arriving at once already has a list to read.
    m_contacts = &contacts;
    // A block-list change anywhere refills the list. Going offline closes the dialog, which then
    // frees itself.
    m_listener.Add(queue, "DLG_USERBLOCKED", [this](const TObjEvent &event) {
        if (event.Id() == EventId::kBlockListChanged)
            FillBlocked();
        else if (event.Id() == EventId::kOffline)
            close();
    });
    show();
    FillBlocked();
}

void TfrmBlockedUsers::FillBlocked()
{
    // The list is cleared first, so a refill never duplicates rows. Without a model (not started
    // yet, or the contact list is already destroyed and the QPointer is null), the list stays
    // empty.
    BlockedUsers->clear();
    if (!m_contacts)
        return;
    std::vector<ListRow> rows;
    m_contacts->FillBlockedList(rows);
    for (const ListRow &row : rows) {
        auto *item = new QListWidgetItem(ContactPictureIcon(row.picture), row.caption, BlockedUsers);
        item->setData(kBlockedUidRole, row.uid);
    }
    // Clearing drops the selection, so the unblock button's state is recomputed after every
    // refill.
    BlockedUsersChange();
}

// The unblock button is enabled exactly while some row is selected.
void TfrmBlockedUsers::BlockedUsersChange() { btn_unblock->setEnabled(!BlockedUsers->selectedItems().isEmpty()); }

void TfrmBlockedUsers::btn_unblockClick()
{
    // With single selection there is at most one selected item. Nothing happens when no item is
    // selected or the model is gone.
    const QList<QListWidgetItem *> selected = BlockedUsers->selectedItems();
    if (selected.isEmpty() || !m_contacts)
        return;
    // The row goes when the model's event 56 refills the list.
    m_contacts->UnblockUser(selected.front()->data(kBlockedUidRole).toInt());
}
