// The update wizard as the signal tests run it: set up as Plimtrek sets itself up, it
// checks the folder's first server, installs what it found and leaves every question
// open (printing "ASKING" and the question's first line), until a signal ends its loop.
// Then the window is destroyed, as Plimtrek's is. Usage: wizard_until_signal <folder>
#include "core/runtime/TerminationSignals.h"
#include "updater/dlg_Main.h"

#include <QApplication>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

// Long enough for any test; a helper nobody signals must not run on for ever.
constexpr int kGiveUpMs = 60000;

class HoldingPrompt : public WizardPrompt {
public:
    void show(Kind kind, const QString &text, Answer answered) override
    {
        std::printf("%s %s\n", kind == Kind::Question ? "ASKING" : "TOLD", qPrintable(text.section('\n', 0, 0)));
        std::fflush(stdout);
        if (kind != Kind::Question && answered)
            answered(true);
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 2)
        return 2;
    TerminationSignals terminationSignals(
        [](int signal) { QCoreApplication::exit(TerminationSignals::exitCodeFor(signal)); });
    if (!terminationSignals.isActive())
        return 3;
    HoldingPrompt prompt;
    WizardOptions options;
    options.folder = argv[1];
    options.ownFileName = "Plimtrek";
    options.prompt = &prompt;
    auto window = std::make_unique<TfrmMain>(options);
    window->show();

    auto *pages = window->findChild<QStackedWidget *>("PageControl");
    QTimer installWhenFound;
    installWhenFound.setInterval(10);
    QObject::connect(&installWhenFound, &QTimer::timeout, [&] {
        if (pages->currentWidget()->objectName() == QLatin1String("Tab3")) {
            installWhenFound.stop();
            window->findChild<QPushButton *>("btn_install")->click();
        }
    });
    window->findChild<QPushButton *>("btn_checkUpdates")->click();
    installWhenFound.start();
    QTimer::singleShot(kGiveUpMs, &app, [] { QCoreApplication::exit(4); });

    const int result = app.exec();
    window.reset();
    return result;
}
