#pragma once
// The client's nested loops: every modal dialog's exec() and pop-up menu's exec() runs
// through RunModal or RunModalMenu and is counted while it runs. Qt runs a deferred
// delete that was posted inside a nested loop inside that same loop, so a window closed
// meanwhile (the session's end, event 60) would be freed under the code that waits for
// the loop's answer. While loops run, the deletion of a window a loop runs over is held
// back, that loop is ended and answers as cancelled, and the held windows are deleted
// once the last loop has returned. The session's end takes its windows away through
// DisposeWindow, which defers in the same way.
//
// Main thread only.

#include <QPointer>

#include <optional>

class QAction;
class QDialog;
class QMenu;
class QPoint;
class QWidget;

// Runs dialog's loop (exec()) as one of the client's nested loops. The result; nothing
// when the dialog went, or when a window the dialog was opened over was closed for good
// or destroyed while it ran (or before: then it does not open): the answer then belongs
// to no one and the caller returns without touching that window.
std::optional<int> RunModal(QDialog &dialog);
// A pop-up menu's loop at pos (global): the action chosen; null when none was, or as
// above.
QAction *RunModalMenu(QMenu &menu, const QPoint &pos);
// Whether one of the client's nested loops runs now.
bool ModalLoopRunning();
// Takes window out of use for good. Deleted at once while no nested loop runs; else
// closed now (its own close handling runs), the loops over it ended and answered as
// cancelled, the boxes and menus shown over it without a loop hidden unanswered, and
// deleted once the last loop has returned.
void DisposeWindow(QWidget *window);
// The same, but never deleted under its caller: for a window one of whose boxes may be
// the one answering now (a yes that ends what the window stands for). Taken away now as
// above, and deleted from the event loop once no nested loop runs.
void DisposeWindowLater(QWidget *window);

// A dialog or menu made on the heap for one nested loop. On the stack, a parent that
// goes under the loop would free memory the stack still owns; here the parent takes it
// along and this only forgets it. Deleted with this unless it went before.
template <class Modal>
class ModalPtr {
public:
    explicit ModalPtr(Modal *modal) : m_modal(modal) {}
    ~ModalPtr() { delete m_modal.data(); }
    ModalPtr(const ModalPtr &) = delete;
    ModalPtr &operator=(const ModalPtr &) = delete;

    // Null once the dialog went.
    Modal *get() const { return m_modal.data(); }
    Modal *operator->() const { return m_modal.data(); }
    Modal &operator*() const { return *m_modal; }

private:
    QPointer<Modal> m_modal;
};
