// The dial pad's arrangement: three centred key columns one key width plus 6 pixels apart,
// the clear button under the middle one, rows from the top; see DialPadLayout.h.
#include "ui/pages/DialPadLayout.h"

#include <QWidget>

#include <algorithm>

TDialPadLayout::TDialPadLayout(QWidget *parent) : QLayout(parent) {}

TDialPadLayout::~TDialPadLayout()
{
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void TDialPadLayout::addItem(QLayoutItem *item) { m_items.append(item); }

int TDialPadLayout::count() const { return static_cast<int>(m_items.size()); }

QLayoutItem *TDialPadLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem *TDialPadLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

int TDialPadLayout::minimumRowHeight() const
{
    // What the captions need in the style and font of the day.
    int least = 0;
    for (const QLayoutItem *item : m_items)
        least = std::max(least, item->minimumSize().height());
    return least;
}

int TDialPadLayout::clearWidth() const
{
    return m_items.size() > kKeys ? std::max(kKeyWidth, m_items.at(kKeys)->sizeHint().width()) : kKeyWidth;
}

QSize TDialPadLayout::sizeWith(int keyHeight, int clearHeight) const
{
    const QMargins margins = contentsMargins();
    const int width = std::max(3 * kKeyWidth + 2 * kGap, clearWidth());
    const int height = (kRows - 1) * keyHeight + clearHeight + (kRows - 1) * kGap;
    return QSize(width + margins.left() + margins.right(), height + margins.top() + margins.bottom());
}

QSize TDialPadLayout::sizeHint() const
{
    const int least = minimumRowHeight();
    return sizeWith(std::max(kKeyHeight, least), std::max(kClearHeight, least));
}

QSize TDialPadLayout::minimumSize() const
{
    const int least = minimumRowHeight();
    return sizeWith(least, least);
}

void TDialPadLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    const QRect area = rect.marginsRemoved(contentsMargins());
    const int least = minimumRowHeight();
    int key = std::max(kKeyHeight, least);
    int clear = std::max(kClearHeight, least);
    // Short of room the rows share what there is; the gaps stay.
    const int room = area.height() - (kRows - 1) * kGap;
    if ((kRows - 1) * key + clear > room) {
        clear = std::max(least, std::min(clear, room / kRows));
        key = std::max(least, (room - clear) / (kRows - 1));
    }
    // The buttons take the sizes worked out here, whatever their own size policies say.
    const auto place = [this](int index, const QRect &bounds) {
        if (QWidget *widget = m_items.at(index)->widget())
            widget->setGeometry(bounds);
        else
            m_items.at(index)->setGeometry(bounds);
    };
    const int middle = rect.left() + rect.width() / 2;
    for (int i = 0; i < std::min(count(), kKeys); ++i) {
        const int column = i % 3 - 1;
        const int row = i / 3;
        place(i, QRect(middle - kKeyWidth / 2 + column * (kKeyWidth + kGap), area.top() + row * (key + kGap), kKeyWidth,
                       key));
    }
    if (count() > kKeys) {
        const int width = clearWidth();
        place(kKeys, QRect(middle - width / 2, area.top() + (kRows - 1) * (key + kGap), width, clear));
    }
}
