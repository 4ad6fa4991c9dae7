// Plimtrek, the update wizard: checks that its index and branding archive are there,
// then runs its one window. The window's clean-up runs when it is destroyed, after the
// event loop has ended, also when SIGTERM, SIGINT or SIGHUP ended the loop.
#include "core/runtime/GuardedApplication.h"
#include "core/runtime/SanitizerOptions.h"
#include "core/runtime/TerminationSignals.h"
#include "platform/Paths.h"
#include "updater/dlg_Main.h"

#include <QApplication>
#include <QMessageBox>

#include <memory>

int main(int argc, char **argv)
{
    // An exception that reaches the event loop ends only the handler that threw it.
    GuardedApplication<QApplication> app(argc, argv);
    app.setApplicationName(QStringLiteral("Plimtrek"));

    const std::string folder = platform::programDir();
    if (const QString problem = TfrmMain::StartProblem(folder); !problem.isEmpty()) {
        QMessageBox::critical(nullptr, kWizardTitle, problem);
        return 1;
    }
    // Set up before the window: a signal from here on ends the loop, and the window's
    // clean-up still runs after it.
    TerminationSignals terminationSignals(
        [](int signal) { QCoreApplication::exit(TerminationSignals::exitCodeFor(signal)); });
    WizardOptions options;
    options.folder = folder;
    auto window = std::make_unique<TfrmMain>(options);
    window->LoadResources(folder + std::string(kResourceFileName));
    window->show();
    const int result = app.exec();
    window.reset();
    return result;
}
