// The client's nested loops and the windows whose deletion waits for them; see
// ModalLoop.h.
#include "ui/widgets/ModalLoop.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMenu>
#include <QTimer>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

struct RunningLoop {
    // The dialog or menu whose loop runs.
    QPointer<QWidget> modal;
    // Its parent when the loop began: the code waiting for the answer belongs to it.
    QPointer<QWidget> over;
    bool hadOver = false;
    // A window it runs over was taken away: the answer belongs to no one.
    bool abandoned = false;
};

// Sees the deferred deletes delivered while loops run.
class DeletionHold : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

struct LoopState {
    // Innermost last.
    std::vector<RunningLoop *> loops;
    // Windows to delete once no loop runs.
    std::vector<QPointer<QWidget>> held;
    // Installed on the application while loops run.
    DeletionHold *hold = nullptr;
    bool flushPosted = false;
};

LoopState &loopState()
{
    static LoopState state;
    return state;
}

// window is modal itself or a parent of it at any depth, across window borders (a
// dialog's parent is another window).
bool isWithin(const QWidget *modal, const QWidget *window)
{
    for (const QWidget *widget = modal; widget; widget = widget->parentWidget())
        if (widget == window)
            return true;
    return false;
}

bool runsOver(const RunningLoop &loop, const QWidget *window)
{
    return loop.modal && loop.modal != window && isWithin(loop.modal, window);
}

void endModal(QWidget *modal)
{
    if (auto *dialog = qobject_cast<QDialog *>(modal))
        dialog->done(QDialog::Rejected);
    else
        modal->close();
}

// Ends the loops that run over window, innermost first, with the boxes their dialogs
// opened over themselves (a file dialog's own questions), so that every loop unwinds.
void abandonLoopsOver(QWidget *window)
{
    const std::vector<RunningLoop *> loops = loopState().loops;
    for (auto it = loops.rbegin(); it != loops.rend(); ++it) {
        RunningLoop &loop = **it;
        if (!runsOver(loop, window))
            continue;
        loop.abandoned = true;
        const QPointer<QWidget> modal = loop.modal;
        for (QWidget *other : QApplication::topLevelWidgets())
            if (other != modal && other->isVisible() && isWithin(other, modal))
                endModal(other);
        if (modal)
            endModal(modal);
    }
}

bool isHeld(const QWidget *window)
{
    const std::vector<QPointer<QWidget>> &held = loopState().held;
    return std::any_of(held.begin(), held.end(), [window](const QPointer<QWidget> &entry) { return entry == window; });
}

// modal would run over a window already taken away: its answer would belong to no one.
bool overHeldWindow(const QWidget &modal)
{
    const std::vector<QPointer<QWidget>> &held = loopState().held;
    return std::any_of(held.begin(), held.end(),
                       [&modal](const QPointer<QWidget> &entry) { return entry && isWithin(&modal, entry); });
}

void holdDeletion(QWidget *window)
{
    if (!isHeld(window))
        loopState().held.emplace_back(window);
    abandonLoopsOver(window);
}

// A box or menu shown over window without a loop of its own (a question that answers
// through a callback, a pop-up menu): hidden, so that it gives no answer; it goes with
// window.
void hideWindowsWithin(const QWidget *window)
{
    for (QWidget *other : QApplication::topLevelWidgets())
        if (other != window && other->isVisible() && isWithin(other, window))
            other->hide();
}

// Holds window's deletion, ends the loops over it, runs its close handling and hides it
// with what it shows.
void takeAway(QWidget *window)
{
    holdDeletion(window);
    // Its close handling (listeners out, the registries told) runs now, while what it
    // uses still exists; a delete-on-close it asks for is held with it.
    if (!window->isHidden())
        window->close();
    window->hide();
    hideWindowsWithin(window);
}

void deleteHeld()
{
    LoopState &state = loopState();
    state.flushPosted = false;
    // A loop begun since waits for its own end.
    if (!state.loops.empty())
        return;
    for (const QPointer<QWidget> &window : std::exchange(state.held, {}))
        delete window.data();
}

// Deletes the held windows from the event loop; with loops running, once the last has
// returned.
void postDeleteHeld()
{
    LoopState &state = loopState();
    if (state.held.empty() || state.flushPosted)
        return;
    state.flushPosted = true;
    QTimer::singleShot(0, QCoreApplication::instance(), &deleteHeld);
}

bool DeletionHold::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::DeferredDelete || !watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    const std::vector<RunningLoop *> &loops = loopState().loops;
    const bool waitedOn =
        std::any_of(loops.begin(), loops.end(), [widget](const RunningLoop *loop) { return runsOver(*loop, widget); });
    if (!waitedOn && !isHeld(widget))
        return false;
    holdDeletion(widget);
    return true;
}

// Counts one loop while it runs.
class LoopScope {
public:
    explicit LoopScope(QWidget &modal)
    {
        m_loop.modal = &modal;
        m_loop.over = modal.parentWidget();
        m_loop.hadOver = m_loop.over != nullptr;
        LoopState &state = loopState();
        if (state.loops.empty()) {
            state.hold = new DeletionHold;
            QCoreApplication::instance()->installEventFilter(state.hold);
        }
        state.loops.push_back(&m_loop);
    }
    ~LoopScope()
    {
        LoopState &state = loopState();
        std::erase(state.loops, &m_loop);
        if (!state.loops.empty())
            return;
        delete std::exchange(state.hold, nullptr);
        // Deleted from the loop the outermost modal was opened from, once the code that
        // waited for it has returned.
        postDeleteHeld();
    }
    LoopScope(const LoopScope &) = delete;
    LoopScope &operator=(const LoopScope &) = delete;

    bool abandoned() const { return m_loop.abandoned || (m_loop.hadOver && !m_loop.over); }

private:
    RunningLoop m_loop;
};

} // namespace

std::optional<int> RunModal(QDialog &dialog)
{
    if (overHeldWindow(dialog))
        return std::nullopt;
    const QPointer<QDialog> alive(&dialog);
    const LoopScope scope(dialog);
    const int result = dialog.exec();
    if (!alive || scope.abandoned())
        return std::nullopt;
    return result;
}

QAction *RunModalMenu(QMenu &menu, const QPoint &pos)
{
    if (overHeldWindow(menu))
        return nullptr;
    const QPointer<QMenu> alive(&menu);
    const LoopScope scope(menu);
    QAction *chosen = menu.exec(pos);
    if (!alive || scope.abandoned())
        return nullptr;
    return chosen;
}

bool ModalLoopRunning() { return !loopState().loops.empty(); }

void DisposeWindow(QWidget *window)
{
    if (!window)
        return;
    if (!ModalLoopRunning()) {
        delete window;
        return;
    }
    takeAway(window);
}

void DisposeWindowLater(QWidget *window)
{
    if (!window)
        return;
    takeAway(window);
    postDeleteHeld();
}
