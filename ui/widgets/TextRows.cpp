// Rows tall enough for their text; see TextRows.h.
#include "ui/widgets/TextRows.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {

// The letters of the code page that reach highest above their line and lowest below it.
QString tallLetters() { return QStringLiteral(u"\u00C5\u00C2\u00C9\u00CA\u00D6\u0160\u017D\u00DD\u0178\u00C7gjpqy"); }

class TextRowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        const QFontMetrics metrics(item.font);
        // Relative to the base line, which lies ascent below the line's top.
        const QRect ink = metrics.boundingRect(tallLetters());
        const int above = std::max(0, -ink.top() - metrics.ascent());
        const int below = std::max(0, ink.bottom() + 1 - metrics.descent());
        // The line is centred in its row: what reaches past one side needs as much room on
        // the other.
        size.setHeight(std::max(size.height(), metrics.height() + 2 * std::max(above, below)));
        return size;
    }
};

} // namespace

void FitRowsToText(QAbstractItemView &list) { list.setItemDelegate(new TextRowDelegate(&list)); }
