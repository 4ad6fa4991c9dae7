#pragma once
// The black-box prompt mode of the real program, for tests that drive it from outside:
// off unless ZELVO_PROMPT_SCRIPT names a script. Every box and file dialog is logged (to
// ZELVO_PROMPT_LOG, else standard error) and answered from the script, and named buttons
// of named windows are clicked as they appear. Script lines, in order per kind:
//   answer ok|yes|no|cancel     the next box
//   file <path>                 the next file dialog (open or save)
//   font <size> <#rrggbb> regular|bold|italic|bolditalic <family>   the next font dialog
//   click <window> <button>     window and button by object or class name, or button text
// Lines starting with "#" and empty lines are skipped. Without script lines a box gets OK
// or No and a file or font dialog nothing, as a user who closes it.

#include "core/runtime/Scheduler.h"
#include "ui/widgets/PromptService.h"

#include <QFile>

#include <deque>
#include <memory>
#include <string>
#include <utility>

class ScriptedPromptService : public PromptService {
public:
    static constexpr const char *kScriptVariable = "ZELVO_PROMPT_SCRIPT";
    static constexpr const char *kLogVariable = "ZELVO_PROMPT_LOG";
    static constexpr int kPollMs = 100;

    // logPath empty: standard error.
    ScriptedPromptService(Scheduler &scheduler, const QString &script, const QString &logPath);
    // Null unless the environment names a readable script.
    static std::unique_ptr<ScriptedPromptService> FromEnvironment(Scheduler &scheduler);

    Answer ask(QWidget *parent, Kind kind, const QString &title, const QString &text, Buttons buttons) override;
    QString openFileName(QWidget *parent, const QString &title, const QString &folder, const QString &filter) override;
    QString saveFileName(QWidget *parent, const QString &title, const QString &folder, const QString &suggestedName,
                         const QString &defaultSuffix) override;
    std::optional<FontChoice> chooseFont(QWidget *parent, const FontDialogTexts &texts, const FontChoice &initial,
                                         const std::vector<int> &sizes) override;
    void closeAll() override;

protected:
    void present(QWidget *parent, Kind kind, const QString &title, const QString &text, Buttons buttons,
                 Done done) override;

private:
    Answer next(Buttons buttons);
    QString nextFile();
    void log(const QString &line);
    void pollClicks();

    Scheduler &m_scheduler;
    std::deque<Answer> m_answers;
    std::deque<QString> m_files;
    std::deque<FontChoice> m_fonts;
    std::deque<std::pair<QString, QString>> m_clicks;
    std::unique_ptr<Scheduler::Timer> m_poll;
    QFile m_log;
};
