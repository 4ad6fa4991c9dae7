// The real repeating timer over QTimer; see RepeatingTimer.h.
#include "core/runtime/RepeatingTimer.h"

QtRepeatingTimer::QtRepeatingTimer()
{
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        if (m_handler)
            m_handler();
    });
}
