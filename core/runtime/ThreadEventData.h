#pragma once
// Hand-over of work from worker threads to the main thread. A worker posts a
// TThreadEventData item to a receiver living on the main thread; the receiver runs
// the item's Handle there and frees it. Posting never runs the item, also when the
// caller already is on the receiver's thread.

#include <QEvent>
#include <QObject>

#include <memory>

// Message number of the main window's hand-over.
constexpr int kThreadEventMessage = 1134;

class TThreadEventData {
public:
    virtual ~TThreadEventData() = default;
    // Does the work on the receiving thread.
    virtual void Handle() = 0;
};

// The posted event; it owns its item until the receiver takes it.
class ThreadEventMessage : public QEvent {
public:
    static QEvent::Type eventType();

    ThreadEventMessage(int message, std::unique_ptr<TThreadEventData> item);

    int message() const { return m_message; }
    std::unique_ptr<TThreadEventData> takeItem() { return std::move(m_item); }

private:
    int m_message;
    std::unique_ptr<TThreadEventData> m_item;
};

// Posts item to receiver with message; ownership passes with the post. Safe from any
// thread. When the receiver is destroyed first, the item is freed unrun.
void PostThreadEvent(QObject *receiver, int message, std::unique_ptr<TThreadEventData> item);

// The body of a receiver's event handler: runs the item of a ThreadEventMessage and
// frees it; an exception from Handle is logged and dropped here (FaultGuard.h). Returns true when
// the event was a hand-over.
bool RunThreadEvent(QEvent *event);

// A plain receiver that runs every item posted to it; lives on the thread that made it.
class ThreadEventReceiver : public QObject {
public:
    using QObject::QObject;

protected:
    bool event(QEvent *event) override;
};
