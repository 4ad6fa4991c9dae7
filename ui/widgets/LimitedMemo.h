#pragma once
// TLimitedMemo: a plain-text memo whose length limit holds for what the user adds. Typed,
// composed, pasted or dropped text that would take it past the limit is refused (a paste
// or drop keeps what fits), with the caret where it was and the undo history whole. Text
// the program puts in (a stored note) is never cut, however long; past the limit the user
// may only shorten it, or replace a selection with no more than it held.

#include <QPlainTextEdit>

class QInputMethodEvent;
class QKeyEvent;
class QMimeData;

class TLimitedMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TLimitedMemo(int maxLength, QWidget *parent = nullptr);

    // Puts text at the caret as typing would, when all of it fits; false (and nothing
    // changed) when it does not.
    bool InsertText(const QString &text);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    // How many characters may take the selection's place now.
    int room() const;

    int m_maxLength;
};
