#pragma once
// The one way the client's windows ask the user something: message boxes and file
// dialogs. Boxes raised by network or timer work (a state change, a server event) are
// shown without blocking and answer through a callback; a blocking box is only for a
// direct answer to the user's own click. Tests put a fake in its place that records
// every box and answers from a script.

#include <QString>

#include <functional>

class QWidget;

class PromptService {
public:
    enum class Kind { Information, Warning, Error, Question };
    enum class Buttons { Ok, YesNo };
    enum class Answer { Ok, Yes, No, Cancel };
    using Done = std::function<void(Answer)>;

    virtual ~PromptService() = default;

    // Shows the box and returns at once; done (when set) runs with the answer once the
    // user closed it. parent may be null.
    virtual void show(QWidget *parent, Kind kind, const QString &title, const QString &text, Buttons buttons,
                      Done done = {}) = 0;
    // Waits for the answer. Only for answers to the user's own click, never from network
    // or timer work.
    virtual Answer ask(QWidget *parent, Kind kind, const QString &title, const QString &text, Buttons buttons) = 0;
    // A file to open; empty when the user cancelled. filter in Qt's form ("VCard (*.vcf)").
    virtual QString openFileName(QWidget *parent, const QString &title, const QString &folder,
                                 const QString &filter) = 0;
    // A file to write, suggestedName filled in inside folder; an existing file is chosen
    // only after the user confirmed overwriting it. Empty when the user cancelled.
    virtual QString saveFileName(QWidget *parent, const QString &title, const QString &folder,
                                 const QString &suggestedName) = 0;

    // Shorthands for the common non-blocking boxes.
    void information(QWidget *parent, const QString &title, const QString &text)
    {
        show(parent, Kind::Information, title, text, Buttons::Ok);
    }
    void question(QWidget *parent, const QString &title, const QString &text, Done done)
    {
        show(parent, Kind::Question, title, text, Buttons::YesNo, std::move(done));
    }
};

// The real boxes and dialogs, over QMessageBox and QFileDialog.
class QtPromptService : public PromptService {
public:
    void show(QWidget *parent, Kind kind, const QString &title, const QString &text, Buttons buttons,
              Done done = {}) override;
    Answer ask(QWidget *parent, Kind kind, const QString &title, const QString &text, Buttons buttons) override;
    QString openFileName(QWidget *parent, const QString &title, const QString &folder, const QString &filter) override;
    QString saveFileName(QWidget *parent, const QString &title, const QString &folder,
                         const QString &suggestedName) override;
};

// Box texts from the translation pack mark their line breaks with "#13".
QString BoxText(const QString &text);
