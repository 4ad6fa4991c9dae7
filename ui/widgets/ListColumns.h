#pragma once
// Column widths of the dialogs' report lists: each column as wide as its header and rows
// need, never narrower than the width it was laid out with, so that translated captions
// and longer names show whole.

#include <initializer_list>

class QTreeWidget;

// Widens column i to fit what it shows, at least to the i-th of minimumWidths; columns
// past the list of widths are left as they are (a stretched last column keeps the rest).
void FitListColumns(QTreeWidget &list, std::initializer_list<int> minimumWidths);
