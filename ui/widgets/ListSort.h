#pragma once
// Sorting of the report-style lists in the dialogs: a header click sorts by that column,
// a second click on the sort column reverses the direction, and a click on another
// column keeps the direction. Texts compare in the order of the language of the moment
// (CollateText). Column 0 is the row's caption, column n its n-th further text.

class QTreeWidget;

struct ListSortState {
    int column = -1; // none yet
    bool ascending = true;
};

// A click on the header of column: the state follows, then the rows are sorted.
void ListColumnClick(QTreeWidget &list, ListSortState &state, int column);
// Sorts the rows by the state as it is (nothing without a sort column); the current row
// stays current.
void SortListRows(QTreeWidget &list, const ListSortState &state);
