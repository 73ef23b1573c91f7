/*
 * Starts the local service and keeps it running until the event loop ends. Options are parsed
 * first, then libsodium is initialised, then the service starts and its address is printed. Bad
 * options exit with 2, a failed start with 1.
 */
#include "app/command_line.h"
#include "app/local_service.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <sodium.h>
#include <unistd.h>

namespace {
// Read end first, write end second; the handler can reach the pipe only through a global.
int g_signalPipe[2] = {-1, -1};

// A signal handler may call only async-signal-safe functions. write is one, QCoreApplication::quit
// is not, so the byte wakes the event loop to quit there.
void onTerminationSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_signalPipe[1], &byte, 1);
}

// SIGTERM/SIGINT end the event loop normally so the database is closed cleanly.
void quitOnTerminationSignals(QCoreApplication& app) {
    // Without a pipe the handlers are not installed, and the signals keep their default effect.
    if (::pipe(g_signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    // Installed last, when the pipe and its listener are ready.
    std::signal(SIGTERM, onTerminationSignal);
    std::signal(SIGINT, onTerminationSignal);
}

void printError(const QString& message) {
    std::fprintf(stderr, "zephrin-localservice: %s\n", qPrintable(message));
}
} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zephrin-localservice"));

    const CommandLine commandLine = parseCommandLine(QCoreApplication::arguments());
    if (commandLine.action == CommandLine::Action::ShowHelp) {
        std::fputs(qPrintable(commandLine.text), stdout);
        return 0;
    }
    if (commandLine.action == CommandLine::Action::Fail) {
        printError(commandLine.text);
        std::fputs("Try 'zephrin-localservice --help' for the options.\n", stderr);
        return 2;
    }

    if (sodium_init() < 0) {
        printError(QStringLiteral("libsodium could not be initialised"));
        return 1;
    }

    LocalService service(commandLine.options);
    QString error;
    if (!service.start(&error)) {
        printError(error);
        return 1;
    }
    quitOnTerminationSignals(app);

    // Scripts and tests read the port from this exact line.
    std::printf("zephrin-localservice listening on %s\n", qPrintable(service.baseUrl()));
    // stdout is usually fully buffered when piped, and exec blocks, so an unflushed line would not
    // reach a waiting script.
    std::fflush(stdout);
    return app.exec();
}
