// Icons made on first use; see DeferredIcon.h.
#include "ui/widgets/DeferredIcon.h"

#include <QIconEngine>
#include <QPainter>

#include <memory>
#include <optional>
#include <utility>

namespace {

// What every copy of one deferred icon shares: the maker until it has run, then its icon.
class IconSource {
public:
    explicit IconSource(std::function<QIcon()> make) : m_make(std::move(make)) {}

    const QIcon &icon()
    {
        if (!m_icon) {
            m_icon = m_make ? m_make() : QIcon();
            m_make = nullptr;
        }
        return *m_icon;
    }

private:
    std::function<QIcon()> m_make;
    std::optional<QIcon> m_icon;
};

class DeferredIconEngine final : public QIconEngine {
public:
    explicit DeferredIconEngine(std::shared_ptr<IconSource> source) : m_source(std::move(source)) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // The size comes in device pixels; the icon is asked in its own.
        return icon().pixmap((QSizeF(size) / scale).toSize(), scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    QString iconName() override { return icon().name(); }
    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("DeferredIconEngine"); }
    QIconEngine *clone() const override { return new DeferredIconEngine(*this); }

    // A picture added to one copy belongs to that copy alone, as with any icon.
    void addPixmap(const QPixmap &pixmap, QIcon::Mode mode, QIcon::State state) override
    {
        ownIcon().addPixmap(pixmap, mode, state);
    }
    void addFile(const QString &fileName, const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        ownIcon().addFile(fileName, size, mode, state);
    }

private:
    const QIcon &icon() { return m_own ? *m_own : m_source->icon(); }
    QIcon &ownIcon()
    {
        if (!m_own)
            m_own = m_source->icon();
        return *m_own;
    }

    std::shared_ptr<IconSource> m_source;
    std::optional<QIcon> m_own;
};

} // namespace

QIcon DeferredIcon(std::function<QIcon()> make)
{
    return QIcon(new DeferredIconEngine(std::make_shared<IconSource>(std::move(make))));
}
