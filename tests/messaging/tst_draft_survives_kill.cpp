// A draft survives the client being killed: a child process types into the composer and says
// when the draft is on disk; it is killed with SIGKILL; a second process on the same data folder
// shows the draft in the composer.
#include "local_service_process.h"
#include "messaging/messaging.h"
#include "session/app.h"
#include "session/session.h"
#include "shell_host.h"
#include "test_http_client.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

using namespace zephrin;
using namespace Qt::StringLiterals;

namespace {

// Searched for as raw bytes in the JSON file, so it holds no character that JSON would escape.
const QString kDraft = u"words that must not be lost"_s;

ShellHost::Options hostOptions(const QString& dataDir, const QUrl& origin) {
    ShellHost::Options options;
    options.arguments = {u"zephrin"_s};
    options.dataDir = dataDir;
    options.developmentTokenFile = true;
    options.withTray = false;
    options.endpoints = Endpoints{origin, origin};
    return options;
}

// The child's part: signed in from the data folder, waits for the composer of the open channel,
// then types (`--type`) or prints what the composer shows (`--show`).
int runChild(const QString& mode, const QString& dataDir, const QUrl& origin) {
    ShellHost host(hostOptions(dataDir, origin));
    if (host.build())
        return 2;
    Composer* composer = nullptr;
    // qWaitFor runs the event loop between polls, which lets the session load. The session is
    // fetched anew on each pass because it may still be null.
    const bool ready = QTest::qWaitFor(
        [&] {
            Session* session = host.app().session();
            composer = session ? session->messaging()->composer() : nullptr;
            return composer && !composer->channelId().isEmpty();
        },
        30000);
    if (!ready)
        return 3;
    if (mode == u"--type") {
        composer->editor()->textEdited(kDraft, int(kDraft.size()));
        QFile storage(QDir(dataDir).filePath(u"local-storage.json"_s));
        const bool stored = QTest::qWaitFor(
            [&] {
                // Reopened on each poll to see the current contents; a failed open counts as not
                // yet, not as an error.
                if (!storage.open(QIODevice::ReadOnly))
                    return false;
                const bool has = storage.readAll().contains(kDraft.toUtf8());
                storage.close();
                return has;
            },
            10000);
        std::printf(stored ? "stored %s\n" : "not stored\n", qPrintable(composer->channelId()));
        // Stdout is a pipe here and therefore buffered. Without the flush the parent would wait in
        // vain, and the kill would discard the line.
        std::fflush(stdout);
        // "send" on the input: the message goes out (the test holds its answer) before the kill.
        char line[16] = {};
        // In the `typed` case nothing is ever written, so fgets blocks here until the kill. That
        // stops the event loop too, which does no harm because the draft has already been looked
        // for on disk.
        if (std::fgets(line, sizeof line, stdin) && qstrncmp(line, "send", 4) == 0) {
            composer->send();
            std::printf("sending %d\n", int(composer->busy()));
            std::fflush(stdout);
        }
        // qWait keeps handling events, so the request started by send() can leave while the child
        // waits to be killed.
        QTest::qWait(60000); // killed long before
        return 0;
    }
    std::printf("shown:%s\n", qPrintable(composer->editor()->value()));
    std::fflush(stdout);
    return 0;
}

bool writeJson(const QString& path, const QJsonObject& object) {
    QFile file(path);
    // Nothing is written if the open fails. The QFile closes on return, so a child started
    // afterwards reads the whole file.
    return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(object).toJson()) > 0;
}

} // namespace

class TestDraftSurvivesKill : public QObject {
    Q_OBJECT

private slots:
    void theDraftIsThereAfterAKill_data() {
        QTest::addColumn<bool>("sending");
        QTest::newRow("typed") << false;
        QTest::newRow("killed while its send is held") << true;
    }
    void theDraftIsThereAfterAKill() {
        QFETCH(bool, sending);
        // Each row gets its own service and data folder, so a draft from one cannot show up in the
        // other.
        LocalServiceProcess service({u"--seed"_s, u"demo"_s, u"--test-controls"_s});
        QVERIFY2(service.start(), qPrintable(service.errorString()));
        QTemporaryDir dataDir;
        // Signed in, as the application leaves its data folder after a sign-in.
        TestHttpClient http(service.baseUrl());
        const QJsonObject session =
            http.post(u"/api/auth/login"_s, {{"identifier", "demo"}, {"password", "demo-password"}}).json();
        QVERIFY(!session.value("accessToken").toString().isEmpty());
        QVERIFY(writeJson(QDir(dataDir.path()).filePath(u"dev-tokens.json"_s),
                          {{"accessToken", session.value("accessToken")},
                           {"refreshToken", session.value("refreshToken")}}));
        const QString user =
            QString::fromUtf8(QJsonDocument(session.value("user").toObject()).toJson(QJsonDocument::Compact));
        // The user is stored as a string holding compact JSON, not as a nested object.
        QVERIFY(writeJson(QDir(dataDir.path()).filePath(u"local-storage.json"_s), {{"user", user}}));

        QProcess typing;
        // Starts this same executable again; with these three arguments main() goes to runChild
        // instead of the tests.
        typing.start(QCoreApplication::applicationFilePath(),
                     {u"--type"_s, dataDir.path(), service.baseUrl().toString()});
        QVERIFY(typing.waitForStarted());
        QByteArray said;
        const bool stored = QTest::qWaitFor(
            [&] {
                said += typing.readAllStandardOutput();
                // `not stored` contains `stored` as well, so either report ends the wait, as does
                // an early exit. The startsWith check below then tells success from failure.
                return said.contains("stored") || typing.state() == QProcess::NotRunning;
            },
            30000);
        QVERIFY2(stored && said.startsWith("stored"), said + typing.readAllStandardError().right(2000));
        if (sending) {
            // `stored ` is 7 characters long; what follows, without the newline, is the channel
            // id.
            const QString channelId = QString::fromUtf8(said.mid(7).trimmed());
            const QString path = u"/api/channels/"_s + channelId + u"/messages"_s;
            // The hold has to be in place before `send` is written. Otherwise the message could be
            // answered before the kill, and the row would no longer cover an unfinished send.
            QCOMPARE(http.post(u"/api/_test/hold"_s, {{"method", "POST"}, {"path", path}}).status, 204);
            typing.write("send\n");
            // A count of 1 shows that the request has reached the service, so the kill falls
            // between the request and its answer.
            QTRY_VERIFY_WITH_TIMEOUT(
                http.get(u"/api/_test/held?method=POST&path="_s + path).json().value("count").toInt() == 1, 20000);
        }
        typing.kill(); // SIGKILL: no destructor, no flush
        QVERIFY(typing.waitForFinished());

        QProcess showing;
        showing.start(QCoreApplication::applicationFilePath(),
                      {u"--show"_s, dataDir.path(), service.baseUrl().toString()});
        QVERIFY(showing.waitForFinished(30000));
        QCOMPARE(showing.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(showing.readAllStandardOutput()).trimmed(), u"shown:"_s + kDraft);
    }
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Four arguments are the program, the mode, the data folder and the origin. Other command
    // lines go to Qt Test, so its own options still work. QApplication comes first and takes out
    // the options it knows, so they are no longer in argc.
    if (argc == 4 && (qstrcmp(argv[1], "--type") == 0 || qstrcmp(argv[1], "--show") == 0))
        return runChild(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]),
                        QUrl(QString::fromLocal8Bit(argv[3])));
    TestDraftSurvivesKill test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_draft_survives_kill.moc"
