/*
 * Starts the real service executable as a child process and checks what can be seen from outside:
 * its exit code, its output, its HTTP answers and the files it leaves in the data folder. Runs
 * that must fail go through runToExit(), which waits for the process to end by itself; runs that
 * must serve go through LocalServiceProcess and a TestHttpClient built on its baseUrl(). Tests
 * about persistence share one temporary folder between several starts and look into the SQLite
 * file with DirectDatabase while the service is stopped. Each test makes its own processes and
 * folders, so no state passes from one to the next.
 */
#include "local_service_process.h"
#include "service_test_helpers.h"
#include "test_http_client.h"

#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <sys/stat.h>

using namespace serviceTest;

namespace {
// Must match the name the service uses inside its data folder. SQLite creates a missing file on
// open, so a wrong name here would give an empty database and failing queries, not an open error.
const QString kDatabaseFile = QStringLiteral("zephrin-localservice.sqlite3");

// The result of one run. An exitCode of -1 means the process gave no usable code: it did not
// start, ran past the time limit or crashed.
struct Finished {
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;
};

// Runs the service with arguments that should make it stop on its own.
Finished runToExit(const QStringList& arguments) {
    QProcess process;
    process.start(LocalServiceProcess::executablePath(), arguments);
    Finished result;
    // False on a timeout and also when the executable could not be started. Both give the default
    // result, so a check for exit code 1 or 2 fails instead of hanging.
    if (!process.waitForFinished(60000)) {
        process.kill();
        // Waits for the killed child to be gone before the QProcess is destroyed.
        process.waitForFinished();
        return result;
    }
    // After a crash exitCode() means nothing, so -1 stands in and cannot be mistaken for an
    // orderly exit with 1 or 2.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.standardOutput = process.readAllStandardOutput();
    result.standardError = process.readAllStandardError();
    return result;
}

// Reads the database file directly, next to (not through) the service.
class DirectDatabase {
public:
    // Opens its own named connection. The random name lets several instances exist in one process,
    // because addDatabase() replaces an earlier connection of the same name.
    explicit DirectDatabase(const QString& dataDir)
        : m_name(QUuid::createUuid().toString()) {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", m_name);
        db.setDatabaseName(dataDir + "/" + kDatabaseFile);
        // A failed open is not reported here; it shows later as an invalid value from scalar() or
        // false from run().
        db.open();
    }
    ~DirectDatabase() {
        // The handle from database() is a temporary that is gone by the end of this statement.
        // removeDatabase() needs that, as it warns and breaks queries when a handle to the
        // connection is still alive. The false argument keeps the lookup from reopening the
        // connection.
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }

    // Returns the first column of the first row, or an invalid QVariant when the statement fails
    // or yields no row. toInt() turns that into 0, so a check for a count of 1 fails on a broken
    // query too.
    QVariant scalar(const QString& sql) {
        // The query is local, so it is finished before the destructor closes the connection.
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        if (!query.exec(sql) || !query.next())
            return {};
        return query.value(0);
    }
    // True means the statement executed, not that it matched a row: an UPDATE or DELETE that
    // touches nothing also succeeds.
    bool run(const QString& sql) {
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        return query.exec(sql);
    }

private:
    // The key to the connection in Qt's global registry. No QSqlDatabase is stored as a member,
    // since it would still be alive during removeDatabase().
    QString m_name;
};

// Permission bits of a file, or -1 when it cannot be examined.
int fileMode(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    // Drops the file type bits and keeps permissions plus setuid, setgid and sticky: 0100600 for a
    // regular file becomes 0600.
    return static_cast<int>(info.st_mode & 07777);
}
} // namespace

class TestStartup : public QObject {
    Q_OBJECT

private slots:
    void printsTheListeningLineAndAnswers() {
        QTemporaryDir dir;
        QProcess process;
        // Port 0 leaves the choice of a free port to the system, so parallel runs do not collide.
        // The number in use is then read from the printed line.
        process.start(LocalServiceProcess::executablePath(), {"--port", "0", "--data", dir.path()});
        QVERIFY(process.waitForStarted(60000));
        // Also stops waiting when the process has ended, so an early exit fails at once and not
        // after a minute.
        QTRY_VERIFY_WITH_TIMEOUT(process.canReadLine() || process.state() == QProcess::NotRunning, 60000);
        const QByteArray line = process.readLine();
        QVERIFY2(line.startsWith("zephrin-localservice listening on http://127.0.0.1:"), line.constData());
        QVERIFY(line.endsWith('\n'));
        const int port = line.trimmed().split(':').last().toInt();
        QVERIFY(port > 0 && port < 65536);
        QVERIFY(process.readAllStandardOutput().isEmpty()); // exactly one line

        TestHttpClient client(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)));
        // Sent without a sign-in; a 200 shows that the printed address really answers.
        QCOMPARE(client.get("/api/legal/catalog").status, 200);

        // On Unix this sends SIGTERM. The service has to handle it and return 0, because dying
        // from the signal would be reported as CrashExit.
        process.terminate();
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
    }

    // Apart from the first two rows, each one passes a port and a data folder, so the refusal
    // comes from the one bad value and not from a missing option.
    void badArgumentsExitWithTwo_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no arguments") << QStringList{};
        QTest::newRow("no data folder") << QStringList{"--port", "0"};
        // Ports end at 65535.
        QTest::newRow("port out of range") << QStringList{"--port", "70000", "--data", "/tmp/unused"};
        QTest::newRow("unknown seed")
            << QStringList{"--port", "0", "--data", "/tmp/unused", "--seed", "huge"};
        QTest::newRow("unknown option") << QStringList{"--port", "0", "--data", "/tmp/unused", "--fast"};
        QTest::newRow("bad lifetime")
            << QStringList{"--port", "0", "--data", "/tmp/unused", "--access-token-lifetime", "soon"};
    }

    void badArgumentsExitWithTwo() {
        QFETCH(QStringList, arguments);
        const Finished finished = runToExit(arguments);
        // Code 2 stands for a command line that makes no sense; the start failures tested further
        // down exit with 1.
        QCOMPARE(finished.exitCode, 2);
        // Standard output is kept for the listening line, so errors go to standard error with the
        // program's name in front.
        QVERIFY(finished.standardOutput.isEmpty());
        QVERIFY2(finished.standardError.startsWith("zephrin-localservice: "),
                 finished.standardError.constData());
    }

    void unusableDataFolderExitsWithOne() {
        QTemporaryDir dir;
        // A regular file where a folder is expected fails for every user, root included, which
        // removed permissions would not.
        const QString notAFolder = dir.filePath("plain-file");
        QFile file(notAFolder);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();

        const Finished finished = runToExit({"--port", "0", "--data", notAFolder});
        QCOMPARE(finished.exitCode, 1);
        QVERIFY(finished.standardOutput.isEmpty());
        QVERIFY2(finished.standardError.contains("data folder"), finished.standardError.constData());
    }

    void occupiedPortExitsWithOne() {
        // Stays alive to the end of the test and so holds its port while the second process tries
        // to take it.
        LocalServiceProcess first;
        QVERIFY2(first.start(), qPrintable(first.errorString()));
        // The second process gets an unused folder of its own, leaving the port as the one thing
        // the two compete for.
        QTemporaryDir dir;
        const Finished finished =
            runToExit({"--port", QString::number(first.baseUrl().port()), "--data", dir.path()});
        QCOMPARE(finished.exitCode, 1);
        QVERIFY2(finished.standardError.contains("cannot listen"), finished.standardError.constData());
    }

    void signingSecretIsPrivateAndSurvivesRestarts() {
        QTemporaryDir dir;
        // The folder belongs to the test, so stopping and starting this object again works on the
        // same files.
        LocalServiceProcess service({}, dir.path());
        QVERIFY2(service.start(), qPrintable(service.errorString()));
        const QString secretPath = dir.filePath("jwt-secret");
        QVERIFY(QFile::exists(secretPath));
        // Owner may read and write, nobody else anything.
        QCOMPARE(fileMode(secretPath), 0600);
        QFile secretFile(secretPath);
        QVERIFY(secretFile.open(QIODevice::ReadOnly));
        const QByteArray secret = secretFile.readAll();
        secretFile.close();
        // 32 bytes are 256 bits. The length also matters at start: see
        // truncatedSigningSecretIsRefused().
        QCOMPARE(secret.size(), 32);

        TestHttpClient client(service.baseUrl());
        const TestHttpReply registered = registerUser(client, "restart.check");
        QCOMPARE(registered.status, 200);
        // Stopped before the mode is changed, so that the correction seen below can be put down to
        // the next start.
        service.stop();

        // Loosened permissions are put back on the next start.
        QVERIFY(QFile::setPermissions(secretPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                                      QFile::ReadOther));
        // Proves that the loosening took effect; otherwise the 0600 check after the start would
        // pass without the service doing anything.
        QCOMPARE(fileMode(secretPath), 0644);
        QVERIFY2(service.start(), qPrintable(service.errorString()));
        QCOMPARE(fileMode(secretPath), 0600);
        QVERIFY(secretFile.open(QIODevice::ReadOnly));
        QCOMPARE(secretFile.readAll(), secret);
        // A token signed before the restart still verifies: the same key was reused.
        TestHttpClient restarted(service.baseUrl());
        // The headers come from the registration reply of the first run, so both the signing key
        // and the stored session have to outlive the restart.
        const TestHttpReply sessions = restarted.get("/api/auth/sessions", authHeaders(registered.json()));
        QVERIFY2(sessions.status == 200, sessions.describe());
    }

    void truncatedSigningSecretIsRefused() {
        QTemporaryDir dir;
        QFile secret(dir.filePath("jwt-secret"));
        QVERIFY(secret.open(QIODevice::WriteOnly));
        // Five bytes where 32 are expected. The service must stop and name the file, not sign with
        // a short key or quietly replace it.
        secret.write("short");
        secret.close();
        const Finished finished = runToExit({"--port", "0", "--data", dir.path()});
        QCOMPARE(finished.exitCode, 1);
        QVERIFY2(finished.standardError.contains("jwt-secret"), finished.standardError.constData());
    }

    void differentDataFoldersSignDifferently() {
        LocalServiceProcess one;
        LocalServiceProcess two;
        QVERIFY2(one.start(), qPrintable(one.errorString()));
        QVERIFY2(two.start(), qPrintable(two.errorString()));
        TestHttpClient clientOne(one.baseUrl());
        TestHttpClient clientTwo(two.baseUrl());
        // The same name is registered in both instances, so the 401 below cannot be explained by
        // an unknown user name.
        const TestHttpReply registered = registerUser(clientOne, "secret.one");
        QCOMPARE(registered.status, 200);
        QCOMPARE(registerUser(clientTwo, "secret.one").status, 200);
        // Same user name, but a token from the other instance must not verify here.
        QCOMPARE(clientTwo.get("/api/auth/sessions", authHeaders(registered.json())).status, 401);
    }

    void migrationsAreAppliedOnceAndDataIsKept() {
        QTemporaryDir dir;
        LocalServiceProcess service({}, dir.path());
        QVERIFY2(service.start(), qPrintable(service.errorString()));
        {
            TestHttpClient client(service.baseUrl());
            QCOMPARE(registerUser(client, "migration.check").status, 200);
        }
        // The service is down whenever DirectDatabase opens the file, and the inner blocks close
        // that connection before the next start.
        service.stop();
        {
            DirectDatabase db(dir.path());
            // The table holds a single row that carries the current version, not one row for each
            // migration.
            QCOMPARE(db.scalar("SELECT COUNT(*) FROM schema_version").toInt(), 1);
            QVERIFY(db.scalar("SELECT version FROM schema_version").toInt() >= 1);
            // WAL mode is stored in the database file, which is why a separate connection can see
            // what the service set.
            QCOMPARE(db.scalar("PRAGMA journal_mode").toString(), QStringLiteral("wal"));
        }
        const int version = DirectDatabase(dir.path()).scalar("SELECT version FROM schema_version").toInt();

        QVERIFY2(service.start(), qPrintable(service.errorString()));
        TestHttpClient client(service.baseUrl());
        QCOMPARE(login(client, "migration.check").status, 200);
        service.stop();
        DirectDatabase db(dir.path());
        // An unchanged version and a single user show that the second start neither migrated again
        // nor began with a fresh file.
        QCOMPARE(db.scalar("SELECT version FROM schema_version").toInt(), version);
        QCOMPARE(db.scalar("SELECT COUNT(*) FROM users").toInt(), 1);
    }

    void newerDatabaseIsRefused() {
        QTemporaryDir dir;
        LocalServiceProcess service({}, dir.path());
        QVERIFY2(service.start(), qPrintable(service.errorString()));
        service.stop();
        {
            DirectDatabase db(dir.path());
            // A version far above what the service knows, as if a later release had used the
            // folder.
            QVERIFY(db.run("UPDATE schema_version SET version = 999"));
        }
        const Finished finished = runToExit({"--port", "0", "--data", dir.path()});
        QCOMPARE(finished.exitCode, 1);
        QVERIFY2(finished.standardError.contains("newer"), finished.standardError.constData());
        // The refusal must leave the file as it was: still 999, not set back to the service's own
        // version.
        QCOMPARE(DirectDatabase(dir.path()).scalar("SELECT version FROM schema_version").toInt(), 999);
    }

    void demoSeedIsIdempotent() {
        QTemporaryDir dir;
        LocalServiceProcess service({"--seed", "demo"}, dir.path());
        QVERIFY2(service.start(), qPrintable(service.errorString()));
        // Outlives the first client, because the user id in it is compared after the restart.
        QJsonObject demoSession;
        {
            TestHttpClient client(service.baseUrl());
            const TestHttpReply demo = login(client, "demo", "demo-password");
            QVERIFY2(demo.status == 200, demo.describe());
            demoSession = demo.json();
            QCOMPARE(demoSession.value("user").toObject().value("email").toString(),
                     QStringLiteral("demo@zephrin.local"));
            QCOMPARE(demoSession.value("user").toObject().value("isPlatformAdmin").toBool(), false);
            // The demo user signed in by user name, this one by e-mail address; login accepts
            // both.
            const TestHttpReply admin = login(client, "admin@zephrin.local", "demo-password");
            QVERIFY2(admin.status == 200, admin.describe());
            QCOMPARE(admin.json().value("user").toObject().value("isPlatformAdmin").toBool(), true);
            // A change made by a user must survive the next seeded start.
            QCOMPARE(
                client.patch("/api/users/me", {{"displayName", "Renamed Demo"}}, authHeaders(demoSession))
                    .status,
                200);
        }
        service.stop();
        int usersAfterFirstRun = 0;
        {
            DirectDatabase db(dir.path());
            usersAfterFirstRun = db.scalar("SELECT COUNT(*) FROM users").toInt();
            QVERIFY2(usersAfterFirstRun >= 10, qPrintable(QString::number(usersAfterFirstRun)));
            // Every demo account shares one password hash, hashed once.
            QCOMPARE(db.scalar("SELECT COUNT(DISTINCT password_hash) FROM users").toInt(), 1);
            // One row is enough, as the check above found a single distinct hash. The prefix names
            // the algorithm in the encoded hash.
            QVERIFY(db.scalar("SELECT password_hash FROM users LIMIT 1").toString().startsWith("$argon2id$"));
        }

        QVERIFY2(service.start(), qPrintable(service.errorString()));
        TestHttpClient client(service.baseUrl());
        const TestHttpReply again = login(client, "demo", "demo-password");
        QCOMPARE(again.status, 200);
        QCOMPARE(again.json().value("user").toObject().value("displayName").toString(),
                 QStringLiteral("Renamed Demo"));
        // The same id means the account was kept, not deleted and seeded again under the same
        // name.
        QCOMPARE(again.json().value("user").toObject().value("id"),
                 demoSession.value("user").toObject().value("id"));
        service.stop();
        QCOMPARE(DirectDatabase(dir.path()).scalar("SELECT COUNT(*) FROM users").toInt(), usersAfterFirstRun);
    }

    // A folder seeded before Game Bot and #slow-lane existed gets them on its next start, once.
    void anOlderDemoFolderGainsTheBotsAndTheSlowChannelOnce() {
        QTemporaryDir dir;
        LocalServiceProcess service({"--seed", "demo"}, dir.path());
        QVERIFY2(service.start(), qPrintable(service.errorString()));
        service.stop();
        // Both queries count rows, so 0 reveals a missing seed step and 2 a repeated one.
        const QString count =
            "SELECT COUNT(*) FROM commands WHERE bot_display_name = 'Game Bot' AND name = 'roll'";
        const QString slowLane =
            "SELECT COUNT(*) FROM channels WHERE name = 'slow-lane' AND slowmode_seconds = 30";
        {
            // Takes the folder back to its older state: the rows go, and so does the service_meta
            // marker that records this step as done. With the marker left in place the next start
            // would have no reason to add them.
            DirectDatabase db(dir.path());
            QCOMPARE(db.scalar(count).toInt(), 1);
            QCOMPARE(db.scalar(slowLane).toInt(), 1);
            QVERIFY(db.run("DELETE FROM commands WHERE bot_display_name = 'Game Bot'"));
            QVERIFY(db.run("DELETE FROM channels WHERE name = 'slow-lane'"));
            QVERIFY(db.run("DELETE FROM service_meta WHERE key = 'seed.demo.bots-and-slowmode'"));
        }
        // The first start has to add the rows again, the second has to find the marker and add
        // nothing.
        for (int start = 0; start < 2; ++start) {
            QVERIFY2(service.start(), qPrintable(service.errorString()));
            service.stop();
            DirectDatabase db(dir.path());
            QCOMPARE(db.scalar(count).toInt(), 1);
            QCOMPARE(db.scalar(slowLane).toInt(), 1);
            // After showcase in Text Channels.
            QCOMPARE(db.scalar("SELECT c.position FROM channels c JOIN categories k ON k.id = c.category_id "
                               "WHERE c.name = 'slow-lane' AND k.name = 'Text Channels'")
                         .toInt(),
                     3);
        }
    }

    void demoSeedLeavesADatabaseWithAccountsAlone() {
        QTemporaryDir dir;
        LocalServiceProcess plain({}, dir.path());
        QVERIFY2(plain.start(), qPrintable(plain.errorString()));
        {
            TestHttpClient client(plain.baseUrl());
            QCOMPARE(registerUser(client, "early.bird").status, 200);
        }
        plain.stop();

        // A second process object on the folder of the stopped one, this time asking for the demo
        // seed.
        LocalServiceProcess seeded({"--seed", "demo"}, dir.path());
        QVERIFY2(seeded.start(), qPrintable(seeded.errorString()));
        TestHttpClient client(seeded.baseUrl());
        // The failed demo login shows that the seed was skipped because an account already
        // existed.
        QCOMPARE(login(client, "demo", "demo-password").errorCode(),
                 QStringLiteral("auth.invalid_credentials"));
        QCOMPARE(login(client, "early.bird").status, 200);
    }

    void withoutSeedTheDatabaseStartsEmpty() {
        // Takes neither a seed nor a folder from the test, so the demo account must be unknown.
        LocalServiceProcess service;
        QVERIFY2(service.start(), qPrintable(service.errorString()));
        TestHttpClient client(service.baseUrl());
        QCOMPARE(login(client, "demo", "demo-password").errorCode(),
                 QStringLiteral("auth.invalid_credentials"));
    }

    void unknownRoutesAnswerJsonErrors_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::newRow("unknown API path") << QByteArray("GET") << "/api/no-such-area/unknown" << 404;
        QTest::newRow("outside /api") << QByteArray("GET") << "/index.html" << 404;
        QTest::newRow("root") << QByteArray("GET") << "/" << 404;
        // The test controls must look like any unknown path unless the service was started with
        // --test-controls.
        QTest::newRow("test controls without the flag")
            << QByteArray("GET") << "/api/_test/request-count?path=/" << 404;
        // The path exists but takes another method, hence 405 and not 404.
        QTest::newRow("wrong method") << QByteArray("GET") << "/api/auth/login" << 405;
    }

    void unknownRoutesAnswerJsonErrors() {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(int, status);
        LocalServiceProcess service;
        QVERIFY2(service.start(), qPrintable(service.errorString()));
        TestHttpClient client(service.baseUrl());
        const TestHttpReply reply = client.send(method, path, {});
        QCOMPARE(reply.status, status);
        // Every refusal has the same JSON shape, even outside /api: a code that is not empty, a
        // message string and a metadata object.
        QVERIFY(!reply.json().value("code").toString().isEmpty());
        QVERIFY(reply.json().value("message").isString());
        QVERIFY(reply.json().value("metadata").isObject());
    }
};

// Runs on a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestStartup)
#include "tst_localservice_startup.moc"
