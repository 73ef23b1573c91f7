/*
 * Checks the rules for usernames and e-mail addresses and the reading of the service's command
 * line, as table-driven tests. Each slot ending in `_data` fills a table, and Qt Test then runs
 * the slot of the same name once per row, where QFETCH reads the cells by column name. The command
 * line is handed to the parser as a list of strings, so no service is started. The rows share no
 * state, so their order does not matter and new ones can go anywhere in a table.
 */
#include "app/command_line.h"
#include "auth/credential_rules.h"

#include <QTest>

class TestRules : public QObject {
    Q_OBJECT

private slots:
    // The column names and types must agree with the QFETCH lines in `username()`; Qt Test stops
    // the run when a name or type does not match.
    void username_data() {
        QTest::addColumn<QString>("username");
        QTest::addColumn<bool>("valid");

        QTest::newRow("letters") << "alice" << true;
        QTest::newRow("letters and digits") << "alice42" << true;
        QTest::newRow("digits only") << "123" << true;
        QTest::newRow("dot between") << "alice.smith" << true;
        QTest::newRow("underscore between") << "alice_smith" << true;
        QTest::newRow("dash between") << "alice-smith" << true;
        QTest::newRow("mixed separators apart") << "a.b_c-d" << true;
        // The length rows pin both ends of the range, 3 to 32 characters inclusive: "abc" passes
        // and "ab" fails, 32 letters pass and 33 fail.
        QTest::newRow("three characters") << "abc" << true;
        QTest::newRow("32 characters") << QString(32, QLatin1Char('a')) << true;

        QTest::newRow("two characters") << "ab" << false;
        QTest::newRow("33 characters") << QString(33, QLatin1Char('a')) << false;
        QTest::newRow("empty") << "" << false;
        // Capitals are refused rather than folded to lower case, so "Alice" does not quietly
        // become "alice".
        QTest::newRow("upper case") << "Alice" << false;
        QTest::newRow("leading separator") << ".alice" << false;
        QTest::newRow("trailing separator") << "alice_" << false;
        // A separator has to stand between two letters or digits. One dot passes in "alice.smith",
        // but two neighbours fail, whether they are the same character or, as in the next row,
        // different ones.
        QTest::newRow("two separators in a row") << "alice..smith" << false;
        QTest::newRow("mixed separators in a row") << "alice._smith" << false;
        QTest::newRow("space") << "alice smith" << false;
        // Unicode counts this character as a letter, so a check built on QChar::isLetter would let
        // it through; the row holds the rule to ASCII.
        QTest::newRow("non-ASCII letter") << QStringLiteral("ayşe") << false;
        QTest::newRow("at sign") << "alice@home" << false;
        QTest::newRow("separators only") << "._-" << false;
        // A near-miss that makes a backtracking regex explode must still answer at once.
        QTest::newRow("long near miss") << QString(31, QLatin1Char('a')) + "!" << false;
    }

    // Nothing here measures time: a pattern that backtracks without end would show as this slot
    // hanging. The long near miss has 31 letters and one "!", 32 characters in total, so its
    // length is within the limit and cannot be the reason it is refused.
    void username() {
        QFETCH(QString, username);
        QFETCH(bool, valid);
        QCOMPARE(credentialRules::isValidUsername(username), valid);
    }

    void email_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("valid");

        QTest::newRow("plain") << "alice@example.com" << true;
        QTest::newRow("sub-domain") << "alice@mail.example.co.uk" << true;
        QTest::newRow("plus tag") << "alice+chat@example.com" << true;
        QTest::newRow("dotted local part") << "alice.smith@example.com" << true;

        QTest::newRow("no at") << "alice.example.com" << false;
        QTest::newRow("two ats") << "alice@@example.com" << false;
        // The domain needs a dot with something after it, which is why "localhost" fails here and
        // "example." fails further down.
        QTest::newRow("no domain dot") << "alice@localhost" << false;
        QTest::newRow("empty local part") << "@example.com" << false;
        QTest::newRow("space") << "alice smith@example.com" << false;
        QTest::newRow("trailing dot") << "alice@example." << false;
        QTest::newRow("double dot in domain") << "alice@example..com" << false;
        // 250 letters and the 12 characters of "@example.com" make 262. The same domain passes in
        // the first row, so length is what this row is refused for.
        QTest::newRow("too long") << QString(250, QLatin1Char('a')) + "@example.com" << false;
        QTest::newRow("empty") << "" << false;
    }

    void email() {
        QFETCH(QString, email);
        QFETCH(bool, valid);
        QCOMPARE(credentialRules::isValidEmail(email), valid);
    }

    void commandLineAccepted_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("host");
        // Cells are matched to columns by position and exact type. A plain 900 is an int and would
        // not fit a qint64 column, hence the LL suffix on the lifetimes in the rows.
        QTest::addColumn<qint64>("accessLifetime");
        QTest::addColumn<qint64>("refreshLifetime");
        QTest::addColumn<bool>("testControls");
        QTest::addColumn<QString>("seed");
        QTest::addColumn<int>("sendBurstLimit"); // -1: the service's own
        QTest::addColumn<QString>("mediaUrl");
        QTest::addColumn<QString>("mediaServer"); // the script it starts; empty: it starts none

        // Asked from the program's own function, so the rows hold wherever that script lies.
        const QString ownMedia = defaultMediaServerScript();
        const QString defaultMedia = QStringLiteral("ws://127.0.0.1:7880");
        // 30 × 24 × 60 × 60 = 2,592,000 seconds.
        const qint64 thirtyDays = 30LL * 24 * 60 * 60;
        // Gives just the two required options, so the remaining cells spell out the defaults:
        // loopback address, 900 seconds for access, thirty days for refresh, no seed and the
        // service's own media server.
        QTest::newRow("minimal") << QStringList{"--port", "0", "--data", "/tmp/x"} << 0 << "127.0.0.1"
                                 << 900LL << thirtyDays << false << "" << -1 << defaultMedia << ownMedia;
        // Zero is a real value for two options here: an access lifetime of 0 is accepted, and a
        // burst limit of 0 differs from -1, which stands for "not given". Naming a media URL also
        // means that no media server is started, so the last cell is empty.
        QTest::newRow("everything") << QStringList{"--port",
                                                   "5080",
                                                   "--data",
                                                   "/tmp/x",
                                                   "--seed",
                                                   "demo",
                                                   "--host",
                                                   "::1",
                                                   "--access-token-lifetime",
                                                   "0",
                                                   "--refresh-token-lifetime",
                                                   "60",
                                                   "--send-burst-limit",
                                                   "0",
                                                   "--media-url",
                                                   "wss://media.example.test:7443/rtc",
                                                   "--test-controls"}
                                    << 5080 << "::1" << 0LL << 60LL << true << "demo" << 0
                                    << "wss://media.example.test:7443/rtc"
                                    << "";
        // 65535 is the highest port there is; the refused rows try 65536. The name "localhost"
        // comes back as the address 127.0.0.1.
        QTest::newRow("equals form") << QStringList{"--port=65535", "--data=/tmp/x", "--host=localhost",
                                                    "--send-burst-limit=25"}
                                     << 65535 << "127.0.0.1" << 900LL << thirtyDays << false << "" << 25
                                     << defaultMedia << ownMedia;
        // The media URL keeps its default even though nothing is started to answer on it; the two
        // options are settled separately.
        QTest::newRow("no media server")
            << QStringList{"--port", "0", "--data", "/tmp/x", "--no-media"} << 0 << "127.0.0.1" << 900LL
            << thirtyDays << false << "" << -1 << defaultMedia << "";
        QTest::newRow("another media server script")
            << QStringList{"--port", "0", "--data", "/tmp/x", "--media-server", "/opt/media/server.mjs"} << 0
            << "127.0.0.1" << 900LL << thirtyDays << false << "" << -1 << defaultMedia
            << "/opt/media/server.mjs";
    }

    void commandLineAccepted() {
        QFETCH(QStringList, arguments);
        QFETCH(int, port);
        QFETCH(QString, host);
        QFETCH(qint64, accessLifetime);
        QFETCH(qint64, refreshLifetime);
        QFETCH(bool, testControls);
        QFETCH(QString, seed);
        QFETCH(int, sendBurstLimit);
        QFETCH(QString, mediaUrl);
        QFETCH(QString, mediaServer);

        // The program's name goes first, as in the argument list a process receives, so the parser
        // does not take "--port" for it.
        const CommandLine parsed = parseCommandLine(QStringList{"zephrin-localservice"} + arguments);
        QCOMPARE(parsed.action, CommandLine::Action::Run);
        QCOMPARE(parsed.options.port, port);
        QCOMPARE(parsed.options.host.toString(), host);
        // Has no column because every accepted row passes this directory; a row with another one
        // would need its own column.
        QCOMPARE(parsed.options.dataDir, QStringLiteral("/tmp/x"));
        QCOMPARE(parsed.options.accessTokenLifetimeSeconds, accessLifetime);
        QCOMPARE(parsed.options.refreshTokenLifetimeSeconds, refreshLifetime);
        QCOMPARE(parsed.options.testControls, testControls);
        QCOMPARE(parsed.options.seed, seed);
        // An unset limit is turned into -1 for the comparison. That cannot hide a real value,
        // since the parser refuses negative limits.
        QCOMPARE(parsed.options.sendBurstLimit.value_or(-1), sendBurstLimit);
        QCOMPARE(parsed.options.mediaUrl, mediaUrl);
        // An empty cell means that no server is started. The script is compared just when one is,
        // so its value in the other case is left open.
        QCOMPARE(parsed.options.startMediaServer, !mediaServer.isEmpty());
        if (parsed.options.startMediaServer)
            QCOMPARE(parsed.options.mediaServerScript, mediaServer);
    }

    // `mentions` is a piece of text the error must contain. It ties the refusal to the option at
    // fault, so a row cannot pass because something else in its arguments was refused.
    void commandLineRefused_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("mentions");

        QTest::newRow("no port") << QStringList{"--data", "/tmp/x"} << "--port";
        QTest::newRow("no data") << QStringList{"--port", "0"} << "--data";
        // A single space counts as no directory at all.
        QTest::newRow("blank data") << QStringList{"--port", "0", "--data", " "} << "--data";
        QTest::newRow("port not a number") << QStringList{"--port", "http", "--data", "/tmp/x"} << "--port";
        QTest::newRow("port too large") << QStringList{"--port", "65536", "--data", "/tmp/x"} << "--port";
        QTest::newRow("negative port") << QStringList{"--port", "-1", "--data", "/tmp/x"} << "--port";
        QTest::newRow("unknown seed")
            << QStringList{"--port", "0", "--data", "/tmp/x", "--seed", "big"} << "seed";
        // "localhost" is the one name accepted above; another host has to be given as an address.
        QTest::newRow("host name") << QStringList{"--port", "0", "--data", "/tmp/x", "--host", "example.com"}
                                   << "--host";
        QTest::newRow("negative access lifetime")
            << QStringList{"--port", "0", "--data", "/tmp/x", "--access-token-lifetime", "-5"} << "access";
        QTest::newRow("zero refresh lifetime")
            << QStringList{"--port", "0", "--data", "/tmp/x", "--refresh-token-lifetime", "0"} << "refresh";
        QTest::newRow("negative burst limit")
            << QStringList{"--port", "0", "--data", "/tmp/x", "--send-burst-limit", "-1"}
            << "--send-burst-limit";
        QTest::newRow("burst limit not a number")
            << QStringList{"--port", "0", "--data", "/tmp/x", "--send-burst-limit", "ten"}
            << "--send-burst-limit";
        QTest::newRow("media URL over http")
            << QStringList{"--port", "0", "--data", "/tmp/x", "--media-url", "http://127.0.0.1:7880"}
            << "--media-url";
        // The scheme is right and there is a path, but nothing stands between the second and third
        // slash, so the host is empty.
        QTest::newRow("media URL without host")
            << QStringList{"--port", "0", "--data", "/tmp/x", "--media-url", "ws:///rtc"} << "--media-url";
        QTest::newRow("media URL not a URL")
            << QStringList{"--port", "0", "--data", "/tmp/x", "--media-url", "media server"} << "--media-url";
        // The URL is the same as the default one, so the conflict comes from the option being
        // given, not from its value: an outside media server leaves the script without a use.
        QTest::newRow("media server script and an outside media server")
            << QStringList{"--port",         "0",          "--data",      "/tmp/x",
                           "--media-server", "/opt/m.mjs", "--media-url", "ws://127.0.0.1:7880"}
            << "--media-server";
        QTest::newRow("media server script without media")
            << QStringList{"--port", "0", "--data", "/tmp/x", "--media-server", "/opt/m.mjs", "--no-media"}
            << "--media-server";
        QTest::newRow("unknown option")
            << QStringList{"--port", "0", "--data", "/tmp/x", "--verbose"} << "verbose";
        QTest::newRow("stray argument") << QStringList{"--port", "0", "--data", "/tmp/x", "extra"} << "extra";
        QTest::newRow("option without value") << QStringList{"--data", "/tmp/x", "--port"} << "port";
    }

    void commandLineRefused() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, mentions);
        const CommandLine parsed = parseCommandLine(QStringList{"zephrin-localservice"} + arguments);
        QCOMPARE(parsed.action, CommandLine::Action::Fail);
        QVERIFY2(parsed.text.contains(mentions), qPrintable(parsed.text));
    }

    // Help is shown although the port and the data directory are missing, which would otherwise be
    // an error.
    void commandLineHelp() {
        const CommandLine parsed = parseCommandLine({"zephrin-localservice", "--help"});
        QCOMPARE(parsed.action, CommandLine::Action::ShowHelp);
        QVERIFY(parsed.text.contains("--test-controls"));
    }
};

// Runs on a QCoreApplication, so no display is needed. The .moc include below has to stay because
// the class with Q_OBJECT is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestRules)
#include "tst_localservice_rules.moc"
