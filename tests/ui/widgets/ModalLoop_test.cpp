// A window closed for good while a modal dialog or box runs over it: it stays until the
// loop has returned, the loop ends at once and answers as cancelled whatever is clicked
// afterwards, and the window is deleted once no loop runs any more. A window no loop
// runs over goes at once.
#include "ui/widgets/ModalLoop.h"
#include "ui/widgets/PromptService.h"

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr int kLoopWaitMs = 10000;

// A window as the session's windows are: it deletes itself when closed.
QWidget *sessionWindow()
{
    auto *window = new QWidget(nullptr, Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    return window;
}

// The visible box or dialog (not the window) that runs a loop now.
QDialog *openModal()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<QDialog *>(widget); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

// How the window is taken away while the loop runs.
enum class Away { CloseItself, Dispose };
// What the user does with the box after that.
enum class Then { Nothing, Escape, Yes };

TEST(ModalLoop, AWindowTakenAwayUnderItsBoxStaysUntilTheLoopReturnedAndTheAnswerIsDropped)
{
    QtPromptService prompt;
    for (const Away away : {Away::CloseItself, Away::Dispose}) {
        for (const Then then : {Then::Nothing, Then::Escape, Then::Yes}) {
            SCOPED_TRACE(static_cast<int>(away) * 10 + static_cast<int>(then));
            const QPointer<QWidget> window = sessionWindow();
            bool ranInside = false;
            bool keptInside = false;
            bool boxEnded = false;
            QTimer::singleShot(0, [&] {
                const QPointer<QDialog> box = openModal();
                ASSERT_NE(box, nullptr);
                ranInside = ModalLoopRunning();
                if (away == Away::CloseItself)
                    window->close();
                else
                    DisposeWindow(window);
                // Deferred deletes posted inside the loop are due inside it.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                QCoreApplication::processEvents();
                keptInside = window && window->isHidden();
                boxEnded = box && !box->isVisible();
                if (!box)
                    return;
                if (then == Then::Escape)
                    QTest::keyClick(box, Qt::Key_Escape);
                if (then == Then::Yes)
                    static_cast<QMessageBox *>(box.data())->button(QMessageBox::Yes)->click();
            });
            const PromptService::Answer answer = prompt.ask(window, PromptService::Kind::Question, QStringLiteral("Q"),
                                                            QStringLiteral("Sure?"), PromptService::Buttons::YesNo);
            EXPECT_TRUE(ranInside);
            EXPECT_TRUE(keptInside) << "deleted under the loop";
            EXPECT_TRUE(boxEnded) << "the box stayed open over a window that went";
            EXPECT_EQ(answer, PromptService::Answer::Cancel);
            EXPECT_FALSE(ModalLoopRunning());
            EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, kLoopWaitMs))
                << "the window was never deleted";
        }
    }
}

TEST(ModalLoop, LoopsInsideLoopsUnwindAndTheWindowGoesAfterTheOutermost)
{
    // A dialog over the window, and a box over that dialog: both end, and the window
    // waits for the outer loop too.
    const QPointer<QWidget> window = sessionWindow();
    QtPromptService prompt;
    PromptService::Answer inner = PromptService::Answer::Yes;
    bool keptAfterInner = false;
    bool lateShown = false;
    std::optional<int> lateResult = QDialog::Rejected;
    QTimer::singleShot(0, [&] {
        QDialog *outer = openModal();
        ASSERT_NE(outer, nullptr);
        QTimer::singleShot(0, [&] {
            DisposeWindow(window);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        });
        inner = prompt.ask(outer, PromptService::Kind::Question, QStringLiteral("Q"), QStringLiteral("Inner?"),
                           PromptService::Buttons::YesNo);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        keptAfterInner = !window.isNull();
        // Over a window already taken away, a dialog does not open at all.
        const ModalPtr<QDialog> late(new QDialog(window));
        QTimer::singleShot(2000, late.get(), [&] {
            lateShown = true;
            late->reject();
        });
        lateResult = RunModal(*late);
    });
    const ModalPtr<QDialog> outer(new QDialog(window));
    const std::optional<int> result = RunModal(*outer);
    EXPECT_EQ(inner, PromptService::Answer::Cancel);
    EXPECT_TRUE(keptAfterInner);
    EXPECT_FALSE(lateShown);
    EXPECT_FALSE(lateResult.has_value());
    EXPECT_FALSE(result.has_value());
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, kLoopWaitMs));
}

TEST(ModalLoop, OtherWindowsKeepTheirLoopAndTheirAnswer)
{
    // A window no loop runs over goes at once; one whose loop runs over another window
    // waits for it without ending it, and the loop's answer stands.
    QPointer<QWidget> idle = sessionWindow();
    DisposeWindow(idle);
    EXPECT_TRUE(idle.isNull());

    const QPointer<QWidget> asking = sessionWindow();
    const QPointer<QWidget> other = sessionWindow();
    QtPromptService prompt;
    bool otherKeptInside = false;
    QTimer::singleShot(0, [&] {
        const QPointer<QDialog> box = openModal();
        ASSERT_NE(box, nullptr);
        DisposeWindow(other);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        otherKeptInside = other && other->isHidden();
        ASSERT_TRUE(box && box->isVisible());
        static_cast<QMessageBox *>(box.data())->button(QMessageBox::Yes)->click();
    });
    EXPECT_EQ(prompt.ask(asking, PromptService::Kind::Question, QStringLiteral("Q"), QStringLiteral("Sure?"),
                         PromptService::Buttons::YesNo),
              PromptService::Answer::Yes);
    EXPECT_TRUE(otherKeptInside);
    EXPECT_TRUE(QTest::qWaitFor([&] { return other.isNull(); }, kLoopWaitMs));
    ASSERT_FALSE(asking.isNull());
    delete asking.data();
}

// A hidden window that what a session opens over the main window is opened over, as the
// main window's session window is.
QWidget *sessionHost(QWidget &main)
{
    auto *host = new QWidget(&main);
    host->hide();
    return host;
}

TEST(ModalLoop, AWindowTakenAwayLaterEndsWhatItShowsUnansweredAndGoesFromTheLoop)
{
    QWidget main;
    main.show();
    QtPromptService prompt;

    // A question and a menu shown over it without a loop of their own are hidden without
    // an answer; the window outlives the call and goes from the loop.
    QPointer<QWidget> host = sessionHost(main);
    bool answered = false;
    prompt.question(host, QStringLiteral("Q"), QStringLiteral("Sure?"),
                    [&](PromptService::Answer) { answered = true; });
    auto *menu = new QMenu(host);
    menu->addAction(QStringLiteral("Busy"));
    menu->popup(main.mapToGlobal(QPoint(10, 10)));
    const QPointer<QDialog> box = openModal();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(menu->isVisible());
    DisposeWindowLater(host);
    ASSERT_FALSE(host.isNull()) << "deleted under its caller";
    EXPECT_TRUE(box.isNull() || !box->isVisible());
    EXPECT_FALSE(menu->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return host.isNull(); }, kLoopWaitMs));
    EXPECT_FALSE(answered);

    // The yes of its own question takes it away: the box that answers is not deleted
    // under its answer.
    host = sessionHost(main);
    bool yes = false;
    prompt.question(host, QStringLiteral("Q"), QStringLiteral("Sign out?"), [&](PromptService::Answer answer) {
        yes = answer == PromptService::Answer::Yes;
        DisposeWindowLater(host);
    });
    auto *question = qobject_cast<QMessageBox *>(openModal());
    ASSERT_NE(question, nullptr);
    question->button(QMessageBox::Yes)->click();
    EXPECT_TRUE(yes);
    EXPECT_TRUE(QTest::qWaitFor([&] { return host.isNull(); }, kLoopWaitMs));

    // A modal dialog over it ends as cancelled, and the window waits for its loop.
    host = sessionHost(main);
    bool keptInside = false;
    QTimer::singleShot(0, [&] {
        DisposeWindowLater(host);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        keptInside = !host.isNull();
    });
    const ModalPtr<QDialog> dialog(new QDialog(host));
    EXPECT_FALSE(RunModal(*dialog).has_value());
    EXPECT_TRUE(keptInside);
    EXPECT_TRUE(QTest::qWaitFor([&] { return host.isNull(); }, kLoopWaitMs));
}

} // namespace
