#pragma once
// A prompt service for window tests: records every box, file and font dialog and answers
// from a script (by default OK for boxes and No for questions, nothing for file and font
// dialogs).
// Non-blocking boxes get their answer at once, as if the user had clicked straight away,
// unless the test holds them open (holdBoxes) to let something happen meanwhile.

#include "ui/widgets/PromptService.h"

#include <deque>
#include <functional>
#include <optional>
#include <utility>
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

    void closeAll() override
    {
        ++m_closeAlls;
        m_held.clear();
    }
    Answer ask(QWidget *, Kind kind, const QString &title, const QString &text, Buttons buttons) override
    {
        m_boxes.push_back({kind, title, text, buttons, true});
        return next(buttons);
    }
    QString openFileName(QWidget *, const QString &title, const QString &, const QString &) override
    {
        m_fileDialogs.push_back(title);
        whileOpen();
        if (m_files.empty())
            return {};
        QString file = m_files.front();
        m_files.pop_front();
        return file;
    }

    QString saveFileName(QWidget *, const QString &title, const QString &folder, const QString &name,
                         const QString &suffix) override
    {
        m_fileDialogs.push_back(title);
        m_saveSuggestions.push_back(folder + "|" + name);
        m_saveSuffixes.push_back(suffix);
        whileOpen();
        if (m_files.empty())
            return {};
        QString file = m_files.front();
        m_files.pop_front();
        return file;
    }
    // A font dialog as it was asked for.
    struct FontDialog {
        FontDialogTexts texts;
        FontChoice initial;
        std::vector<int> sizes;
    };
    std::optional<FontChoice> chooseFont(QWidget *, const FontDialogTexts &texts, const FontChoice &initial,
                                         const std::vector<int> &sizes) override
    {
        m_fontDialogs.push_back({texts, initial, sizes});
        if (m_fonts.empty())
            return std::nullopt;
        FontChoice font = m_fonts.front();
        m_fonts.pop_front();
        return font;
    }
    // The answer of the next font dialog (without one it is cancelled).
    void chooseFontAnswer(const FontChoice &font) { m_fonts.push_back(font); }
    const std::vector<FontDialog> &fontDialogs() const { return m_fontDialogs; }

    // Folder and suggested name of each save dialog, as "folder|name", and its default
    // extension.
    const std::vector<QString> &saveSuggestions() const { return m_saveSuggestions; }
    const std::vector<QString> &saveSuffixes() const { return m_saveSuffixes; }

    // While held, boxes shown without blocking stay open until answerHeld.
    void holdBoxes(bool hold) { m_hold = hold; }
    size_t heldCount() const { return m_held.size(); }
    // Answers the oldest box still open; false when none is.
    bool answerHeld(Answer answer)
    {
        if (m_held.empty())
            return false;
        Done done = std::move(m_held.front());
        m_held.pop_front();
        if (done)
            done(answer);
        return true;
    }
    int closeAlls() const { return m_closeAlls; }

    // The next answers, in order; once used up the defaults apply again.
    void answer(Answer answer) { m_answers.push_back(answer); }
    void chooseFile(const QString &file) { m_files.push_back(file); }
    // Runs inside the next file dialog, before it returns: what may happen while the user
    // is choosing (a real dialog keeps the event loop running meanwhile).
    void duringNextFileDialog(std::function<void()> action) { m_duringFileDialog = std::move(action); }

    const std::vector<Box> &boxes() const { return m_boxes; }
    const std::vector<QString> &fileDialogs() const { return m_fileDialogs; }
    bool shown(const QString &text) const
    {
        for (const Box &box : m_boxes)
            if (box.text == text)
                return true;
        return false;
    }

protected:
    void present(QWidget *, Kind kind, const QString &title, const QString &text, Buttons buttons, Done done) override
    {
        m_boxes.push_back({kind, title, text, buttons, false});
        if (m_hold) {
            m_held.push_back(std::move(done));
            return;
        }
        const Answer answer = next(buttons);
        if (done)
            done(answer);
    }

private:
    void whileOpen()
    {
        if (std::function<void()> action = std::exchange(m_duringFileDialog, {}))
            action();
    }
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
    std::vector<QString> m_saveSuffixes;
    std::deque<Answer> m_answers;
    std::deque<QString> m_files;
    std::deque<FontChoice> m_fonts;
    std::vector<FontDialog> m_fontDialogs;
    std::function<void()> m_duringFileDialog;
    std::deque<Done> m_held;
    bool m_hold = false;
    int m_closeAlls = 0;
};
