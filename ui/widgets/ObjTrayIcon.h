#pragma once
// TObjTrayIcon: the client's icon in the desktop's notification area, over
// QSystemTrayIcon. It turns clicks on the icon into click and double-click events,
// shows the tray menu, can cycle through a list of icons, and hides the main window into
// the tray and brings it back. Where the desktop has no tray, hiding minimises instead,
// so the window can never become unreachable.

#include "core/runtime/Scheduler.h"

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QMenu;
class QSystemTrayIcon;
class QWidget;

// The click logic, apart from any tray: a single click is reported once, either at
// the button-up (when the double-click time has already passed since the button went
// down) or when that time has passed, and never as part of a double click. Time comes
// in as milliseconds from the caller's clock.
class TrayClickMachine {
public:
    enum class Event { None, Click };

    explicit TrayClickMachine(int doubleClickMs) : m_doubleClickMs(doubleClickMs) {}

    void leftDown(int64_t now);
    Event leftUp(int64_t now);
    void doubleClick();
    // Call when the clock reaches deadline(); reports a click that was waiting.
    Event timerExpired();

    bool timerRunning() const { return m_timerRunning; }
    int64_t deadline() const { return m_deadline; }

private:
    int m_doubleClickMs;
    bool m_timerRunning = false;
    int64_t m_deadline = 0;
    bool m_leftDown = false;
    bool m_clickPending = false;
    bool m_doubleClickSeen = false;
};

class TObjTrayIcon : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxHint = 127;

    // owner is the main window that ShowMainForm and HideMainForm act on.
    // The double-click and cycle timers come from scheduler, which must outlive the icon's use.
    TObjTrayIcon(QWidget *owner, Scheduler &scheduler);
    ~TObjTrayIcon() override;

    void SetIcon(const QIcon &icon);
    QIcon Icon() const { return m_icon; }
    void SetHint(const QString &hint);
    QString Hint() const { return m_hint; }
    // The tooltip actually shown: the hint cut to 127 characters, or nothing.
    QString ShownTip() const;
    void SetShowHint(bool show);
    void SetIconVisible(bool visible);
    bool IconVisible() const { return m_iconVisible; }
    void SetEnabled(bool enabled) { m_enabled = enabled; }
    bool Enabled() const { return m_enabled; }
    void SetPopupMenu(QMenu *menu);
    void SetPopupByLeftButton(bool byLeft) { m_popupByLeft = byLeft; }

    void SetIconList(const std::vector<QIcon> &icons);
    void SetIconIndex(int index);
    int IconIndex() const { return m_iconIndex; }
    void SetCycleIcons(bool cycle);
    // The cycling period; 0 (the default) keeps the icon still even while cycling is on.
    void SetAnimateTimerInterval(int ms);
    int AnimateTimerInterval() const { return m_animateInterval; }

    void ShowIcon();
    void HideIcon();
    void ShowMainForm();
    void HideMainForm();

    // Whether the desktop shows tray icons at all.
    static bool TrayAvailable();

    // Mouse input, as the tray reports it; public so a test can play a sequence.
    void MouseLeftDown();
    void MouseLeftUp();
    void MouseDoubleClick();
    void MouseRightClick();

    // The clock of the click logic; tests put a fake one in.
    void SetClock(std::function<int64_t()> clock) { m_clock = std::move(clock); }

signals:
    void OnClick();
    void OnDblClick();
    void OnCycle(int nextIndex);

private:
    void ModifyIcon();
    void onCycleTick();
    void updateCycleTimer();
    void onClickTimer();
    void popupAtCursor();

    QPointer<QWidget> m_owner;
    QSystemTrayIcon *m_tray;
    QIcon m_icon;
    QString m_hint;
    bool m_showHint = true;
    bool m_iconVisible = true;
    bool m_enabled = true;
    bool m_popupByLeft = false;
    QPointer<QMenu> m_menu;
    std::vector<QIcon> m_iconList;
    int m_iconIndex = 0;
    bool m_cycleIcons = false;
    int m_animateInterval = 0;
    std::unique_ptr<Scheduler::Timer> m_cycleTimer;
    std::unique_ptr<Scheduler::Timer> m_clickTimer;
    TrayClickMachine m_clicks;
    std::function<int64_t()> m_clock;
};
