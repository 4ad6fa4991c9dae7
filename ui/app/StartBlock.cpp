// The client's start; see StartBlock.h.
#include "ui/app/StartBlock.h"

#include "core/brand/LangMod.h"
#include "core/runtime/QtScheduler.h"
#include "core/settings/SingleInstance.h"
#include "platform/DesktopEntry.h"
#include "platform/Paths.h"
#include "ui/app/FirstPaintExit.h"
#include "ui/app/ZelvoApplication.h"
#include "ui/app/ZelvoStyle.h"
#include "ui/main/CmdOptions.h"
#include "ui/main/Main.h"
#include "ui/widgets/ObjTrayIcon.h"
#include "ui/widgets/PromptService.h"
#include "ui/widgets/ScriptedPromptService.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QStyle>
#include <QTimer>

#include <functional>
#include <utility>

#include <sys/stat.h>

namespace {

bool isFile(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Runs work in the loop's turn after the window's first paint, or in the loop's first turn
// when the window starts out of sight.
class AfterFirstPaintFilter final : public QObject {
public:
    AfterFirstPaintFilter(QWidget &window, std::function<void()> work) : QObject(&window), m_work(std::move(work))
    {
        window.installEventFilter(this);
        // A silent start (hidden, or minimised without a tray) paints nothing until the
        // user opens the window.
        QTimer::singleShot(0, this, [this, &window] {
            if (!window.isVisible() || window.isMinimized())
                runOnce();
        });
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            QTimer::singleShot(0, this, [this] { runOnce(); });
        return false;
    }

private:
    void runOnce()
    {
        if (!m_work)
            return;
        parent()->removeEventFilter(this);
        std::exchange(m_work, nullptr)();
    }

    std::function<void()> m_work;
};

void AfterFirstPaint(QWidget &window, std::function<void()> work)
{
    new AfterFirstPaintFilter(window, std::move(work));
}

// Gives each tool tip its frame as it comes up. A style sheet on the application would do
// the same, but it puts every widget of the program under the style-sheet style, which
// makes building and showing the main window about a tenth slower.
class TipFrame final : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The tip label is polished before it has its name: its class tells it.
        if (event->type() != QEvent::Show || !watched->inherits("QTipLabel"))
            return false;
        auto *tip = qobject_cast<QLabel *>(watched);
        if (!tip || !tip->styleSheet().isEmpty())
            return false;
        tip->setStyleSheet(QStringLiteral("QToolTip { border: 1px solid palette(mid); padding: 2px; }"));
        // The margin the label took from the plain style, as it takes it from this one.
        tip->setMargin(1 + tip->style()->pixelMetric(QStyle::PM_ToolTipLabelFrameWidth, nullptr, tip));
        tip->resize(tip->sizeHint());
        return false;
    }
};

} // namespace

QObject *InstallTipFrame(QApplication &app)
{
    auto *filter = new TipFrame(&app);
    app.installEventFilter(filter);
    return filter;
}

QString MissingProgramFileText(const std::string &programDir, TLangMod &lang)
{
    if (!lang.SetLanguageFile(programDir + kLangPackName) || !lang.HoldsEveryText())
        return QStringLiteral("Language resource file is missing, please re-install Zelvo.");
    if (!isFile(programDir + kResourceFileName))
        return QStringLiteral("A required resource file is missing, please re-install the program.");
    return QString();
}

bool CheckProgramFiles(const std::string &programDir, TLangMod &lang, PromptService &prompt)
{
    const QString missing = MissingProgramFileText(programDir, lang);
    if (missing.isEmpty())
        return true;
    prompt.ask(nullptr, PromptService::Kind::Error, QString::fromUtf8(kDefaultAppName), missing,
               PromptService::Buttons::Ok);
    return false;
}

void ShowMainAtStart(TMainForm &form, const TStartWords &words)
{
    if (words.silent || form.StartHidden())
        form.TrayIcon().HideMainForm();
    else
        form.show();
}

int RunClient(int argc, char **argv)
{
    TZelvoApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zelvo"));
    // The window lives on in the tray: only the quit command ends the loop.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setStyle(new TZelvoStyle);
    InstallTipFrame(app);

    const std::vector<std::string> commandLine = OwnCommandLine();
    const TStartWords words = ScanStartWords(
        std::vector<std::string>(commandLine.begin() + (commandLine.empty() ? 0 : 1), commandLine.end()));
    if (!words.allowMulti && !CheckFirstInstance(commandLine))
        return 0;

    int result = 1;
    QtPromptService boxes;
    // Tests that drive the real program answer its boxes from a script.
    QtScheduler promptScheduler;
    const std::unique_ptr<ScriptedPromptService> scripted = ScriptedPromptService::FromEnvironment(promptScheduler);
    PromptService &prompt = scripted ? static_cast<PromptService &>(*scripted) : boxes;
    const std::string programDir = platform::programDir();
    TLangMod lang;
    if (CheckProgramFiles(programDir, lang, prompt)) {
        TMainForm::Options options;
        options.commandLine = commandLine;
        options.prompt = &prompt;
        TMainForm form(lang, std::move(options));
        QObject::connect(&app, &TZelvoApplication::sessionEnding, &form, &TMainForm::EndSession);
        form.SetLanguageFile(programDir + kLangPackName);
        form.SetResourceFile(programDir + kResourceFileName);
        // Links and vCard files open in this program; done at every start, whatever the
        // public-computer choice made later, as it stores nothing of the user's. Each
        // entry reaches the disk before it replaces the old one, which may take longer
        // than building the window: they are written once the window is on the screen.
        AfterFirstPaint(form,
                        [program = platform::currentExecutablePath()] { platform::registerLinkHandlers(program); });
        FirstPaintExit::installOn(form);
        ShowMainAtStart(form, words);
        result = app.exec();
    }
    if (!words.allowMulti)
        ReleaseInstanceMutex();
    return result;
}
