// The transfer gauge: range rules and the XOR painting.

#include "ui/widgets/FileGauge.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <stdexcept>

namespace {

// The bounds are long long so that m_max - 1 or m_min + 1 cannot overflow an int at the ends of
// its range.
std::invalid_argument gaugeRangeError(long long low, long long high)
{
    return std::invalid_argument(QStringLiteral("Value must be between %1 and %2").arg(low).arg(high).toStdString());
}

} // namespace

// Render covers every pixel, so Qt need not clear the background before paintEvent.
TFileGauge::TFileGauge(QWidget *parent) : QWidget(parent)
{
    resize(100, 100);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TFileGauge::SetText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    update();
}

void TFileGauge::SetMinValue(int value)
{
    if (value == m_min)
        return;
    // The check comes before any change, so a throw leaves the gauge as it was. A minimum equal to
    // the maximum passes, and PercentDone then gives 0.
    if (!m_loading && value > m_max)
        throw gaugeRangeError(-2147483647LL, static_cast<long long>(m_max) - 1);
    m_min = value;
    // The progress is pulled back into the new range.
    if (m_progress < m_min)
        m_progress = m_min;
    update();
}

void TFileGauge::SetMaxValue(int value)
{
    if (value == m_max)
        return;
    if (!m_loading && value < m_min)
        throw gaugeRangeError(static_cast<long long>(m_min) + 1, 2147483647LL);
    m_max = value;
    if (m_progress > m_max)
        m_progress = m_max;
    update();
}

void TFileGauge::SetProgress(int64_t value)
{
    const int before = PercentDone();
    // The upper bound max(m_min, m_max) keeps std::clamp's low bound at or below its high one even
    // when loading has left min above max. Example: range 0..1,000,000, one repaint per 10,000 of
    // progress.
    m_progress = std::clamp<int64_t>(value, m_min, std::max(m_min, m_max));
    if (PercentDone() != before)
        update();
}

void TFileGauge::SetShowText(bool show)
{
    if (show != m_showText) {
        m_showText = show;
        update();
    }
}

void TFileGauge::SetBorderStyle(BorderStyle style)
{
    if (style != m_border) {
        m_border = style;
        update();
    }
}

void TFileGauge::SetForeColor(const QColor &color)
{
    if (color != m_fore) {
        m_fore = color;
        update();
    }
}

void TFileGauge::SetBackColor(const QColor &color)
{
    if (color != m_back) {
        m_back = color;
        update();
    }
}

int TFileGauge::PercentDone() const
{
    // The range is computed in 64 bits because max - min can overflow an int. Example: min 0, max
    // 200, progress 50 gives 25.
    const int64_t range = static_cast<int64_t>(m_max) - m_min;
    if (range <= 0)
        return 0;
    return static_cast<int>((m_progress - m_min) * 100 / range);
}

QImage TFileGauge::Render() const
{
    // The images are at least 1×1, so a widget of zero size still gets valid images.
    const QSize size = this->size().expandedTo(QSize(1, 1));
    QImage work(size, QImage::Format_RGB32);
    work.fill(Qt::black);
    QRect area = rect();
    // The border line itself is drawn later, in paintEvent, on the pixel ring left out here.
    if (m_border == BorderStyle::Single)
        area.adjust(1, 1, -1, -1);
    const int width = area.width();

    QImage bar(size, QImage::Format_RGB32);
    bar.fill(Qt::black);
    {
        QPainter p(&bar);
        p.fillRect(area, m_back);
        // Example: area width 98 at 50 percent gives a fill of 49 pixels.
        const int fill = std::min(width, static_cast<int>(width * PercentDone() / 100));
        if (fill > 0)
            p.fillRect(QRect(area.left(), area.top(), fill, area.height()), m_fore);
    }
    {
        QPainter p(&work);
        // XOR onto the black work image gives the bar unchanged, and the black outside the area
        // stays black.
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p.drawImage(0, 0, bar);
    }
    // The text is white on black, so under XOR only the glyph pixels invert what lies below them.
    if (m_showText && !m_text.isEmpty()) {
        QImage text(size, QImage::Format_RGB32);
        text.fill(Qt::black);
        {
            QPainter p(&text);
            p.setFont(font());
            p.setPen(Qt::white);
            p.drawText(area, Qt::AlignCenter, m_text);
        }
        QPainter p(&work);
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p.drawImage(0, 0, text);
    }
    return work;
}

void TFileGauge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.drawImage(0, 0, Render());
    if (m_border == BorderStyle::Single) {
        p.setPen(palette().color(QPalette::WindowText));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}
