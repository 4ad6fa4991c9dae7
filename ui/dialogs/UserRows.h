#pragma once
// The report lists of the user dialogs (search results, pending requests): one row per
// ListRow of a model with the contact picture in the first column, and the index of the
// model's record kept with each row, so that sorting never loses it.

#include "contacts/list/Contact.h"

#include <QStringList>

#include <functional>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

class QPushButton;
class TLangMod;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

// A read-only list with whole-row selection, one selected row at most, and the given
// columns (caption, width); the first is the picture column.
QTreeWidget *MakeUserList(QWidget *parent, const char *name, std::initializer_list<std::pair<QString, int>> columns);
// The rows in place of what the list held; row i keeps the index i.
void FillUserRows(QTreeWidget &list, const std::vector<ListRow> &rows);
// The record index a row keeps; -1 for none.
int UserRowRecord(const QTreeWidgetItem *item);
void SetUserRowPicture(QTreeWidgetItem &item, int picture);
// Gives the rows' gender column the words of the active language; genderOf tells the
// gender (1 male, any other female) of a record index, nothing for a row to leave.
void RetranslateGenderColumn(QTreeWidget &list, int column, const TLangMod &lang,
                             const std::function<std::optional<int>(int record)> &genderOf);
// A button of the user dialogs: Enter in a field never presses it for the field.
QPushButton *MakeUserDialogButton(QWidget *parent, const char *name, const char *caption);
