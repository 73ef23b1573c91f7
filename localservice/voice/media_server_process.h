#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <memory>

// The service's own media server: node running localservice/media/server.mjs on a free
// loopback port. The room token key goes to it on its standard input, never on the command
// line or into the environment; the pipe stays open, so the child also stops by itself when
// the service dies. Its log lines join the service's log. A media server that cannot start or
// dies later is logged; the service keeps working without it.
class MediaServerProcess {
public:
    struct Config {
        QString script;       // server.mjs
        QString reportOrigin; // the service's own http origin, for the media server's reports
        QByteArray key;       // RoomTokenIssuer::mediaServerKey
        int readyTimeoutMs = 20000;
    };

    explicit MediaServerProcess(Config config);
    ~MediaServerProcess();
    MediaServerProcess(const MediaServerProcess&) = delete;
    MediaServerProcess& operator=(const MediaServerProcess&) = delete;

    // Starts it and waits for its ready line: its ws:// URL, or an empty string (and *error)
    // when there is no media server to hand out.
    QString start(QString* error);
    void stop();

private:
    void forwardLog();

    Config m_config;
    std::unique_ptr<QProcess> m_process;
    QByteArray m_logLine;
    bool m_stopping = false;
};
