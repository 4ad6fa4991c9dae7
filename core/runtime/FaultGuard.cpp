// Reporting of faults caught at the boundaries; see FaultGuard.h.
#include "core/runtime/FaultGuard.h"

#include "core/runtime/Logger.h"

#include <QString>
#include <QtGlobal>

#include <cstdio>

void ReportFault(std::string_view where, std::string_view subject, const char *what) noexcept
{
    try {
        QString text = QString::fromUtf8(where.data(), static_cast<qsizetype>(where.size()));
        if (!subject.empty())
            text +=
                QStringLiteral(" (%1)").arg(QString::fromUtf8(subject.data(), static_cast<qsizetype>(subject.size())));
        text += QStringLiteral(": ")
                + (what ? QString::fromLocal8Bit(what) : QStringLiteral("an exception of unknown type"));
        qWarning("Fault dropped in %s", qPrintable(text));
        if (TLogger::Instance().Enabled())
            TLogger::Instance().Log(QStringLiteral("Fault"), text);
    } catch (...) {
        // The report itself failed (no memory, a log handler that raised): the plain
        // error stream is all that is left, and it cannot raise.
        std::fputs("Fault dropped; reporting it failed as well\n", stderr);
    }
}
