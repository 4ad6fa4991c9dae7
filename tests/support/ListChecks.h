#pragma once
// Checks of the dialogs' report lists as the user sees them.

#include <QAbstractItemView>
#include <QHeaderView>
#include <QString>
#include <QStringList>
#include <QTreeWidget>

#include <algorithm>

// The columns of list, as "column N", narrower than their header or a row's text with its
// picture and font need: the ones that show a text cut off ("Voice mess...").
inline QStringList CutOffColumns(QTreeWidget &list)
{
    // The view's measure of a column's rows is public only through its base.
    QAbstractItemView &view = list;
    QStringList cut;
    for (int column = 0; column < list.columnCount(); ++column) {
        const int needed = std::max(view.sizeHintForColumn(column), list.header()->sectionSizeHint(column));
        if (list.columnWidth(column) < needed)
            cut.append(QStringLiteral("column %1: %2 of %3").arg(column).arg(list.columnWidth(column)).arg(needed));
    }
    return cut;
}
