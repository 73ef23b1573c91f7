#pragma once

#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <optional>

// The media server of the source tree this build came from.
QString defaultMediaServerScript();

struct ServiceOptions {
    quint16 port = 0; // 0: any free port
    QString dataDir;
    QString seed; // empty or "demo"
    QHostAddress host = QHostAddress::LocalHost;
    qint64 accessTokenLifetimeSeconds = 900;
    qint64 refreshTokenLifetimeSeconds = 30LL * 24 * 60 * 60;
    bool testControls = false;
    // The media server that voice joins send clients to, unless the service starts its own.
    QString mediaUrl = QStringLiteral("ws://127.0.0.1:7880");
    // Whether the service runs its own media server (node with this script) and hands out its
    // URL instead; off with --no-media or --media-url.
    bool startMediaServer = true;
    QString mediaServerScript = defaultMediaServerScript();
    // Most messages one user may send within the burst window; 0 lifts the limit. Unset: the
    // service's own limit.
    std::optional<int> sendBurstLimit;
};

struct CommandLine {
    enum class Action { Run, ShowHelp, Fail };
    Action action = Action::Fail;
    ServiceOptions options;
    QString text; // help text, or what is wrong with the arguments
};

// arguments[0] is the program name, as in QCoreApplication::arguments().
CommandLine parseCommandLine(const QStringList& arguments);
