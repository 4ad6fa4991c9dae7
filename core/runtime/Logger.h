#pragma once
// The process-wide diagnostic logger: callers hand it a category, a text and a detail,
// and it passes them to its handlers in order. A thread handler gets its entries on its
// window's thread; any other handler is called at once on the logging thread.

#include "core/runtime/ThreadEventData.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class TLogHandler {
public:
    virtual ~TLogHandler() = default;
    virtual void Handle(const QString &category, const QString &text, const QString &detail) = 0;
};

// A handler whose entries are delivered on the thread of a window (any QObject that runs
// hand-over items, see ThreadEventData.h), with the given message number.
class TThreadLogHandler : public TLogHandler {
public:
    explicit TThreadLogHandler(QObject *window, int message = kThreadEventMessage)
        : m_window(window), m_message(message)
    {}
    QObject *Window() const { return m_window.data(); }
    int Message() const { return m_message; }

private:
    QPointer<QObject> m_window;
    int m_message;
};

// One entry on its way to a thread handler; it keeps the handler alive until it has run.
class TLogEventData : public TThreadEventData {
public:
    TLogEventData(std::shared_ptr<TLogHandler> handler, QString category, QString text, QString detail);
    void Handle() override;

private:
    std::shared_ptr<TLogHandler> m_handler;
    QString m_category;
    QString m_text;
    QString m_detail;
};

class TLogger {
public:
    TLogger() = default;
    TLogger(const TLogger &) = delete;
    TLogger &operator=(const TLogger &) = delete;

    // The logger of the process.
    static TLogger &Instance();

    // True when a handler is registered; callers test it before building a log text.
    bool Enabled() const { return m_count.load(std::memory_order_acquire) > 0; }
    void Log(const QString &category, const QString &text);
    // Errors raised by a handler called at once reach the caller.
    void LogWithDetail(const QString &category, const QString &text, const QString &detail);

    void AddHandler(std::shared_ptr<TLogHandler> handler);
    void RemoveHandler(const TLogHandler *handler);

private:
    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<TLogHandler>> m_handlers;
    std::atomic<size_t> m_count{0};
};
