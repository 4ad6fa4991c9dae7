// The client's application object, as the program's own main makes it: exceptions that
// reach the main loop are dropped, and a termination signal ends the session.
#include "ui/app/ZelvoApplication.h"

#include "core/runtime/SanitizerOptions.h"
#include "tests/support/Waits.h"

#include <QEvent>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>

namespace {

class Throwing : public QObject {
public:
    int handled = 0;

protected:
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::User) {
            ++handled;
            throw std::runtime_error("handler failed");
        }
        return QObject::event(event);
    }
};

TEST(ZelvoApplication, ExceptionReachingTheLoopIsDropped)
{
    auto *app = static_cast<TZelvoApplication *>(QCoreApplication::instance());
    Throwing receiver;
    const int before = app->droppedExceptions();
    QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
    QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
    ASSERT_TRUE(QTest::qWaitFor([&] { return receiver.handled == 2; }, kEventWaitMs));
    EXPECT_EQ(app->droppedExceptions(), before + 2);
}

TEST(ZelvoApplication, TerminationSignalEndsTheSessionOnce)
{
    auto *app = static_cast<TZelvoApplication *>(QCoreApplication::instance());
    QSignalSpy ending(app, &TZelvoApplication::sessionEnding);
    ASSERT_EQ(::raise(SIGTERM), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ending.count() == 1; }, kEventWaitMs));
    // A second signal must not announce the end again: wait until the loop has read it
    // (the application's own handler of the signal pipe runs before this spy's).
    auto *signalPipe = app->findChild<QSocketNotifier *>();
    ASSERT_NE(signalPipe, nullptr);
    QSignalSpy pipeRead(signalPipe, &QSocketNotifier::activated);
    ASSERT_EQ(::raise(SIGHUP), 0);
    ASSERT_TRUE(pipeRead.wait(5000));
    EXPECT_EQ(ending.count(), 1);
}

} // namespace

int main(int argc, char **argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    TZelvoApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
