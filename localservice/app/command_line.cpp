/*
 * Turns the program's arguments into one result: run with checked options, show the help, or fail
 * with a message. Options are declared, parsed together and then checked one by one, and the first
 * problem ends the work, so a failure reports a single error. Nothing is printed and the process
 * is not ended here; the caller acts on the result, and its options are filled in only for a run.
 */
#include "app/command_line.h"

#include <QCommandLineParser>
#include <QUrl>

namespace {
// Ten years of 365 days, 315,360,000 seconds, is the ceiling for both token lifetimes.
constexpr qint64 kMaxLifetimeSeconds = 10LL * 365 * 24 * 60 * 60;

// Writes the result only on success, so a refused value leaves the caller's default alone. Empty
// text, trailing letters and numbers too large for 64 bits all fail in the conversion. With a
// minimum of 1, "0" is refused and "1" is taken.
bool parseLifetime(const QString& text, qint64 minimum, qint64* out) {
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok || value < minimum || value > kMaxLifetimeSeconds)
        return false;
    *out = value;
    return true;
}

CommandLine failure(const QString& message) {
    CommandLine result;
    result.action = CommandLine::Action::Fail;
    result.text = message;
    return result;
}
} // namespace

QString defaultMediaServerScript() {
#ifdef ZEPHRIN_MEDIA_SERVER_SCRIPT
    // The macro must expand to a string literal. The fallback below is a relative path, so it
    // depends on the working directory.
    return QStringLiteral(ZEPHRIN_MEDIA_SERVER_SCRIPT);
#else
    return QStringLiteral("localservice/media/server.mjs");
#endif
}

// The first argument must be the program's name, as the parser skips it.
CommandLine parseCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Development implementation of the Zephrin service: REST API over SQLite, with demo data."));
    const QCommandLineOption helpOption(QStringList{"h", "help"}, QStringLiteral("Show this help."));
    const QCommandLineOption portOption("port", QStringLiteral("TCP port to listen on; 0 picks a free one."),
                                        "N");
    const QCommandLineOption dataOption(
        "data", QStringLiteral("Folder for the database and the signing secret."), "DIR");
    const QCommandLineOption seedOption(
        "seed", QStringLiteral("Fill an empty database with demo data (demo)."), "NAME");
    const QCommandLineOption hostOption("host", QStringLiteral("Address to listen on (default 127.0.0.1)."),
                                        "ADDRESS");
    const QCommandLineOption accessOption("access-token-lifetime",
                                          QStringLiteral("Access token lifetime in seconds (default 900)."),
                                          "SECONDS");
    const QCommandLineOption refreshOption(
        "refresh-token-lifetime", QStringLiteral("Refresh token lifetime in seconds (default 30 days)."),
        "SECONDS");
    const QCommandLineOption burstOption(
        "send-burst-limit",
        QStringLiteral("Most messages one user may send in 10 seconds (default 10; 0: no limit)."), "COUNT");
    const QCommandLineOption mediaOption(
        "media-url", QStringLiteral("Hand out this media server in voice joins instead of starting one."),
        "URL");
    const QCommandLineOption mediaServerOption(
        "media-server",
        QStringLiteral("The media server script that node runs (default: the source tree's)."), "FILE");
    const QCommandLineOption noMediaOption(
        "no-media",
        QStringLiteral(
            "Start no media server; voice joins hand out ws://127.0.0.1:7880, which nobody answers."));
    const QCommandLineOption testControlsOption(
        "test-controls", QStringLiteral("Enable the /api/_test endpoints for automated tests."));
    parser.addOptions({helpOption, portOption, dataOption, seedOption, hostOption, accessOption,
                       refreshOption, burstOption, mediaOption, mediaServerOption, noMediaOption,
                       testControlsOption});

    // parse() is used rather than process(), which would print errors and exit by itself. It fails
    // on unknown options and missing values.
    if (!parser.parse(arguments))
        return failure(parser.errorText());
    // Comes before the checks for required options, so --help works without --port. An unknown
    // option beside it still fails, because parsing has already returned.
    if (parser.isSet(helpOption)) {
        CommandLine help;
        help.action = CommandLine::Action::ShowHelp;
        help.text = parser.helpText();
        return help;
    }
    if (!parser.positionalArguments().isEmpty())
        return failure(
            QStringLiteral("unexpected argument: %1").arg(parser.positionalArguments().constFirst()));

    ServiceOptions options;
    if (!parser.isSet(portOption))
        return failure(QStringLiteral("--port is required (0 picks a free port)"));
    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    // The range is checked before the cast to 16 bits: 65536 would otherwise wrap to 0 and quietly
    // ask for a free port. Negative and empty values already fail in the conversion.
    if (!portOk || port > 65535)
        return failure(QStringLiteral("--port must be a number from 0 to 65535, not '%1'")
                           .arg(parser.value(portOption)));
    options.port = static_cast<quint16>(port);

    // An absent option reads as an empty string, so one test covers a missing folder and a blank
    // one. The trimmed form is what gets stored.
    options.dataDir = parser.value(dataOption).trimmed();
    if (options.dataDir.isEmpty())
        return failure(QStringLiteral("--data DIR is required"));

    if (parser.isSet(seedOption)) {
        options.seed = parser.value(seedOption);
        // The match is exact and case-sensitive, so "Demo" is refused.
        if (options.seed != QLatin1String("demo"))
            return failure(QStringLiteral("unknown seed '%1' (available: demo)").arg(options.seed));
    }

    if (parser.isSet(hostOption)) {
        const QString host = parser.value(hostOption);
        // setAddress reads only numeric addresses and looks up no names, so this one name is
        // translated by hand, to the IPv4 loopback address.
        if (host == QLatin1String("localhost"))
            options.host = QHostAddress::LocalHost;
        else if (!options.host.setAddress(host))
            return failure(QStringLiteral("--host must be an IP address, not '%1'").arg(host));
    }

    // An absent option skips the parsing and keeps the default in ServiceOptions. Zero is allowed
    // for the access token, while the refresh token needs at least one second.
    if (parser.isSet(accessOption) &&
        !parseLifetime(parser.value(accessOption), 0, &options.accessTokenLifetimeSeconds))
        return failure(QStringLiteral("--access-token-lifetime must be a number of seconds (0 or more)"));
    if (parser.isSet(refreshOption) &&
        !parseLifetime(parser.value(refreshOption), 1, &options.refreshTokenLifetimeSeconds))
        return failure(QStringLiteral("--refresh-token-lifetime must be a number of seconds (1 or more)"));

    if (parser.isSet(burstOption)) {
        bool ok = false;
        const int limit = parser.value(burstOption).toInt(&ok);
        // Zero passes, as it stands for no limit; -1 is refused.
        if (!ok || limit < 0)
            return failure(QStringLiteral("--send-burst-limit must be a number of messages (0 or more)"));
        options.sendBurstLimit = limit;
    }

    if (parser.isSet(mediaOption)) {
        const QUrl url(parser.value(mediaOption), QUrl::StrictMode);
        const QString scheme = url.scheme();
        if (!url.isValid() || url.host().isEmpty() || (scheme != u"ws" && scheme != u"wss"))
            return failure(QStringLiteral("--media-url must be a ws:// or wss:// URL, not '%1'")
                               .arg(parser.value(mediaOption)));
        options.mediaUrl = url.toString();
    }
    if (parser.isSet(mediaServerOption)) {
        // A script is of use only when a media server is started, and both other options prevent
        // that, so the combination is refused rather than ignored.
        if (parser.isSet(mediaOption) || parser.isSet(noMediaOption))
            return failure(QStringLiteral("--media-server cannot go with --media-url or --no-media"));
        options.mediaServerScript = parser.value(mediaServerOption);
        // Trimming serves only this blank test; the path is stored as typed.
        if (options.mediaServerScript.trimmed().isEmpty())
            return failure(QStringLiteral("--media-server FILE must name the script"));
    }
    // Either option is enough to keep the server from starting. When both are given, the URL from
    // --media-url still stands.
    options.startMediaServer = !parser.isSet(mediaOption) && !parser.isSet(noMediaOption);

    options.testControls = parser.isSet(testControlsOption);

    CommandLine result;
    result.action = CommandLine::Action::Run;
    result.options = options;
    return result;
}
