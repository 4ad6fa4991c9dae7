#pragma once
// Rows of the dialogs' lists tall enough for their text. A style may make a row of plain
// text exactly one line high, and the dots of an "Ö" or the accent of an "É" reach above
// the line: such a row would cut them off. Lists with a picture in every row are tall
// enough already.

class QAbstractItemView;

// Gives the list rows that hold the tallest accented capitals and the deepest descenders
// of the code page whole, in the list's font of the moment.
void FitRowsToText(QAbstractItemView &list);
