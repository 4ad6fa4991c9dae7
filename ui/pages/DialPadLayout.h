#pragma once
// TDialPadLayout: the dial pad's twelve keys in three columns (1 2 3 / 4 5 6 / 7 8 9 / * 0 #)
// and the clear button under the middle column. The middle column is centred, the side
// columns lie one key width plus 6 pixels to each side; the rows stand from the top. A
// short page takes height from the rows, never from the gaps between them, down to what
// a key's caption needs; below that the layout asks for more room than it has.

#include <QLayout>
#include <QList>

class TDialPadLayout final : public QLayout {
public:
    static constexpr int kKeyWidth = 52;
    static constexpr int kKeyHeight = 36;
    static constexpr int kClearHeight = 30;
    static constexpr int kGap = 6;

    explicit TDialPadLayout(QWidget *parent);
    ~TDialPadLayout() override;

    // Widgets are added in reading order: the twelve keys, then the clear button.
    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    static constexpr int kKeys = 12;
    static constexpr int kRows = 5;

    // The height every row needs at least, and the width of the clear button.
    int minimumRowHeight() const;
    int clearWidth() const;
    QSize sizeWith(int keyHeight, int clearHeight) const;

    QList<QLayoutItem *> m_items;
};
