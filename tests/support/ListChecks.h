#pragma once
// Checks of the dialogs' report lists as the user sees them.

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetrics>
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

// The rows of list whose first column cuts its text as it is drawn, centred on its line:
// the dots of an "Ö" or the accent of an "É" reaching past the row's top, say.
inline QStringList CutOffRows(QTreeWidget &list)
{
    QApplication::processEvents();
    QStringList cut;
    const QFontMetrics metrics(list.font());
    for (int i = 0; i < list.topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = list.topLevelItem(i);
        const QRect row = list.visualItemRect(item);
        const int baseline = row.top() + (row.height() - metrics.height()) / 2 + metrics.ascent();
        const QRect ink = metrics.boundingRect(item->text(0)).translated(0, baseline);
        if (ink.top() < row.top() || ink.bottom() > row.bottom())
            cut.append(item->text(0));
    }
    return cut;
}
