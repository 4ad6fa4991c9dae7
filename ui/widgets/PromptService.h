#pragma once
// The one way the client's windows ask the user something: message boxes, file dialogs
// and the font dialog. Boxes raised by network or timer work (a state change, a server event) are
// shown without blocking and answer through a callback; a blocking box is only for a
// direct answer to the user's own click. Tests put a fake in its place that records
// every box and answers from a script.

#include "ui/widgets/FontColourDialog.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class PromptService {
public:
    enum class Kind { Information, Warning, Error, Question };
    enum class Buttons { Ok, YesNo };
    enum class Answer { Ok, Yes, No, Cancel };
    using Done = std::function<void(Answer)>;

    virtual ~PromptService() = default;

    // Shows the box and returns at once; done (when set) runs with the answer once the
    // user closed it. parent may be null. A window closed or destroyed while its box is
    // open never gets the answer: done runs only while parent still exists and, when it
    // is a dialog, is still open, so an answer never lands in a window whose models the
    // session took away meanwhile.
    void show(QWidget *parent, Kind kind, const QString &title, const QString &text, Buttons buttons, Done done = {});
    // The blocking ones below wait in a nested loop (ModalLoop.h). A parent window taken
    // away for good meanwhile (the session's end) ends the wait: the answer is then
    // Cancel, no file or no font, and the caller must leave that window alone.
    //
    // Waits for the answer. Only for answers to the user's own click, never from network
    // or timer work.
    virtual Answer ask(QWidget *parent, Kind kind, const QString &title, const QString &text, Buttons buttons) = 0;
    // A file to open; empty when the user cancelled. filter in Qt's form ("VCard (*.vcf)").
    virtual QString openFileName(QWidget *parent, const QString &title, const QString &folder,
                                 const QString &filter) = 0;
    // A file to write, suggestedName filled in inside folder; an existing file is chosen
    // only after the user confirmed overwriting it. A name typed without an extension
    // gets defaultSuffix (without its dot; empty: none). Empty when the user cancelled.
    virtual QString saveFileName(QWidget *parent, const QString &title, const QString &folder,
                                 const QString &suggestedName, const QString &defaultSuffix) = 0;
    // A font and the colour of its text, starting from initial, in one of the sizes given;
    // nothing when the user cancelled. Only for answers to the user's own click.
    virtual std::optional<FontChoice> chooseFont(QWidget *parent, const FontDialogTexts &texts,
                                                 const FontChoice &initial, const std::vector<int> &sizes) = 0;

    // Closes every box shown through show that is still open, without running its done:
    // the program is about to quit.
    virtual void closeAll() = 0;

    // Shorthands for the common non-blocking boxes.
    void information(QWidget *parent, const QString &title, const QString &text)
    {
        show(parent, Kind::Information, title, text, Buttons::Ok);
    }
    void question(QWidget *parent, const QString &title, const QString &text, Done done)
    {
        show(parent, Kind::Question, title, text, Buttons::YesNo, std::move(done));
    }

protected:
    // Shows the box without blocking; done is already guarded (see show).
    virtual void present(QWidget *parent, Kind kind, const QString &title, const QString &text, Buttons buttons,
                         Done done) = 0;
};

// The real boxes and dialogs, over QMessageBox, QFileDialog and TFontColourDialog.
class QtPromptService : public PromptService {
public:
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
    std::vector<QPointer<QWidget>> m_open;
};

// Box texts from the translation pack mark their line breaks with "#13".
QString BoxText(const QString &text);
