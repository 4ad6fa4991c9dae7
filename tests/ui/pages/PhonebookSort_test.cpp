// The phonebook list's order and quick find over a plain two-column table.
#include "ui/pages/PhonebookSort.h"

#include <QLocale>
#include <QStandardItemModel>

#include <gtest/gtest.h>

namespace {

QStringList shownColumn(const TPhonebookSort &sort, int column)
{
    QStringList texts;
    for (int row = 0; row < sort.rowCount(); ++row)
        texts << sort.index(row, column).data().toString();
    return texts;
}

class PhonebookSortTest : public ::testing::Test {
protected:
    PhonebookSortTest()
    {
        const std::pair<const char *, const char *> rows[] = {
            {"bo", "0733"}, {"Anna", "0811"}, {"smith", "0102"}, {"Smalls", "0555"}};
        for (const auto &[caption, number] : rows)
            m_model.appendRow(
                {new QStandardItem(QString::fromLatin1(caption)), new QStandardItem(QString::fromLatin1(number))});
        m_sort.setSourceModel(&m_model);
    }

    QStandardItemModel m_model;
    TPhonebookSort m_sort;
};

TEST_F(PhonebookSortTest, HeaderClicksFollowTheColumnAndDirection)
{
    // Until the first click the model's order stands.
    EXPECT_EQ(shownColumn(m_sort, 0), QStringList({"bo", "Anna", "smith", "Smalls"}));
    struct Step {
        int column;
        Qt::SortOrder order;
        QStringList captions;
    };
    const Step steps[] = {
        // Another column keeps the (descending) direction; the same column reverses it.
        {1, Qt::DescendingOrder, {"Anna", "bo", "Smalls", "smith"}},
        {1, Qt::AscendingOrder, {"smith", "Smalls", "bo", "Anna"}},
        {0, Qt::AscendingOrder, {"Anna", "bo", "Smalls", "smith"}},
        {0, Qt::DescendingOrder, {"smith", "Smalls", "bo", "Anna"}},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.column);
        EXPECT_EQ(m_sort.ColumnClick(step.column), step.order);
        EXPECT_EQ(m_sort.SortColumn(), step.column);
        EXPECT_EQ(shownColumn(m_sort, 0), step.captions);
    }
    // A new row lands in its sorted place.
    m_model.appendRow({new QStandardItem(QStringLiteral("Bert")), new QStandardItem(QStringLiteral("0999"))});
    EXPECT_EQ(shownColumn(m_sort, 0), QStringList({"smith", "Smalls", "bo", "Bert", "Anna"}));
}

TEST_F(PhonebookSortTest, QuickFindTakesTheFirstShownCaptionInAnyCase)
{
    const std::pair<const char *, int> cases[] = {{"sm", 2}, {"SMA", 3}, {"a", 1}, {"", -1}, {"x", -1}, {"bo ", -1}};
    for (const auto &[text, row] : cases)
        EXPECT_EQ(m_sort.FindRow(QString::fromLatin1(text)), row) << text;
    m_sort.ColumnClick(0); // ascending: Anna, bo, Smalls, smith
    EXPECT_EQ(m_sort.FindRow(QStringLiteral("sm")), 2);
    EXPECT_EQ(m_sort.index(2, 0).data().toString(), "Smalls");
}

// Names sort in the alphabet of the language of the moment: Swedish puts Å, Ä and Ö after
// Z and É with E; English reads each accented letter as its plain one first (so "Ärla"
// before "åsa", as "arla" before "asa"). A language switch sorts the shown rows again.
TEST(PhonebookSortOrder, FollowsTheLanguagesAlphabet)
{
    QStandardItemModel model;
    for (const char *name : {"Anna", "Zoe", "\u00C4rla", "\u00E5sa", "\u00C9mile", "\u00D6rjan"})
        model.appendRow({new QStandardItem(QString::fromUtf8(name)), new QStandardItem()});
    TPhonebookSort sort;
    sort.setSourceModel(&model);
    const QLocale before;
    struct Case {
        QLocale locale;
        const char *order;
    };
    const Case cases[] = {
        {QLocale(QLocale::Swedish, QLocale::Sweden), "Anna \u00C9mile Zoe \u00E5sa \u00C4rla \u00D6rjan"},
        {QLocale(QLocale::English, QLocale::UnitedStates), "Anna \u00C4rla \u00E5sa \u00C9mile \u00D6rjan Zoe"},
    };
    QLocale::setDefault(cases[0].locale);
    ASSERT_EQ(sort.ColumnClick(0), Qt::AscendingOrder);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        QLocale::setDefault(c.locale);
        sort.LocaleChanged();
        EXPECT_EQ(shownColumn(sort, 0).join(QLatin1Char(' ')), QString::fromUtf8(c.order));
    }
    QLocale::setDefault(before);
}

} // namespace
