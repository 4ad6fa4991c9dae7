// Diagnostic logger; see Logger.h.
#include "core/runtime/Logger.h"

#include <QThread>

#include <algorithm>

// All four values are moved in. The shared handler keeps the target alive while the entry waits on
// another thread.
TLogEventData::TLogEventData(std::shared_ptr<TLogHandler> handler, QString category, QString text, QString detail)
    : m_handler(std::move(handler)), m_category(std::move(category)), m_text(std::move(text)),
      m_detail(std::move(detail))
{}

void TLogEventData::Handle()
{
    // An entry without a handler does nothing.
    if (m_handler)
        m_handler->Handle(m_category, m_text, m_detail);
}

TLogger &TLogger::Instance()
{
    // A function-local static, built on the first call. Since C++11 that first construction
    // happens once, even when several threads call at the same time.
    static TLogger logger;
    return logger;
}

void TLogger::Log(const QString &category, const QString &text) { LogWithDetail(category, text, QString()); }

void TLogger::LogWithDetail(const QString &category, const QString &text, const QString &detail)
{
    // Handlers run outside the lock, so one may log or register another without deadlock.
    std::vector<std::shared_ptr<TLogHandler>> handlers;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Handlers are called on a snapshot. One removed during the loop still gets this entry,
        // and the copied shared pointers keep it alive until then.
        handlers = m_handlers;
    }
    for (const std::shared_ptr<TLogHandler> &handler : handlers) {
        // The handler's dynamic type decides delivery. A plain handler runs here at once, and its
        // errors reach the caller.
        const auto *threaded = dynamic_cast<const TThreadLogHandler *>(handler.get());
        if (!threaded) {
            handler->Handle(category, text, detail);
            continue;
        }
        QObject *window = threaded->Window();
        if (!window)
            continue; // its window is gone: nobody left to show the entry
        auto item = std::make_unique<TLogEventData>(handler, category, text, detail);
        // On the window's own thread the entry runs at once, keeping order with the other
        // handlers. Otherwise it is posted with the handler's message number and runs later on
        // that thread.
        if (window->thread() == QThread::currentThread())
            item->Handle();
        else
            PostThreadEvent(window, threaded->Message(), std::move(item));
    }
}

void TLogger::AddHandler(std::shared_ptr<TLogHandler> handler)
{
    // A null handler is ignored, so it never counts toward Enabled.
    if (!handler)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_handlers.push_back(std::move(handler));
    // The count is stored under the lock, so Enabled can read it without taking the mutex.
    m_count.store(m_handlers.size(), std::memory_order_release);
}

void TLogger::RemoveHandler(const TLogHandler *handler)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Every entry with this pointer is removed, duplicates included. An unknown pointer changes
    // nothing.
    m_handlers.erase(std::remove_if(m_handlers.begin(), m_handlers.end(),
                                    [handler](const auto &entry) { return entry.get() == handler; }),
                     m_handlers.end());
    m_count.store(m_handlers.size(), std::memory_order_release);
}
