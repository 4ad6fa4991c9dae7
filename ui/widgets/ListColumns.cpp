// Column widths of the dialogs' report lists; see ListColumns.h.
#include "ui/widgets/ListColumns.h"

#include <QTreeWidget>

#include <algorithm>

void FitListColumns(QTreeWidget &list, std::initializer_list<int> minimumWidths)
{
    int column = 0;
    for (const int minimum : minimumWidths) {
        // Header text, pictures and bold rows count: the view measures what it draws.
        list.resizeColumnToContents(column);
        list.setColumnWidth(column, std::max(minimum, list.columnWidth(column)));
        ++column;
    }
}
