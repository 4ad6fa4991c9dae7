// The ad strip; see ZelvoAdPanel.h.
#include "ui/widgets/ZelvoAdPanel.h"

#include "platform/Shell.h"
#include "ui/widgets/PlainToolTip.h"

#include <QBuffer>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QMovie>
#include <QPainter>

// The rotator gets the scheduler, fetcher, clock and minute length; every banner it picks later
// reaches ShowAd through the OnShow hook set below.
TZelvoAd::TZelvoAd(Scheduler &scheduler, std::unique_ptr<TAdFetcher> fetcher, std::function<int64_t()> clockMs,
                   int minuteMs, QWidget *parent)
    : QFrame(parent), m_rotator(scheduler, std::move(fetcher), std::move(clockMs), minuteMs)
{
    setFixedHeight(kPanelHeight);
    // The strip keeps a border of one pixel that draws nothing: it sits flush with the
    // window, and only the banner has a frame.
    setFrameShape(QFrame::NoFrame);
    setContentsMargins(1, 1, 1, 1);
    // By default a click goes to the platform opener; callers may replace OpenLink, or clear it so
    // that clicks do nothing.
    OpenLink = [](const std::string &url) { platform::openLink(url); };
    m_picture = new QLabel(this);
    m_picture->setObjectName(QStringLiteral("ad_picture"));
    m_gifLabel = new QLabel(this);
    m_gifLabel->setObjectName(QStringLiteral("ad_gif"));
    // Both labels share size and centring and stay hidden until the first ad arrives. Each reports
    // to eventFilter, so a click on whichever label is showing opens the link.
    for (QLabel *label : {m_picture, m_gifLabel}) {
        label->setFixedSize(kBannerWidth, kBannerHeight);
        label->setAlignment(Qt::AlignCenter);
        label->hide();
        label->installEventFilter(this);
    }
    m_rotator.OnShow = [this](const TAdRecord &ad, const QImage &picture) { ShowAd(ad, picture); };
    PlaceBanners();
}

TZelvoAd::~TZelvoAd()
{
    // The hook is cleared before deactivating, so nothing the rotator does while stopping can
    // reach ShowAd on a panel that is being destroyed.
    m_rotator.OnShow = nullptr;
    m_rotator.SetActive(false);
}

QRect TZelvoAd::BannerRect() const
{
    // With a width of 400 and the fixed height of 89, the banner sits at x = (400 - 234) / 2 = 83
    // and y = (89 - 60) / 2 = 14, because integer division drops the half pixel.
    return QRect((width() - kBannerWidth) / 2, (height() - kBannerHeight) / 2, kBannerWidth, kBannerHeight);
}

void TZelvoAd::PlaceBanners()
{
    // The two labels are stacked at the same spot, and ShowAd keeps only one of them visible.
    for (QLabel *label : {m_picture, m_gifLabel})
        label->move(BannerRect().topLeft());
}

void TZelvoAd::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    PlaceBanners();
}

void TZelvoAd::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setPen(Qt::black);
    painter.setBrush(Qt::white);
    // A 1-pixel pen outlines size + 1 pixels, so the rect grown by one pixel up and left frames
    // the banner one pixel outside on every side. With the banner at x 83..316, the frame lines
    // fall at 82 and 317.
    painter.drawRect(BannerRect().adjusted(-1, -1, 0, 0));
}

void TZelvoAd::ShowAd(const TAdRecord &ad, const QImage &picture)
{
    // The link is kept for later clicks. An ad without one gets the arrow cursor, and a click on
    // it does nothing.
    m_url = ad.url;
    const QCursor cursor = ad.url.empty() ? QCursor(Qt::ArrowCursor) : QCursor(Qt::PointingHandCursor);
    // The ad server's title is shown as it stands, never as markup.
    const QString hint = PlainToolTip(QString::fromStdString(ad.title));
    for (QLabel *label : {m_picture, m_gifLabel}) {
        label->setCursor(cursor);
        label->setToolTip(hint);
    }
    if (ad.kind == TAdKind::Gif) {
        // The old movie and buffer are deleted later, not at once. The label drops the old movie
        // only when setMovie installs the new one.
        if (m_movie) {
            m_movie->stop();
            m_movie->deleteLater();
            m_gifBuffer->deleteLater();
        }
        // The buffer owns its own copy of the GIF bytes and must stay open while the movie reads
        // from it. An empty format lets QMovie detect the type from the data.
        m_gifBuffer = new QBuffer(this);
        m_gifBuffer->setData(ad.data);
        m_gifBuffer->open(QIODevice::ReadOnly);
        m_movie = new QMovie(m_gifBuffer, QByteArray(), this);
        m_gifLabel->setMovie(m_movie);
        m_movie->start();
        m_picture->hide();
        m_gifLabel->show();
    } else {
        // The old movie is only stopped; it and its buffer live on until the next GIF replaces
        // them. Still images come in already decoded, not from ad.data.
        if (m_movie)
            m_movie->stop();
        m_picture->setPixmap(QPixmap::fromImage(picture));
        m_gifLabel->hide();
        m_picture->show();
    }
}

bool TZelvoAd::eventFilter(QObject *watched, QEvent *event)
{
    // Only a left-button release on a banner label opens the link, and returning true consumes it.
    // Every other event goes on to the base filter.
    if ((watched == m_picture || watched == m_gifLabel) && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        OpenInBrowser();
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

void TZelvoAd::OpenInBrowser()
{
    // Only web links leave the panel, each as one argument of the opener.
    if (m_rotator.Current() && platform::isOpenableLink(m_url) && OpenLink)
        OpenLink(m_url);
}
