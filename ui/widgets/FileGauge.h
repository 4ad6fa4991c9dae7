#pragma once
// A horizontal progress bar with a text on it. The bar and the text are combined with
// the background by XOR, so the text shows in the inverse colour of whatever lies under
// it, on the filled and on the empty part alike.

#include <QColor>
#include <QWidget>

#include <cstdint>

class TFileGauge : public QWidget {
    Q_OBJECT
public:
    enum class BorderStyle { None, Single };

    explicit TFileGauge(QWidget *parent = nullptr);

    QString Text() const { return m_text; }
    void SetText(const QString &text);
    int MinValue() const { return m_min; }
    int MaxValue() const { return m_max; }
    int64_t Progress() const { return m_progress; }
    // Raise std::invalid_argument ("Value must be between %d and %d") when the range
    // would turn over, except while loading.
    void SetMinValue(int value);
    void SetMaxValue(int value);
    // Clamped to the range; repaints only when the percentage changes.
    void SetProgress(int64_t value);
    bool ShowText() const { return m_showText; }
    void SetShowText(bool show);
    BorderStyle Border() const { return m_border; }
    void SetBorderStyle(BorderStyle style);
    QColor ForeColor() const { return m_fore; }
    void SetForeColor(const QColor &color);
    QColor BackColor() const { return m_back; }
    void SetBackColor(const QColor &color);
    // While loading, the range is taken as given.
    void SetLoading(bool loading) { m_loading = loading; }

    // trunc((Progress - Min) * 100 / (Max - Min)), 0 for an empty range.
    int PercentDone() const;

    // The picture the gauge paints, for its own paint event and for tests.
    QImage Render() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    int m_min = 0;
    int m_max = 100;
    int64_t m_progress = 0;
    bool m_showText = true;
    BorderStyle m_border = BorderStyle::Single;
    QColor m_fore = Qt::black;
    QColor m_back = Qt::white;
    bool m_loading = false;
};
