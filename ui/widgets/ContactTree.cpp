// The contact tree view; see ContactTree.h.
#include "ui/widgets/ContactTree.h"

#include "contacts/list/ObjContactList.h"
#include "ui/widgets/MainIcons.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QStyledItemDelegate>

namespace {

// Fills each row's style option from the model first and only then overrides it, so the picture,
// bold group font and text colour here win over whatever the model's own display roles supply.
class PictureDelegate : public QStyledItemDelegate {
public:
    explicit PictureDelegate(TContactTree *tree) : QStyledItemDelegate(tree), m_tree(tree) {}

protected:
    // The picture size follows the tree's current icon size, so SetLargeIcons changes the drawn
    // pictures without touching the model. A null icon from ContactPictureIcon leaves the row as
    // the base made it. Selected rows keep the palette's selected text colour.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const QIcon icon = ContactPictureIcon(index.data(TObjContactList::PictureRole).toInt());
        if (!icon.isNull()) {
            option->features |= QStyleOptionViewItem::HasDecoration;
            option->icon = icon;
            option->decorationSize = m_tree->iconSize();
        }
        if (index.data(TObjContactList::KindRole).toInt() == TObjContactList::GroupNode)
            option->font.setBold(true);
        if (!(option->state & QStyle::State_Selected))
            option->palette.setColor(QPalette::Text, m_tree->TextColor(index));
    }

private:
    TContactTree *m_tree;
};

} // namespace

// Uniform row heights let the view measure one row for all of them. Double clicks do not expand,
// and the root gets no decoration.
TContactTree::TContactTree(QWidget *parent) : QTreeView(parent)
{
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setIndentation(12);
    setFrameShape(QFrame::NoFrame);
    setUniformRowHeights(true);
    setExpandsOnDoubleClick(false);
    setIconSize(QSize(kSmallIconSize, kSmallIconSize));
    setItemDelegate(new PictureDelegate(this));
    // Only top-level rows are groups, and the model learns of them by row number. m_list is
    // checked because the list may already have gone.
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex &index) {
        if (m_list && !index.parent().isValid())
            m_list->SetGroupExpanded(index.row(), true);
    });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex &index) {
        if (m_list && !index.parent().isValid())
            m_list->SetGroupExpanded(index.row(), false);
    });
}

// Disconnecting everything the old list sends to this view stops its rowsInserted from still
// calling applyExpansion. The old selection model is read before setModel replaces it.
void TContactTree::SetContactList(TObjContactList *list)
{
    if (m_list)
        disconnect(m_list, nullptr, this, nullptr);
    m_list = list;
    // The view makes a selection model for each model and leaves the old one to us.
    QItemSelectionModel *oldSelection = selectionModel();
    setModel(list);
    if (oldSelection && oldSelection != selectionModel())
        delete oldSelection;
    // So does its header, which takes the same model, makes one of its own (a child of
    // the header) and is then given the view's: one more would pile up per session.
    for (QItemSelectionModel *spare : header()->findChildren<QItemSelectionModel *>(Qt::FindDirectChildrenOnly))
        if (spare != selectionModel() && spare != header()->selectionModel())
            delete spare;
    // A null list leaves the view empty and connects nothing.
    if (!list)
        return;
    // Rows inserted at the top level are new groups, so every group's expansion is read again from
    // the model.
    connect(list, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &parent) {
        if (!parent.isValid())
            applyExpansion();
    });
    applyExpansion();
}

// Needs a live m_list. setExpanded fires the constructor's expanded and collapsed handlers, which
// write the same flag back to the model. The list scrolls to the top only when it has at least one
// group.
void TContactTree::applyExpansion()
{
    for (int group = 0; group < m_list->rowCount(); ++group)
        setExpanded(m_list->GroupIndex(group), m_list->Group(group).Expanded);
    if (m_list->rowCount() > 0)
        scrollToTop();
}

// The base implementation is never called: any changed range repaints the whole viewport.
void TContactTree::dataChanged(const QModelIndex &, const QModelIndex &, const QList<int> &) { viewport()->update(); }

void TContactTree::SetColorNames(bool on)
{
    // TextColor reads the flag at paint time, so a repaint is all it takes.
    m_colorNames = on;
    viewport()->update();
}

void TContactTree::SetLargeIcons(bool on)
{
    const int size = on ? kLargeIconSize : kSmallIconSize;
    // A new icon size lays the rows out anew.
    setIconSize(QSize(size, size));
}

// Example: a contact with Status 1 is blue, and one with Status 0 or below is maroon, but only
// while name colouring is on. The tag -2 is tested before Plain, so such a group is grey even when
// it is plain.
QColor TContactTree::TextColor(const QModelIndex &index) const
{
    switch (index.data(TObjContactList::KindRole).toInt()) {
    case TObjContactList::ContactNode:
        if (!m_colorNames)
            return Qt::black;
        return index.data(TObjContactList::ContactRole).value<Contact>().Status > 0 ? QColor(0x00, 0x00, 0xFF)
                                                                                    : QColor(0x80, 0x00, 0x00);
    case TObjContactList::GroupNode: {
        if (!m_list)
            return Qt::black;
        const ContactGroup &group = m_list->Group(index.row());
        if (group.Tag == -2)
            return Qt::gray;
        return group.Plain ? QColor(Qt::black) : QColor(0x00, 0x18, 0x4A);
    }
    default: return Qt::black;
    }
}
