// The alert pop-up; see AlertPopup.h.
#include "ui/widgets/AlertPopup.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

// As a frameless, always-on-top tool window that accepts no focus, the notice never takes the
// keyboard from the user's window.
TAlertWindow::TAlertWindow(const QImage &icon, const QImage &background, const QString &html, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      m_icon(icon), m_background(background)
{
    setObjectName(QStringLiteral("alertMessage"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(TAlertPopup::kWidth, TAlertPopup::kHeight);
    auto *layout = new QVBoxLayout(this);
    // The top margin leaves room for the icon, capped at 32 pixels, plus a 4-pixel gap. For
    // example, an icon 48 high gives 8 + 32 + 4 = 44.
    layout->setContentsMargins(8, 8 + (m_icon.isNull() ? 0 : std::min(m_icon.height(), 32) + 4), 8, 8);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("alertText"));
    m_text->setTextFormat(Qt::RichText);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setWordWrap(true);
    m_text->setFocusPolicy(Qt::NoFocus);
    // Links are clickable but never opened by the label; linkActivated reaches ShowPopUp's handler
    // instead.
    m_text->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    m_text->setOpenExternalLinks(false);
    m_text->setText(html);
    layout->addWidget(m_text);
}

void TAlertWindow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (!m_background.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(rect(), m_background);
    } else {
        // Without a background picture, a vertical gradient from #FFCC99 to white fills the
        // notice.
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0, QColor(0xFF, 0xCC, 0x99));
        gradient.setColorAt(1, Qt::white);
        p.fillRect(rect(), gradient);
    }
    p.setPen(QColor(0xC0, 0x90, 0x60));
    // Shrinking by one pixel keeps the right and bottom border lines inside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    if (!m_icon.isNull())
        p.drawImage(QRect(8, 8, std::min(m_icon.width(), 32), std::min(m_icon.height(), 32)), m_icon);
}

TAlertPopup::TAlertPopup(Scheduler &scheduler, QObject *parent) : QObject(parent), m_scheduler(scheduler) {}

TAlertPopup::~TAlertPopup()
{
    // The QPointer is null for windows already deleted, so only live windows are deleted here.
    for (const auto &notice : m_notices)
        delete notice->window.data();
}

std::vector<TAlertWindow *> TAlertPopup::Windows() const
{
    std::vector<TAlertWindow *> windows;
    for (const auto &notice : m_notices)
        if (notice->window)
            windows.push_back(notice->window);
    return windows;
}

bool TAlertPopup::HasNotice(int32_t alertType, int32_t dataTag) const
{
    return std::any_of(m_notices.begin(), m_notices.end(), [&](const auto &notice) {
        return notice->window && notice->type == alertType && notice->data == dataTag;
    });
}

void TAlertPopup::ShowPopUp()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Without a primary screen, an 800 x 600 area is assumed.
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
    // Above the notices still up: the one placed highest decides.
    int bottom = area.bottom() - kBottomInset;
    // With a work area ending at y 1079, the first notice gets a top of 957. A second notice gets
    // a bottom of min(1077, 957 - 3) = 954 and a top of 834.
    for (const auto &notice : m_notices)
        bottom = std::min(bottom, notice->target.y() - kMargin - 1);
    const QPoint target(area.right() - kRightInset - kWidth + 1, bottom - kHeight + 1);
    // A column of notices as high as the work area is all that can be read; a burst of
    // alerts (many contacts coming online at once) adds no windows beyond it.
    if (target.y() < area.top() && !m_notices.empty())
        return;

    auto notice = std::make_unique<Notice>();
    auto *window = new TAlertWindow(m_icon, m_background, m_html);
    notice->window = window;
    notice->target = target;
    // The type and data are copied now, so a later link click reports the values the notice was
    // shown with, even after AlertType or DataTag change.
    const int32_t type = AlertType;
    const int32_t data = DataTag;
    notice->type = type;
    notice->data = data;
    connect(window->Text(), &QLabel::linkActivated, this,
            [this, type, data](const QString &link) { emit linkClicked(type, data, link); });

    // Slides up from below the work area's bottom edge; a desktop that places windows
    // itself (Wayland) may show it elsewhere.
    window->move(target.x(), std::max(target.y(), area.bottom() + 1));
    window->show();
    Notice *raw = notice.get();
    // Every 15 ms the notice moves up 9 pixels, clamped at its target, where the timer stops. The
    // raw pointer holds because the notice owns this timer.
    notice->slide = m_scheduler.repeatingTimer([raw] {
        if (!raw->window)
            return;
        const int y = std::max(raw->target.y(), raw->window->y() - kStepPixels);
        raw->window->move(raw->target.x(), y);
        if (y == raw->target.y())
            raw->slide->stop();
    });
    notice->slide->start(kStepMs);
    // The hide timer starts together with the slide, so kShowMs is counted from ShowPopUp.
    notice->hide = m_scheduler.singleShotTimer([this, window] { drop(window); });
    notice->hide->start(kShowMs);
    m_notices.push_back(std::move(notice));
}

void TAlertPopup::drop(TAlertWindow *window)
{
    // A window that is no longer listed is ignored.
    const auto it = std::find_if(m_notices.begin(), m_notices.end(),
                                 [window](const auto &notice) { return notice->window == window; });
    if (it == m_notices.end())
        return;
    // The window is deleted later rather than at once, because drop runs inside a timer callback.
    if ((*it)->window)
        (*it)->window->deleteLater();
    // Runs from the notice's own timer, which may be destroyed from inside its callback.
    m_notices.erase(it);
}
