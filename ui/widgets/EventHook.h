#pragma once
// TEventHook: hands the events of one object to a function, which consumes an event by
// returning true. It is a child of the watched object and goes with it.
//
//   new TEventHook(view, [](QEvent *event) { return event->type() == QEvent::KeyPress && ...; });

#include <QEvent>
#include <QObject>

#include <functional>
#include <utility>

class TEventHook final : public QObject {
public:
    TEventHook(QObject *watched, std::function<bool(QEvent *)> handler)
        : QObject(watched), m_handler(std::move(handler))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override { return m_handler(event); }

private:
    std::function<bool(QEvent *)> m_handler;
};
