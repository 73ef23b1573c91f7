/*
 * Runs the media server as a node child process and finds out where it listens. start() checks
 * what the child needs, launches it, writes the key to its stdin and blocks until a ready line on
 * stdout gives the address; on failure it fills the error text and returns an empty string. Stderr
 * is passed to the log throughout, through forwardLog(). stop() ends the child in steps and is
 * also run by the destructor.
 */
#include "voice/media_server_process.h"

#include "core/logging.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif

namespace {
const QRegularExpression
    kReadyLine(QStringLiteral(R"(^zephrin-media listening on (ws://127\.0\.0\.1:\d+)\s*$)"));
} // namespace

MediaServerProcess::MediaServerProcess(Config config)
    : m_config(std::move(config)) {}

MediaServerProcess::~MediaServerProcess() {
    stop();
}

QString MediaServerProcess::start(QString* error) {
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty()) {
        *error = QStringLiteral("node is not on PATH (scripts/deps.sh installs it)");
        return {};
    }
    const QFileInfo script(m_config.script);
    if (!script.isFile()) {
        *error = QStringLiteral("the media server script %1 does not exist").arg(m_config.script);
        return {};
    }
    // Checked up front so that missing packages give a message saying what to do, not a node
    // failure after launch.
    if (!QFileInfo(script.dir().filePath(QStringLiteral("node_modules/werift"))).isDir()) {
        *error = QStringLiteral("the media server's packages are not installed in %1 (scripts/deps.sh "
                                "installs them)")
                     .arg(script.absolutePath());
        return {};
    }

    m_process = std::make_unique<QProcess>();
#ifdef Q_OS_LINUX
    // Should the service be killed outright, the closed pipe stops the child; this too.
    m_process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
#endif
    QObject::connect(m_process.get(), &QProcess::readyReadStandardError, m_process.get(),
                     [this] { forwardLog(); });
    // Port 0 leaves the choice of a free port to the system, so the real one is known only from
    // the ready line.
    m_process->start(node, {script.absoluteFilePath(), QStringLiteral("--port"), QStringLiteral("0"),
                            QStringLiteral("--report-url"), m_config.reportOrigin});
    if (!m_process->waitForStarted(m_config.readyTimeoutMs)) {
        *error = QStringLiteral("node did not start: %1").arg(m_process->errorString());
        m_process.reset();
        return {};
    }
    // Sent over stdin, the key stays out of the argument list, which other processes may be able
    // to read. The line end marks where it stops.
    m_process->write(m_config.key + '\n');

    // This allowance starts after the wait for the launch, which had its own. With a timeout of
    // 5000 ms the two together can block for about 10 seconds.
    const QDeadlineTimer deadline(m_config.readyTimeoutMs);
    while (!deadline.hasExpired() && m_process->state() == QProcess::Running) {
        while (m_process->canReadLine()) {
            const QRegularExpressionMatch match = kReadyLine.match(QString::fromUtf8(m_process->readLine()));
            // Other output before the ready line is skipped.
            if (!match.hasMatch())
                continue;
            // From here on its stdout says nothing we need; a crash is worth a clear line.
            QObject::connect(m_process.get(), &QProcess::readyReadStandardOutput, m_process.get(),
                             [process = m_process.get()] { process->readAllStandardOutput(); });
            // Connected once the child is ready; an earlier exit is reported through the error
            // text instead.
            QObject::connect(
                m_process.get(), &QProcess::finished, m_process.get(),
                [this](int exitCode, QProcess::ExitStatus status) {
                    // An exit that stop() asked for is expected and gets no warning.
                    if (m_stopping)
                        return;
                    // Puts the child's last stderr lines ahead of the warning in the log.
                    forwardLog();
                    const QString how = status == QProcess::CrashExit
                                            ? QStringLiteral("crashed")
                                            : QStringLiteral("exited with code %1").arg(exitCode);
                    qCWarning(lcMedia).noquote()
                        << QStringLiteral("the media server %1; voice joins now point at a server "
                                          "that does not answer")
                               .arg(how);
                });
            return match.captured(1);
        }
        // At least 1 ms is passed, so a deadline that runs out just now still gives a short,
        // bounded wait.
        m_process->waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        forwardLog();
    }
    // The error text is put together before stop(), because stop() destroys the process object
    // whose state and exit code it uses.
    forwardLog();
    *error = m_process->state() == QProcess::Running
                 ? QStringLiteral("the media server did not report ready within %1 ms")
                       .arg(m_config.readyTimeoutMs)
                 : QStringLiteral("the media server exited with code %1 before it was ready")
                       .arg(m_process->exitCode());
    stop();
    return {};
}

void MediaServerProcess::stop() {
    if (!m_process)
        return;
    // Set before the child is told to go, since the finished handler can run inside the waits
    // below.
    m_stopping = true;
    if (m_process->state() != QProcess::NotRunning) {
        // Closing its stdin is its signal to tell everyone in its rooms and go.
        m_process->closeWriteChannel();
        // Each step is harsher than the last: 3 seconds after stdin closes, 3 more after
        // terminate(), then 1 after kill(), so about 7 seconds at worst.
        if (!m_process->waitForFinished(3000)) {
            m_process->terminate();
            if (!m_process->waitForFinished(3000)) {
                m_process->kill();
                m_process->waitForFinished(1000);
            }
        }
    }
    // Fetches what is left on stderr before the reset discards it.
    forwardLog();
    m_process.reset();
}

// Its stderr, line by line, under this service's media category.
void MediaServerProcess::forwardLog() {
    if (!m_process)
        return;
    // Output arrives in arbitrary pieces, so an unfinished line is kept for the next call:
    // "abc\nde" logs "abc" and holds "de" until its line end comes.
    m_logLine += m_process->readAllStandardError();
    qsizetype end = 0;
    while ((end = m_logLine.indexOf('\n')) >= 0) {
        const QByteArray line = m_logLine.left(end);
        m_logLine.remove(0, end + 1);
        if (!line.isEmpty())
            qCInfo(lcMedia).noquote() << QString::fromUtf8(line);
    }
}
