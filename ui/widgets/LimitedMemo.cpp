// The memo with a typing limit; see LimitedMemo.h.
#include "ui/widgets/LimitedMemo.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMimeData>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace {

// The first count characters of text, without splitting a surrogate pair.
QString leftOf(const QString &text, int count)
{
    QString kept = text.left(std::max(count, 0));
    if (!kept.isEmpty() && kept.back().isHighSurrogate())
        kept.chop(1);
    return kept;
}

// How many characters a key adds where the selection stands: a line break is one, a
// printable text its length (what the editor itself would insert), anything else none.
int charactersAdded(const QKeyEvent &event)
{
    if (event.matches(QKeySequence::InsertParagraphSeparator) || event.matches(QKeySequence::InsertLineSeparator))
        return 1;
    const QString text = event.text();
    if (text.isEmpty() || !(text.front().isPrint() || text.front() == QLatin1Char('\t')))
        return 0;
    return static_cast<int>(text.size());
}

} // namespace

TLimitedMemo::TLimitedMemo(int maxLength, QWidget *parent) : QPlainTextEdit(parent), m_maxLength(maxLength) {}

int TLimitedMemo::room() const
{
    // Each line break counts as one character, as in toPlainText().
    const int length = document()->characterCount() - 1;
    const QTextCursor cursor = textCursor();
    const int selected = cursor.selectionEnd() - cursor.selectionStart();
    return std::max(m_maxLength, length) - (length - selected);
}

bool TLimitedMemo::InsertText(const QString &text)
{
    if (isReadOnly() || text.size() > room())
        return false;
    insertPlainText(text);
    return true;
}

void TLimitedMemo::keyPressEvent(QKeyEvent *event)
{
    const int added = charactersAdded(*event);
    if (added > 0 && !isReadOnly() && added > room()) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TLimitedMemo::inputMethodEvent(QInputMethodEvent *event)
{
    // A composed character replaces what the input method names, then adds its text.
    const int fits = room() + std::max(event->replacementLength(), 0);
    if (event->commitString().size() <= fits) {
        QPlainTextEdit::inputMethodEvent(event);
        return;
    }
    QInputMethodEvent limited(event->preeditString(), event->attributes());
    limited.setCommitString(leftOf(event->commitString(), fits), event->replacementStart(), event->replacementLength());
    QPlainTextEdit::inputMethodEvent(&limited);
    event->accept();
}

void TLimitedMemo::insertFromMimeData(const QMimeData *source)
{
    if (!source || !source->hasText())
        return;
    // Counted as the text comes; a "\r\n" the document makes one break of only errs on
    // the safe side.
    const int fits = room();
    const QString text = source->text();
    if (text.size() <= fits) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    if (fits <= 0)
        return;
    QMimeData limited;
    limited.setText(leftOf(text, fits));
    QPlainTextEdit::insertFromMimeData(&limited);
}
