/*
 * Launches the service as a child process and finds out where it listens by reading its standard
 * output. start() asks for port 0, then reads lines until one carries the URL; that URL is kept in
 * m_baseUrl, and apiUrl() builds on it, so start() must have returned true first. When start()
 * returns false, m_error holds the reason. The destructor and each new start() go through stop(),
 * so one object has at most one process.
 */
#include "local_service_process.h"

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <algorithm>

namespace {
// Capture 1 is the base URL. The trailing \s* absorbs the line ending, which readLine() leaves in
// place.
const QRegularExpression
    kListeningLine(QStringLiteral(R"(^zephrin-localservice listening on (http://\S+)\s*$)"));
}

LocalServiceProcess::LocalServiceProcess(QStringList extraArguments, QString dataDir)
    : m_extraArguments(std::move(extraArguments))
    , m_dataDir(std::move(dataDir)) {
    if (m_dataDir.isEmpty()) {
        // The folder lives as long as this object, so a stop() followed by start() finds the same
        // data again.
        m_ownDataDir = std::make_unique<QTemporaryDir>();
        m_dataDir = m_ownDataDir->path();
    }
}

LocalServiceProcess::~LocalServiceProcess() {
    // Runs before the members are destroyed, so the process is ended before a temporary data
    // folder is removed.
    stop();
}

QString LocalServiceProcess::executablePath() {
    const QString fromEnvironment = qEnvironmentVariable("ZEPHRIN_LOCALSERVICE");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
#ifdef ZEPHRIN_LOCALSERVICE_PATH
    return QStringLiteral(ZEPHRIN_LOCALSERVICE_PATH);
#else
    return QStringLiteral("zephrin-localservice");
#endif
}

bool LocalServiceProcess::start(int timeoutMs) {
    stop();
    m_error.clear();
    m_baseUrl.clear();
    m_process = std::make_unique<QProcess>();
    // The service's log goes to the test's own stderr, where ctest shows it on failure.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
#ifdef Q_OS_LINUX
    // A test that crashes must not leave the service behind holding ctest's output pipe open.
    m_process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
#endif
    QStringList arguments = QStringList{"--port", "0", "--data", m_dataDir} + m_extraArguments;
    // Each media server is a node process of its own: only tests that name one get it.
    const bool choosesMedia =
        std::any_of(m_extraArguments.cbegin(), m_extraArguments.cend(), [](const QString& a) {
            // The prefix covers both --media-server and --media-url. An explicit --no-media counts
            // as a choice too, so it is not added twice.
            return a.startsWith(QLatin1String("--media")) || a == QLatin1String("--no-media");
        });
    if (!choosesMedia)
        arguments << QStringLiteral("--no-media");
    m_process->start(executablePath(), arguments);
    if (!m_process->waitForStarted(timeoutMs)) {
        m_error = QStringLiteral("cannot start %1: %2").arg(executablePath(), m_process->errorString());
        return false;
    }

    // Counts from here, after the wait for the launch, so a slow start can take up to about twice
    // timeoutMs.
    const QDeadlineTimer deadline(timeoutMs);
    QByteArray output;
    while (!deadline.hasExpired()) {
        // Lines already buffered must be drained first, because waitForReadyRead() only reports
        // new data. An incomplete line stays in the buffer until its newline comes.
        while (m_process->canReadLine()) {
            const QString line = QString::fromUtf8(m_process->readLine());
            const QRegularExpressionMatch match = kListeningLine.match(line);
            if (match.hasMatch()) {
                m_baseUrl = QUrl(match.captured(1));
                return true;
            }
            output += line.toUtf8();
        }
        if (m_process->state() == QProcess::NotRunning)
            break;
        // The time may run out between the loop check and this call; the minimum of 1 ms also
        // keeps a negative value, which would wait without limit, from getting through.
        m_process->waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())));
    }
    // Built before stop(), which discards the process along with its state and exit code.
    m_error =
        m_process->state() == QProcess::NotRunning
            ? QStringLiteral("the service exited with code %1 before listening").arg(m_process->exitCode())
            : QStringLiteral("the service did not report its port within %1 ms").arg(timeoutMs);
    if (!output.isEmpty())
        m_error += QStringLiteral("; it printed: %1").arg(QString::fromUtf8(output));
    stop();
    return false;
}

void LocalServiceProcess::stop() {
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        // A polite request gets 15 seconds, then the process is killed and given 5 more, so this
        // can block for about 20 seconds.
        if (!m_process->waitForFinished(15000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    m_process.reset();
}

bool LocalServiceProcess::isRunning() const {
    return m_process && m_process->state() == QProcess::Running;
}

QUrl LocalServiceProcess::apiUrl(const QString& path) const {
    QUrl url = m_baseUrl;
    // The query is split off because setPath() would encode the question mark as part of the path.
    // "/rooms?limit=5" gives index 6, path "/api/rooms" and query "limit=5"; without a question
    // mark the index is -1 and left(-1) returns the whole string.
    const qsizetype query = path.indexOf(QLatin1Char('?'));
    url.setPath(QStringLiteral("/api") + path.left(query));
    if (query >= 0)
        url.setQuery(path.mid(query + 1));
    return url;
}
