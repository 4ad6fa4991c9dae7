// The user dialogs' report lists; see UserRows.h.
#include "ui/dialogs/UserRows.h"

#include "core/brand/LangKeys.h"
#include "core/brand/LangMod.h"
#include "ui/widgets/MainIcons.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>

namespace {
// The data role that holds a row's record index in column 0; FillUserRows writes it and
// UserRowRecord reads it.
constexpr int kUserRowRecordRole = Qt::UserRole + 1;
}

QTreeWidget *MakeUserList(QWidget *parent, const char *name, std::initializer_list<std::pair<QString, int>> columns)
{
    auto *list = new QTreeWidget(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->setRootIsDecorated(false);
    list->setAllColumnsShowFocus(true);
    list->setUniformRowHeights(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setIconSize(QSize(16, 16));
    // Header clicks are reported, but no sort indicator is shown, and the last column keeps its
    // given width rather than stretching.
    list->header()->setSectionsClickable(true);
    list->header()->setSortIndicatorShown(false);
    list->header()->setStretchLastSection(false);
    QStringList captions;
    for (const auto &column : columns)
        captions.append(column.first);
    list->setHeaderLabels(captions);
    // Widths follow the same order as the captions, so column i gets the width of the i-th pair.
    int index = 0;
    for (const auto &column : columns)
        list->setColumnWidth(index++, column.second);
    return list;
}

void FillUserRows(QTreeWidget &list, const std::vector<ListRow> &rows)
{
    // clear deletes the old items, so pointers to rows of an earlier fill must not be kept.
    list.clear();
    QList<QTreeWidgetItem *> items;
    items.reserve(static_cast<qsizetype>(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        const ListRow &row = rows[i];
        // Column 0 takes the caption and the following columns take the sub-items in order; a
        // shorter subItems leaves the later columns empty.
        auto *item = new QTreeWidgetItem(QStringList{row.caption} + row.subItems);
        SetUserRowPicture(*item, row.picture);
        // The index rides on the item itself, so it stays right after the list sorts its rows.
        item->setData(0, kUserRowRecordRole, static_cast<int>(i));
        items.append(item);
    }
    list.addTopLevelItems(items);
}

int UserRowRecord(const QTreeWidgetItem *item)
{
    if (!item)
        return -1;
    bool ok = false;
    // A row that FillUserRows never filled has no data in the role, so toInt fails and -1 comes
    // back.
    const int index = item->data(0, kUserRowRecordRole).toInt(&ok);
    return ok ? index : -1;
}

void SetUserRowPicture(QTreeWidgetItem &item, int picture) { item.setIcon(0, ContactPictureIcon(picture)); }

QPushButton *MakeUserDialogButton(QWidget *parent, const char *name, const char *caption)
{
    auto *button = new QPushButton(QString::fromUtf8(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    return button;
}

void RetranslateGenderColumn(QTreeWidget &list, int column, const TLangMod &lang,
                             const std::function<std::optional<int>(int record)> &genderOf)
{
    const QString male = lang.GetText(LangKey::fld_male);
    const QString female = lang.GetText(LangKey::fld_female);
    for (int i = 0; i < list.topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = list.topLevelItem(i);
        // A row without a record gives -1, which genderOf receives like any index; an empty answer
        // keeps the row's text.
        if (const std::optional<int> gender = genderOf(UserRowRecord(row)))
            row->setText(column, *gender == 1 ? male : female);
    }
}
