#pragma once
// A prompt service for window tests: records every box and file dialog and answers from
// a script (by default OK for boxes and No for questions, nothing for file dialogs).
// Non-blocking boxes get their answer at once, as if the user had clicked straight away.

#include "ui/widgets/PromptService.h"

#include <deque>
#include <vector>

class FakePromptService : public PromptService {
public:
    struct Box {
        Kind kind;
        QString title;
        QString text;
        Buttons buttons;
        bool blocking;
    };

    void show(QWidget *, Kind kind, const QString &title, const QString &text, Buttons buttons, Done done = {}) override
    {
        m_boxes.push_back({kind, title, text, buttons, false});
        const Answer answer = next(buttons);
        if (done)
            done(answer);
    }
    Answer ask(QWidget *, Kind kind, const QString &title, const QString &text, Buttons buttons) override
    {
        m_boxes.push_back({kind, title, text, buttons, true});
        return next(buttons);
    }
    QString openFileName(QWidget *, const QString &title, const QString &, const QString &) override
    {
        m_fileDialogs.push_back(title);
        if (m_files.empty())
            return {};
        QString file = m_files.front();
        m_files.pop_front();
        return file;
    }

    QString saveFileName(QWidget *, const QString &title, const QString &folder, const QString &name) override
    {
        m_fileDialogs.push_back(title);
        m_saveSuggestions.push_back(folder + "|" + name);
        if (m_files.empty())
            return {};
        QString file = m_files.front();
        m_files.pop_front();
        return file;
    }
    // Folder and suggested name of each save dialog, as "folder|name".
    const std::vector<QString> &saveSuggestions() const { return m_saveSuggestions; }

    // The next answers, in order; once used up the defaults apply again.
    void answer(Answer answer) { m_answers.push_back(answer); }
    void chooseFile(const QString &file) { m_files.push_back(file); }

    const std::vector<Box> &boxes() const { return m_boxes; }
    const std::vector<QString> &fileDialogs() const { return m_fileDialogs; }
    bool shown(const QString &text) const
    {
        for (const Box &box : m_boxes)
            if (box.text == text)
                return true;
        return false;
    }

private:
    Answer next(Buttons buttons)
    {
        if (!m_answers.empty()) {
            const Answer answer = m_answers.front();
            m_answers.pop_front();
            return answer;
        }
        return buttons == Buttons::YesNo ? Answer::No : Answer::Ok;
    }

    std::vector<Box> m_boxes;
    std::vector<QString> m_fileDialogs;
    std::vector<QString> m_saveSuggestions;
    std::deque<Answer> m_answers;
    std::deque<QString> m_files;
};
