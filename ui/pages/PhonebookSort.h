#pragma once
// The phonebook list's order, quick find and rows' picture: a proxy over the phonebook
// table that sorts on a header click (in the alphabet of the language of the moment,
// CollateText; the sorted column's second click reverses the direction, another column
// keeps it), finds the first shown entry whose caption starts with a typed text and puts
// the entry picture before every caption. Until the first click the rows keep the
// model's order; a language switch sorts them again in the new alphabet.

#include <QSortFilterProxyModel>

class TPhonebookSort : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit TPhonebookSort(QObject *parent = nullptr);

    // A click on a column header: sorts the rows and returns the new direction.
    Qt::SortOrder ColumnClick(int column);
    int SortColumn() const { return m_column; }
    bool Ascending() const { return m_ascending; }
    // The first shown row whose caption starts with text, in any letter case; -1 for an
    // empty text or when none does.
    int FindRow(const QString &text) const;
    // The language, and with it the alphabet, changed: the sorted rows take the new order.
    void LocaleChanged();

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    int m_column = 0;
    bool m_ascending = false;
};
