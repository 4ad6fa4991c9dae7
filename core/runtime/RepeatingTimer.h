#pragma once
// A repeating timer as models see it: started with an interval, stopped, and a callback
// on every expiry. Models take one instead of a QTimer so that tests fire the ticks by
// hand; QtRepeatingTimer is the real one, on the main thread's event loop.

#include <QTimer>

#include <functional>

class RepeatingTimer {
public:
    virtual ~RepeatingTimer() = default;
    virtual void setOnTimeout(std::function<void()> handler) = 0;
    // (Re)starts the timer: the first expiry comes one interval from now.
    virtual void start(int intervalMs) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

class QtRepeatingTimer : public RepeatingTimer {
public:
    QtRepeatingTimer();
    void setOnTimeout(std::function<void()> handler) override { m_handler = std::move(handler); }
    void start(int intervalMs) override { m_timer.start(intervalMs); }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
    std::function<void()> m_handler;
};
