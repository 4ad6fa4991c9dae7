// Tray icon over QSystemTrayIcon; see ObjTrayIcon.h.
#include "ui/widgets/ObjTrayIcon.h"

#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <QMenu>
#include <QStyleHints>
#include <QSystemTrayIcon>
#include <QWidget>

// Opens the double-click window: pressed at 1000 ms with a 500 ms interval, the deadline is 1500.
void TrayClickMachine::leftDown(int64_t now)
{
    m_timerRunning = true;
    m_deadline = now + m_doubleClickMs;
    m_leftDown = true;
}

TrayClickMachine::Event TrayClickMachine::leftUp(int64_t now)
{
    // A release after the deadline ends the window here even if the timer has not fired yet.
    if (m_timerRunning && now >= m_deadline)
        m_timerRunning = false;
    Event event = Event::None;
    if (m_leftDown) {
        // A release after a press leaves a click pending. Once the window is over the click is
        // reported at once; within it, the report waits for timerExpired, so a double click can
        // cancel it. Released at 1100 with the deadline at 1500, this returns None.
        m_clickPending = true;
        if (!m_timerRunning) {
            m_clickPending = false;
            event = Event::Click;
        }
    }
    // A release with no press seen before it returns None.
    m_leftDown = false;
    return event;
}

void TrayClickMachine::doubleClick()
{
    // The pending click is dropped, and the next timer expiry reports nothing.
    m_clickPending = false;
    m_doubleClickSeen = true;
}

TrayClickMachine::Event TrayClickMachine::timerExpired()
{
    m_timerRunning = false;
    Event event = Event::None;
    // Reports the pending click only when no double click came within the window, then clears the
    // flag for the next window.
    if (!m_doubleClickSeen && m_clickPending) {
        m_clickPending = false;
        event = Event::Click;
    }
    m_doubleClickSeen = false;
    return event;
}

TObjTrayIcon::TObjTrayIcon(QWidget *owner, Scheduler &scheduler)
    : QObject(owner), m_owner(owner), m_tray(new QSystemTrayIcon(this)),
      m_clicks(QApplication::styleHints()->mouseDoubleClickInterval()),
      m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    m_hint = QApplication::applicationDisplayName();
    m_icon = QApplication::windowIcon();
    m_cycleTimer = scheduler.repeatingTimer([this] { onCycleTick(); });
    m_clickTimer = scheduler.singleShotTimer([this] { onClickTimer(); });

    // The tray reports a press and release as one activation; Context is the right
    // button, which shows the menu ourselves so that the Enabled flag holds for it too.
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        switch (reason) {
        case QSystemTrayIcon::Trigger:
            // The tray gives no separate press and release, so both run at once; the release comes
            // within the window, and the click is reported by the click timer unless a DoubleClick
            // arrives first.
            MouseLeftDown();
            MouseLeftUp();
            break;
        case QSystemTrayIcon::DoubleClick: MouseDoubleClick(); break;
        case QSystemTrayIcon::Context: MouseRightClick(); break;
        default: break;
        }
    });
    // Pushes the application's icon and tip to the tray before it is shown.
    ModifyIcon();
}

TObjTrayIcon::~TObjTrayIcon() { m_tray->hide(); }

bool TObjTrayIcon::TrayAvailable() { return QSystemTrayIcon::isSystemTrayAvailable(); }

QString TObjTrayIcon::ShownTip() const
{
    // An empty tip when there is no hint or it is switched off; a longer hint is cut to kMaxHint
    // characters.
    if (m_hint.isEmpty() || !m_showHint)
        return {};
    return m_hint.left(kMaxHint);
}

void TObjTrayIcon::ModifyIcon()
{
    m_tray->setIcon(m_icon);
    m_tray->setToolTip(ShownTip());
}

void TObjTrayIcon::SetIcon(const QIcon &icon)
{
    m_icon = icon;
    ModifyIcon();
}

void TObjTrayIcon::SetHint(const QString &hint)
{
    m_hint = hint;
    ModifyIcon();
}

void TObjTrayIcon::SetShowHint(bool show)
{
    m_showHint = show;
    ModifyIcon();
}

void TObjTrayIcon::ShowIcon()
{
    m_iconVisible = true;
    ModifyIcon();
    m_tray->show();
}

void TObjTrayIcon::HideIcon()
{
    m_iconVisible = false;
    m_tray->hide();
}

void TObjTrayIcon::SetIconVisible(bool visible)
{
    if (visible)
        ShowIcon();
    else
        HideIcon();
}

void TObjTrayIcon::SetPopupMenu(QMenu *menu) { m_menu = menu; }

void TObjTrayIcon::SetIconList(const std::vector<QIcon> &icons)
{
    m_iconList = icons;
    // Shows the new list's first icon; with an empty list only the index goes back to 0.
    SetIconIndex(0);
}

void TObjTrayIcon::SetIconIndex(int index)
{
    if (m_iconList.empty()) {
        m_iconIndex = 0;
        return;
    }
    const int last = static_cast<int>(m_iconList.size()) - 1;
    // An index out of range takes the nearest end: 7 on a list of three icons shows the third.
    m_iconIndex = std::clamp(index, 0, last);
    m_icon = m_iconList[static_cast<size_t>(m_iconIndex)];
    ModifyIcon();
}

void TObjTrayIcon::SetCycleIcons(bool cycle)
{
    m_cycleIcons = cycle;
    if (cycle)
        SetIconIndex(0);
    updateCycleTimer();
}

void TObjTrayIcon::SetAnimateTimerInterval(int ms)
{
    m_animateInterval = std::max(0, ms);
    updateCycleTimer();
}

void TObjTrayIcon::updateCycleTimer()
{
    // A period of 0 is no period: the icon stays as it is rather than being redrawn in a
    // busy loop.
    if (m_cycleIcons && m_animateInterval > 0)
        m_cycleTimer->start(m_animateInterval);
    else
        m_cycleTimer->stop();
}

void TObjTrayIcon::onCycleTick()
{
    if (m_iconList.empty())
        return;
    // Shows the icon at the current index, then moves on, wrapping: with three icons, index 2 goes
    // to 0. OnCycle gets the index that the next tick shows.
    m_icon = m_iconList[static_cast<size_t>(m_iconIndex)];
    const int next = m_iconIndex + 1 >= static_cast<int>(m_iconList.size()) ? 0 : m_iconIndex + 1;
    emit OnCycle(next);
    ModifyIcon();
    m_iconIndex = next;
}

void TObjTrayIcon::ShowMainForm()
{
    if (!m_owner)
        return;
    // Only the minimized flag is cleared; the other window state flags are kept.
    m_owner->setWindowState((m_owner->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    m_owner->show();
    m_owner->raise();
    m_owner->activateWindow();
}

void TObjTrayIcon::HideMainForm()
{
    if (!m_owner)
        return;
    // Without a tray, a hidden window would have no icon to bring it back, so it is minimized
    // instead.
    if (TrayAvailable())
        m_owner->hide();
    else
        m_owner->showMinimized();
}

void TObjTrayIcon::MouseLeftDown()
{
    if (!m_enabled)
        return;
    m_clicks.leftDown(m_clock());
    // The click timer runs for what is left of the window, never less than 0 ms.
    m_clickTimer->start(static_cast<int>(std::max<int64_t>(0, m_clicks.deadline() - m_clock())));
    if (m_popupByLeft)
        popupAtCursor();
}

void TObjTrayIcon::MouseLeftUp()
{
    if (!m_enabled)
        return;
    if (m_clicks.leftUp(m_clock()) == TrayClickMachine::Event::Click) {
        // Stopping the timer keeps the expiry from following a click already reported.
        m_clickTimer->stop();
        emit OnClick();
    }
}

void TObjTrayIcon::MouseDoubleClick()
{
    if (!m_enabled)
        return;
    m_clicks.doubleClick();
    emit OnDblClick();
    // When a left press already opens the menu, a double click does not also fire the menu's
    // default action.
    if (m_menu && !m_popupByLeft) {
        if (QAction *fallback = m_menu->defaultAction())
            fallback->trigger();
    }
}

void TObjTrayIcon::MouseRightClick()
{
    if (m_enabled)
        popupAtCursor();
}

void TObjTrayIcon::onClickTimer()
{
    if (m_clicks.timerExpired() == TrayClickMachine::Event::Click)
        emit OnClick();
}

void TObjTrayIcon::popupAtCursor()
{
    if (!m_menu)
        return;
    if (m_owner)
        m_owner->activateWindow();
    // popup shows the menu at the cursor and returns without a nested loop.
    m_menu->popup(QCursor::pos());
}
