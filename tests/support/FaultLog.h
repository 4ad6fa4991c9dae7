#pragma once
// Collects the faults the boundary guard reports (FaultGuard.h) while it exists: the
// texts of the logger's "Fault" entries, oldest first.

#include "core/runtime/Logger.h"

#include <QString>
#include <QStringList>

#include <memory>

class FaultLog {
public:
    FaultLog() : m_handler(std::make_shared<Handler>()) { TLogger::Instance().AddHandler(m_handler); }
    ~FaultLog() { TLogger::Instance().RemoveHandler(m_handler.get()); }
    FaultLog(const FaultLog &) = delete;
    FaultLog &operator=(const FaultLog &) = delete;

    const QStringList &faults() const { return m_handler->faults; }

private:
    struct Handler : TLogHandler {
        void Handle(const QString &category, const QString &text, const QString &) override
        {
            if (category == QLatin1String("Fault"))
                faults << text;
        }
        QStringList faults;
    };
    std::shared_ptr<Handler> m_handler;
};
