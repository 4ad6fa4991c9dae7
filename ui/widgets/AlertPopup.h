#pragma once
// The alert pop-up: small frameless notices (200 x 121, the branding's background
// picture or else a gradient from #FFCC99 to white, the branding's alert picture at 8, 8
// and a centred rich text with links) that
// slide in at the bottom right of the available screen area, stack upwards while several
// are up, and go again after a few seconds. They never take the focus. Each notice keeps
// the alert kind and data it was shown with; a click on a link reports them.
//
// Timers go through the scheduler, so tests drive the slide and the hiding by hand.

#include "core/runtime/Scheduler.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

class QLabel;

class TAlertWindow : public QWidget {
    Q_OBJECT
public:
    // background fills the notice; without one a gradient does.
    TAlertWindow(const QImage &icon, const QImage &background, const QString &html, QWidget *parent = nullptr);
    QLabel *Text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_icon;
    QImage m_background;
    QLabel *m_text = nullptr;
};

class TAlertPopup : public QObject {
    Q_OBJECT
public:
    static constexpr int kWidth = 200;
    static constexpr int kHeight = 121;
    static constexpr int kStepPixels = 9; // slide speed per step
    static constexpr int kStepMs = 15;
    static constexpr int kShowMs = 6000;   // from fully in to gone
    static constexpr int kMargin = 2;      // between stacked notices
    static constexpr int kRightInset = 16; // from the right edge of the work area
    static constexpr int kBottomInset = 2;

    explicit TAlertPopup(Scheduler &scheduler, QObject *parent = nullptr);
    ~TAlertPopup() override;

    // The alert kind and data the next notice carries.
    int32_t AlertType = 0;
    int32_t DataTag = -1;
    void SetIcon(const QImage &icon) { m_icon = icon; }
    void SetBackground(const QImage &background) { m_background = background; }
    void SetText(const QString &html) { m_html = html; }
    const QString &TextHtml() const { return m_html; }

    // Shows the current text as a new notice.
    void ShowPopUp();
    // The notices up now, oldest first.
    std::vector<TAlertWindow *> Windows() const;
    // Whether a notice of that kind and data is up now.
    bool HasNotice(int32_t alertType, int32_t dataTag) const;

signals:
    void linkClicked(int32_t alertType, int32_t dataTag, const QString &link);

private:
    struct Notice {
        QPointer<TAlertWindow> window;
        QPoint target;
        int32_t type = 0;
        int32_t data = -1;
        std::unique_ptr<Scheduler::Timer> slide;
        std::unique_ptr<Scheduler::Timer> hide;
    };
    void drop(TAlertWindow *window);

    Scheduler &m_scheduler;
    QImage m_icon;
    QImage m_background;
    QString m_html;
    std::vector<std::unique_ptr<Notice>> m_notices;
};
