// Logging for the main-loop boundary; see GuardedApplication.h.
#include "core/runtime/GuardedApplication.h"

#include "core/runtime/Logger.h"

#include <QString>

// Writes nothing while no log handler is registered. A null what means the thrown object was not a
// std::exception, so no text is added.
void LogDroppedException(const char *what)
{
    TLogger &logger = TLogger::Instance();
    if (!logger.Enabled())
        return;
    const QString category = QStringLiteral("Main");
    if (what)
        logger.Log(category, QStringLiteral("Exception dropped: %1").arg(QString::fromLocal8Bit(what)));
    else
        logger.Log(category, QStringLiteral("Exception dropped"));
}
