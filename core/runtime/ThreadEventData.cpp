// Worker-to-main-thread hand-over; see ThreadEventData.h.
#include "core/runtime/ThreadEventData.h"

#include "core/runtime/FaultGuard.h"

#include <QCoreApplication>

QEvent::Type ThreadEventMessage::eventType()
{
    // The static local is initialised once and thread-safely, so every call returns the same
    // registered type.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

ThreadEventMessage::ThreadEventMessage(int message, std::unique_ptr<TThreadEventData> item)
    : QEvent(eventType()), m_message(message), m_item(std::move(item))
{}

void PostThreadEvent(QObject *receiver, int message, std::unique_ptr<TThreadEventData> item)
{
    // A null receiver or item is dropped, and the item owned here is freed on return.
    if (!receiver || !item)
        return;
    // postEvent takes ownership of the event, which in turn owns the item.
    QCoreApplication::postEvent(receiver, new ThreadEventMessage(message, std::move(item)));
}

bool RunThreadEvent(QEvent *event)
{
    if (!event || event->type() != ThreadEventMessage::eventType())
        return false;
    // Moving the item out leaves the event owning nothing when Qt deletes it after this handler.
    std::unique_ptr<TThreadEventData> item = static_cast<ThreadEventMessage *>(event)->takeItem();
    // A failing item must not take the main loop down with it.
    if (item)
        RunGuarded("thread hand-over", [&] { item->Handle(); });
    // An event whose item was already taken still counts as handled.
    return true;
}

bool ThreadEventReceiver::event(QEvent *event)
{
    if (RunThreadEvent(event))
        return true;
    // Any other event keeps QObject's own handling.
    return QObject::event(event);
}
