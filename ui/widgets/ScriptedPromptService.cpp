// The black-box prompt mode: script reading, logging and the clicks.

#include "ui/widgets/ScriptedPromptService.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTextStream>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

namespace {

// A script can name a window or button by its object name or by its class name, so either form
// matches.
bool promptNameMatches(const QObject *object, const QString &name)
{
    return object->objectName() == name || QString::fromLatin1(object->metaObject()->className()) == name;
}

} // namespace

// Each line's first word picks the queue it feeds, and lines with any other first word are
// dropped. Queues keep the script's order per kind. The poll timer is built here but only runs
// when clicks are queued.
ScriptedPromptService::ScriptedPromptService(Scheduler &scheduler, const QString &script, const QString &logPath)
    : m_scheduler(scheduler), m_poll(scheduler.repeatingTimer([this] { pollClicks(); })), m_log(logPath)
{
    for (const QString &raw : script.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QString word = line.section(QLatin1Char(' '), 0, 0);
        const QString rest = line.section(QLatin1Char(' '), 1).trimmed();
        if (word == QLatin1String("answer")) {
            // Anything other than yes, no or cancel becomes Ok, an empty rest included; case is
            // ignored, so "answer YES" gives Yes.
            const QString a = rest.toLower();
            m_answers.push_back(a == QLatin1String("yes")      ? Answer::Yes
                                : a == QLatin1String("no")     ? Answer::No
                                : a == QLatin1String("cancel") ? Answer::Cancel
                                                               : Answer::Ok);
        } else if (word == QLatin1String("file")) {
            m_files.push_back(rest);
        } else if (word == QLatin1String("font")) {
            FontChoice font;
            // A size that is not a number gives 0.
            font.pointSize = rest.section(QLatin1Char(' '), 0, 0).toInt();
            font.colour = QColor(rest.section(QLatin1Char(' '), 1, 1));
            // "bolditalic" both starts with bold and ends with italic, so it sets both flags;
            // "regular" sets neither.
            const QString style = rest.section(QLatin1Char(' '), 2, 2).toLower();
            font.bold = style.startsWith(QLatin1String("bold"));
            font.italic = style.endsWith(QLatin1String("italic"));
            // The family is everything after the third field, so it may contain spaces.
            font.family = rest.section(QLatin1Char(' '), 3).trimmed();
            m_fonts.push_back(font);
        } else if (word == QLatin1String("click")) {
            // The window is the first word and the button everything after it, so button text may
            // hold spaces but a window name may not.
            m_clicks.emplace_back(rest.section(QLatin1Char(' '), 0, 0), rest.section(QLatin1Char(' '), 1).trimmed());
        }
    }
    // When the log cannot be opened, isOpen stays false and log() writes to standard error
    // instead.
    if (!logPath.isEmpty())
        m_log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text);
    if (!m_clicks.empty())
        m_poll->start(kPollMs);
}

std::unique_ptr<ScriptedPromptService> ScriptedPromptService::FromEnvironment(Scheduler &scheduler)
{
    // A set but empty variable counts as unset. A script that cannot be opened also gives null,
    // and the prompts then stay the interactive ones of the caller.
    const char *path = std::getenv(kScriptVariable);
    if (!path || !*path)
        return nullptr;
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return nullptr;
    const char *logPath = std::getenv(kLogVariable);
    return std::make_unique<ScriptedPromptService>(scheduler, QString::fromUtf8(file.readAll()),
                                                   logPath ? QString::fromLocal8Bit(logPath) : QString());
}

void ScriptedPromptService::log(const QString &line)
{
    if (m_log.isOpen()) {
        // Each line is flushed at once, so a reader outside the process sees it without waiting
        // for the file to close.
        m_log.write(line.toUtf8() + '\n');
        m_log.flush();
    } else {
        std::fprintf(stderr, "%s\n", line.toUtf8().constData());
    }
}

PromptService::Answer ScriptedPromptService::next(Buttons buttons)
{
    // An exhausted queue answers like a user who closes the box: No for a yes/no box, otherwise
    // OK.
    if (m_answers.empty())
        return buttons == Buttons::YesNo ? Answer::No : Answer::Ok;
    const Answer answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}

QString ScriptedPromptService::nextFile()
{
    if (m_files.empty())
        return {};
    QString file = m_files.front();
    m_files.pop_front();
    return file;
}

void ScriptedPromptService::present(QWidget *, Kind kind, const QString &title, const QString &text, Buttons buttons,
                                    Done done)
{
    // The two-argument arg fills %2 and %3 together, so the line reads "box <kind number>
    // <title>|<text>".
    log(QStringLiteral("box %1 %2|%3").arg(static_cast<int>(kind)).arg(title, text));
    const Answer answer = next(buttons);
    // As a user would: the answer comes after the box was shown, never inside show.
    if (done)
        m_scheduler.post([done = std::move(done), answer] { done(answer); });
}

void ScriptedPromptService::closeAll() { log(QStringLiteral("close all")); }

PromptService::Answer ScriptedPromptService::ask(QWidget *, Kind kind, const QString &title, const QString &text,
                                                 Buttons buttons)
{
    log(QStringLiteral("ask %1 %2|%3").arg(static_cast<int>(kind)).arg(title, text));
    return next(buttons);
}

QString ScriptedPromptService::openFileName(QWidget *, const QString &title, const QString &folder, const QString &)
{
    // The file is taken before logging so the log shows what the caller receives, an empty string
    // once the queue is empty.
    const QString file = nextFile();
    log(QStringLiteral("open %1|%2 -> %3").arg(title, folder, file));
    return file;
}

QString ScriptedPromptService::saveFileName(QWidget *, const QString &title, const QString &folder,
                                            const QString &suggestedName, const QString &)
{
    const QString file = nextFile();
    log(QStringLiteral("save %1|%2|%3 -> %4").arg(title, folder, suggestedName, file));
    return file;
}

std::optional<FontChoice> ScriptedPromptService::chooseFont(QWidget *, const FontDialogTexts &texts,
                                                            const FontChoice &initial, const std::vector<int> &)
{
    std::optional<FontChoice> font;
    // With no font line left, the empty optional reads to the caller as a cancelled dialog.
    if (!m_fonts.empty()) {
        font = m_fonts.front();
        m_fonts.pop_front();
    }
    log(QStringLiteral("font %1|%2 %3 -> %4")
            .arg(texts.title, initial.family, QString::number(initial.pointSize),
                 font ? font->family + QLatin1Char(' ') + QString::number(font->pointSize) + QLatin1Char(' ')
                            + font->colour.name()
                      : QString()));
    return font;
}

void ScriptedPromptService::pollClicks()
{
    // The timer stops itself once every click is done, so it costs nothing afterwards.
    if (m_clicks.empty()) {
        m_poll->stop();
        return;
    }
    // Only the front click is tried. Later clicks wait until it succeeds, so they happen in script
    // order even when their windows are already open.
    const auto &[window, button] = m_clicks.front();
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible() || !promptNameMatches(top, window))
            continue;
        for (QAbstractButton *candidate : top->findChildren<QAbstractButton *>()) {
            // Disabled buttons are passed over, so a click waits until its button becomes usable.
            if (candidate->isEnabled() && (promptNameMatches(candidate, button) || candidate->text() == button)) {
                log(QStringLiteral("click %1 %2").arg(window, button));
                // The entry is popped before the click. A poll that runs from within the click's
                // own handlers then moves on to the next entry instead of pressing this button
                // again.
                m_clicks.pop_front();
                candidate->click();
                return;
            }
        }
    }
}
