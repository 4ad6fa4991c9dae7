// A client start in miniature for the single-instance tests: the guard, then (as the
// first instance) a hand-over listener that prints what it receives.
//   ZELVO_HELPER_MODE=hang  the first instance takes connections but never answers.
#include "core/settings/SingleInstance.h"
#include "platform/HandOverListener.h"
#include "platform/InstanceGuard.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

void say(const std::string &line)
{
    // Flushing after each line lets a parent reading through a pipe see each marker as soon as it
    // is printed.
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Leaves a socket bound and listening at the hand-over path without ever accepting. Connecting
// clients wait in the backlog of 8 and get no answer.
int listenWithoutAnswering()
{
    const std::string path = platform::handOverSocketPath();
    ::unlink(path.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The copy stops one byte short of the buffer, so the zero-initialized address keeps a
    // terminating null.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0)
        return 1;
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // A second instance prints SECOND and exits with 3, which the tests can tell apart from the
    // error code 1.
    if (!CheckFirstInstance()) {
        say("SECOND");
        return 3;
    }
    say("FIRST");
    const char *mode = std::getenv("ZELVO_HELPER_MODE");
    if (mode && std::strcmp(mode, "hang") == 0) {
        if (listenWithoutAnswering() != 0)
            return 1;
        say("READY");
        // The event loop only keeps the process alive while the silent socket stays open.
        return app.exec();
    }
    // For each hand-over, prints the argument count, each argument and END. The QUIT_FOR_UPDATE
    // argument ends the event loop after the whole batch is printed.
    platform::HandOverListener listener([&app](std::vector<std::string> arguments) {
        say("ARGS " + std::to_string(arguments.size()));
        bool quit = false;
        for (const std::string &argument : arguments) {
            say("ARG " + argument);
            quit = quit || argument == "zelvo://QUIT_FOR_UPDATE";
        }
        say("END");
        if (quit)
            app.quit();
    });
    if (!listener.listen(platform::handOverSocketPath()))
        return 1;
    say("READY");
    const int result = app.exec();
    // Runs only after the event loop has ended.
    ReleaseInstanceMutex();
    return result;
}
