#pragma once
// How the update wizard asks and tells its user: a small prompt interface that the
// window talks to, with message boxes as the real one. Tests put in their own.
//
// Nothing here blocks: a box is shown and its answer arrives later through a callback,
// so downloads, timers and the client's hand-over carry on while it is open.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class WizardPrompt {
public:
    enum class Kind { Error, Information, Question };
    // true for a chosen Yes (and for closing an error or information box); a question
    // closed any other way (No, Escape, the window's close button) answers false.
    using Answer = std::function<void(bool yes)>;

    virtual ~WizardPrompt() = default;
    // Shows text; a Question offers Yes and No. answered, when given, runs once on the
    // main thread after the user closed the box.
    virtual void show(Kind kind, const QString &text, Answer answered = {}) = 0;
};

// Window-modal message boxes over parent with the given title.
class MessageBoxPrompt : public WizardPrompt {
public:
    MessageBoxPrompt(QWidget *parent, QString title) : m_parent(parent), m_title(std::move(title)) {}
    void show(Kind kind, const QString &text, Answer answered = {}) override;

private:
    QPointer<QWidget> m_parent;
    QString m_title;
};
