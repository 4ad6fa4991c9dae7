// Sorting of the dialogs' report lists; see ListSort.h.
#include "ui/widgets/ListSort.h"

#include "core/text/CollateText.h"

#include <QList>
#include <QTreeWidget>

#include <algorithm>

void ListColumnClick(QTreeWidget &list, ListSortState &state, int column)
{
    // A click on the sort column flips the direction; a click on any other column keeps the
    // direction, so the first click on a fresh state (column -1) sorts ascending.
    if (column == state.column)
        state.ascending = !state.ascending;
    else
        state.column = column;
    SortListRows(list, state);
}

void SortListRows(QTreeWidget &list, const ListSortState &state)
{
    // Covers the fresh state (-1) and a column the list no longer has; the rows then keep their
    // order.
    if (state.column < 0 || state.column >= list.columnCount())
        return;
    // The current and selected rows are noted before the rows are taken out, because taking a row
    // out of the tree drops it from the selection; both are restored once the rows are back.
    QTreeWidgetItem *current = list.currentItem();
    const QList<QTreeWidgetItem *> selected = list.selectedItems();
    QList<QTreeWidgetItem *> rows;
    while (list.topLevelItemCount() > 0)
        rows.append(list.takeTopLevelItem(0));
    const int column = state.column;
    const bool ascending = state.ascending;
    // A stable sort keeps rows with equal texts in their previous order, so sorting by one column
    // and then another keeps the first order among ties.
    std::stable_sort(rows.begin(), rows.end(), [column, ascending](QTreeWidgetItem *a, QTreeWidgetItem *b) {
        const int order = CollateText(a->text(column), b->text(column));
        // Descending flips the comparison rather than reversing the result, so equal rows keep
        // their order in both directions.
        return ascending ? order < 0 : order > 0;
    });
    list.addTopLevelItems(rows);
    if (current)
        list.setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
    for (QTreeWidgetItem *item : selected)
        item->setSelected(true);
}
