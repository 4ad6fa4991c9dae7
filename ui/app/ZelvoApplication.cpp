// The client's application object; see ZelvoApplication.h.
#include "ui/app/ZelvoApplication.h"

#include "core/runtime/TerminationSignals.h"

#include <QSessionManager>

TZelvoApplication::TZelvoApplication(int &argc, char **argv) : GuardedApplication<QApplication>(argc, argv)
{
    new TerminationSignals([this](int) { endSession(); }, this);
    // The session manager ends the session: no question, no saving, as for SIGTERM.
    connect(this, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &) { endSession(); });
}

TZelvoApplication::~TZelvoApplication() = default;

void TZelvoApplication::endSession()
{
    if (m_ending)
        return;
    m_ending = true;
    emit sessionEnding();
}
