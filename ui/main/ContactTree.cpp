// The contact tree view; see ContactTree.h.
#include "ui/main/ContactTree.h"

#include "contacts/list/ObjContactList.h"
#include "ui/main/MainIcons.h"

#include <QStyledItemDelegate>

namespace {

// Replaces the row's decoration with the icon for the model's picture number and sets group rows
// in bold.
class PictureDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const QIcon icon = ContactPictureIcon(index.data(TObjContactList::PictureRole).toInt());
        // A null icon leaves whatever decoration the base class set from the model.
        if (!icon.isNull()) {
            option->features |= QStyleOptionViewItem::HasDecoration;
            option->icon = icon;
            // The size is fixed, whatever the icon's own size.
            option->decorationSize = QSize(16, 16);
        }
        if (index.data(TObjContactList::KindRole).toInt() == TObjContactList::GroupNode)
            option->font.setBold(true);
    }
};

} // namespace

TContactTree::TContactTree(QWidget *parent) : QTreeView(parent)
{
    setHeaderHidden(true);
    // No root decoration and no double-click expansion leave the click handler below as the
    // mouse's way to open and close a group.
    setRootIsDecorated(false);
    setIndentation(12);
    setFrameShape(QFrame::NoFrame);
    setUniformRowHeights(true);
    setExpandsOnDoubleClick(false);
    setItemDelegate(new PictureDelegate(this));
    connect(this, &QTreeView::clicked, this, [this](const QModelIndex &index) {
        if (index.data(TObjContactList::KindRole).toInt() == TObjContactList::GroupNode)
            setExpanded(index, !isExpanded(index));
    });
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex &index) {
        // Only top-level rows are groups, and their row number is the group index the model uses;
        // these handlers also fire when applyExpansion sets a group, which only writes back the
        // model's own value.
        if (m_list && !index.parent().isValid())
            m_list->SetGroupExpanded(index.row(), true);
    });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex &index) {
        if (m_list && !index.parent().isValid())
            m_list->SetGroupExpanded(index.row(), false);
    });
}

void TContactTree::SetContactList(TObjContactList *list)
{
    // Drops every connection from the previous list, so its rowsInserted no longer reaches
    // applyExpansion.
    if (m_list)
        disconnect(m_list, nullptr, this, nullptr);
    m_list = list;
    // With null the view shows nothing and no handler is connected.
    setModel(list);
    if (!list)
        return;
    connect(list, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &parent) {
        // Only new top-level rows, that is new groups, reapply the expansion; rows added inside a
        // group do not.
        if (!parent.isValid())
            applyExpansion();
    });
    applyExpansion();
}

// Needs a non-null m_list; it is only called once SetContactList has set one.
void TContactTree::applyExpansion()
{
    // Every group is set from its stored Expanded flag, not just the new ones.
    for (int group = 0; group < m_list->rowCount(); ++group)
        setExpanded(m_list->GroupIndex(group), m_list->Group(group).Expanded);
    if (m_list->rowCount() > 0)
        scrollToTop();
}
