// The phonebook list's order and quick find; see PhonebookSort.h.
#include "ui/pages/PhonebookSort.h"

#include "core/text/CollateText.h"
#include "ui/widgets/MainIcons.h"

// Dynamic sorting keeps an active sort applied when phonebook rows are added, removed or changed.
TPhonebookSort::TPhonebookSort(QObject *parent) : QSortFilterProxyModel(parent) { setDynamicSortFilter(true); }

Qt::SortOrder TPhonebookSort::ColumnClick(int column)
{
    // Starting from column 0 and descending, a first click on column 0 flips to ascending. A first
    // click on column 1 keeps descending.
    if (column == m_column)
        m_ascending = !m_ascending;
    else
        m_column = column;
    const Qt::SortOrder order = m_ascending ? Qt::AscendingOrder : Qt::DescendingOrder;
    sort(m_column, order);
    return order;
}

int TPhonebookSort::FindRow(const QString &text) const
{
    // Both sides are upper-cased, so "an" matches "Anna". Rows are scanned in their shown order.
    const QString wanted = text.toUpper();
    if (wanted.isEmpty())
        return -1;
    for (int row = 0; row < rowCount(); ++row)
        if (index(row, 0).data().toString().toUpper().startsWith(wanted))
            return row;
    return -1;
}

void TPhonebookSort::LocaleChanged()
{
    // Before the first click, sortColumn is -1 and there is no order to redo.
    if (sortColumn() >= 0)
        invalidate();
}

QVariant TPhonebookSort::data(const QModelIndex &index, int role) const
{
    if (role == Qt::DecorationRole && index.column() == 0)
        return GlyphIcon(TGlyph::PhonebookEntry);
    return QSortFilterProxyModel::data(index, role);
}

bool TPhonebookSort::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    // Rows are compared by their display text only.
    return CollateText(left.data().toString(), right.data().toString()) < 0;
}
