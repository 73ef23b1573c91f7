#pragma once

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <memory>

// Runs the real zephrin-localservice for a test: on a free port, with a temporary data folder
// unless one is given, and stops it when destroyed. It starts no media server unless the
// arguments choose one (--media-server FILE, or --media-url for an outside one).
//
//     LocalServiceProcess service({"--test-controls"});
//     QVERIFY2(service.start(), qPrintable(service.errorString()));
//     QUrl url = service.apiUrl("/auth/login");
class LocalServiceProcess {
public:
    explicit LocalServiceProcess(QStringList extraArguments = {}, QString dataDir = {});
    ~LocalServiceProcess();
    LocalServiceProcess(const LocalServiceProcess&) = delete;
    LocalServiceProcess& operator=(const LocalServiceProcess&) = delete;

    // Starts the process and waits (up to timeoutMs) for its "listening on" line.
    bool start(int timeoutMs = 60000);
    // Terminates the process and waits for it to end; safe to call twice.
    void stop();
    bool isRunning() const;

    QUrl baseUrl() const { return m_baseUrl; }
    // baseUrl + "/api" + path, e.g. apiUrl("/auth/login").
    QUrl apiUrl(const QString& path) const;
    QString dataDir() const { return m_dataDir; }
    QString errorString() const { return m_error; }
    QProcess& process() { return *m_process; }

    // The binary under test: $ZEPHRIN_LOCALSERVICE, else the one this build produced.
    static QString executablePath();

private:
    QStringList m_extraArguments;
    std::unique_ptr<QTemporaryDir> m_ownDataDir;
    QString m_dataDir;
    std::unique_ptr<QProcess> m_process;
    QUrl m_baseUrl;
    QString m_error;
};
