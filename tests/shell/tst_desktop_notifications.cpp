// Desktop notifications through the bridge, against dunst on a bus and display of the test's own
// (ctest runs it through notifications/run_on_private_bus.sh), with dbus-monitor as the witness of
// what reaches the bus.

#include "command_arguments.h"
#include "main_window.h"
#include "native_shell.h"
#include "notification_commands.h"
#include "notifications/bus_monitor.h"
#include "notifications/fake_notification_service.h"
#include "platform/notifications.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <memory>
#include <sys/types.h>

using namespace zephrin;
using namespace Qt::StringLiterals;

namespace {

const QString serviceName = u"org.freedesktop.Notifications"_s;
const QString actionTypeId = u"zephrin-notification-actions"_s;
// Upper limit in milliseconds for a single wait; the waits end as soon as their condition holds.
constexpr int patience = 30000;

// Holds tags, an ampersand and non-ASCII letters, so a missing or doubled escape shows up in the
// comparison with escapedBody.
const QString markupBody = u"<b>kalın</b> & <i>eğik</i>"_s;
const QString escapedBody = u"&lt;b&gt;kalın&lt;/b&gt; &amp; &lt;i&gt;eğik&lt;/i&gt;"_s;
// D-Bus sends actions as a flat list of id and label pairs: here the click on the notification
// itself, with an empty label, then the open button.
const QStringList clickAndOpen{u"default"_s, QString(), u"open-notification"_s, u"Aç"_s};

QJsonObject openActionType() {
    return {{"id", actionTypeId},
            {"actions",
             QJsonArray{QJsonObject{{"id", "open-notification"}, {"title", "Aç"}, {"foreground", true}}}}};
}

// The data attached to a notification, which must come back unchanged in the action event. Tests
// tell notifications apart by notificationId; the null entries check that nulls survive the round
// trip.
QJsonObject target(const QString& notificationId) {
    return {{"kind", "notification"},
            {"notificationId", notificationId},
            {"friendshipId", QJsonValue()},
            {"serverId", "s-1"},
            {"channelId", "c-1"},
            {"messageId", "m-1"},
            {"conversationId", QJsonValue()},
            {"conversationMessageId", QJsonValue()}};
}

// Arguments for one notify command. An empty group leaves the key out, which the shell treats as
// belonging to no group.
QJsonObject notification(const QString& title, const QString& group = {}, const QJsonObject& extra = {},
                         bool autoCancel = true) {
    QJsonObject arguments{{"title", title},
                          {"body", "Merhaba"},
                          {"autoCancel", autoCancel},
                          {"extra", extra},
                          {"actionTypeId", actionTypeId}};
    if (!group.isEmpty())
        arguments.insert("group", group);
    return arguments;
}

QDBusConnectionInterface* bus() {
    return QDBusConnection::sessionBus().interface();
}

// Asks the bus daemon on each call, so it can be polled while a service comes or goes.
bool serviceRuns() {
    return bus()->isServiceRegistered(serviceName);
}

// Finds a call only once its id is known, so waiting for a result here means that both the call
// and the service's answer have passed the bus.
std::optional<NotifyCall> answeredCall(const QList<NotifyCall>& calls, const QString& summary) {
    for (const NotifyCall& call : calls) {
        if (call.summary == summary && call.id)
            return call;
    }
    return std::nullopt;
}

// The shell's log lines while it lives.
class ShellLog {
public:
    ShellLog()
        : m_previous(qInstallMessageHandler(record)) {
        s_current = this;
    }
    // The old handler goes back first, because record uses s_current and must not run once it is
    // null.
    ~ShellLog() {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    qsizetype count(const QString& text) const {
        return std::count_if(m_lines.begin(), m_lines.end(),
                             [&text](const QString& line) { return line.contains(text); });
    }

private:
    // Keeps the lines of the shell's category and passes each message on, so the test output stays
    // complete. Qt takes a plain function as handler, which is why the object is reached through a
    // static pointer and only one ShellLog may live at a time.
    static void record(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (qstrcmp(context.category, "zephrin.shell") == 0)
            s_current->m_lines.append(message);
        s_current->m_previous(type, context, message);
    }
    static inline ShellLog* s_current = nullptr;
    QtMessageHandler m_previous;
    QStringList m_lines;
};

// The shell as the application builds it: the platform's notifications behind the bridge.
struct ShellUnderTest {
    // The order of members matters: shell holds on to window and notifications, and events watches
    // shell. They are built from top to bottom and destroyed in reverse, so nothing outlives what
    // it refers to.
    MainWindow window;
    std::unique_ptr<DesktopNotifications> notifications = createDesktopNotifications();
    NativeShell shell{window, *notifications};
    QSignalSpy events{&shell, &Shell::event};

    // Takes the same entry point for each command, so the checks on grants and arguments run as
    // part of the test.
    ShellResult run(const QString& command, const QJsonObject& arguments = {}) {
        return shell.invokePlatform(u"notification"_s, command, arguments);
    }
    bool registerOpenAction() {
        return run(u"register_action_types"_s, {{"types", QJsonArray{openActionType()}}}).ok();
    }
    // The payload of the event at that index, or an empty object if the event has another name.
    // The index must be below events.size().
    QJsonObject event(qsizetype index) const {
        if (events.at(index).at(0).toString() != NotificationCommands::actionEvent)
            return {};
        return events.at(index).at(1).toJsonValue().toObject();
    }
};

QJsonObject actionPayload(const QString& actionId, const QJsonObject& extra) {
    return {{"actionId", actionId}, {"extra", extra}};
}

// The kinds of service a data row can ask for; startService turns them into a running one.
enum class Service { Dunst, DunstWithoutMarkup, FakeWithoutActions };

} // namespace

// Lets Service be a column of a test table. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Service)

class TestDesktopNotifications : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Started once and kept for the whole run, so its list of calls grows from test to test. Tests
    // note the size first and look only at later calls.
    BusMonitor m_monitor;
    QProcess m_dunst;
    std::unique_ptr<FakeNotificationService> m_fake;
    qint64 m_startedByBus = 0; // a dunst the bus started for a notification
    std::unique_ptr<ShellUnderTest> m_app;

    // The folder from which the private bus reads its service files. It is empty when the test
    // runs outside the script.
    QString servicesDir() const { return qEnvironmentVariable("ZEPHRIN_TEST_BUS_SERVICES"); }
    QString serviceFile() const { return QDir(servicesDir()).filePath(serviceName + u".service"_s); }
    QString dunstConfig(bool markup) const {
        return m_dir.filePath(markup ? u"dunstrc"_s : u"dunstrc-plain"_s);
    }

    // A failed QVERIFY in a helper leaves only the helper. The failure is recorded, but the
    // calling function goes on.
    void writeFile(const QString& path, const QString& text) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    }

    // Its menu is a script that picks our "open-notification" entry; notifications stay until
    // closed, so each step sees them.
    void writeDunstConfigs() {
        const QString menu = m_dir.filePath(u"pick-open-notification.sh"_s);
        writeFile(menu, u"#!/bin/sh\nexec grep open-notification\n"_s);
        // The menu is run as a program, so the script needs the execute bit.
        QVERIFY(QFile::setPermissions(menu, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // Writes one file per markup setting, so a test picks the behaviour by choosing the
        // config.
        for (const bool markup : {true, false}) {
            writeFile(dunstConfig(markup),
                      u"[global]\n    markup = %1\n    dmenu = %2\n"
                      "[urgency_low]\n    timeout = 0\n"
                      "[urgency_normal]\n    timeout = 0\n"
                      "[urgency_critical]\n    timeout = 0\n"_s.arg(markup ? u"full"_s : u"no"_s, menu));
        }
    }

    // A started process is not yet a service, so this also waits until dunst owns the name on the
    // bus.
    void startDunst(bool markup = true) {
        m_dunst.setProgram(u"dunst"_s);
        m_dunst.setArguments({u"-conf"_s, dunstConfig(markup)});
        m_dunst.setStandardOutputFile(QProcess::nullDevice());
        m_dunst.setStandardErrorFile(QProcess::nullDevice());
        m_dunst.start();
        QVERIFY(m_dunst.waitForStarted(patience));
        QTRY_VERIFY_WITH_TIMEOUT(serviceRuns(), patience);
    }

    // The capabilities given here are what the shell learns about the service, so leaving one out
    // stands for a service that lacks that feature.
    void startFake(QStringList capabilities, uint firstId = 1000) {
        m_fake = std::make_unique<FakeNotificationService>(std::move(capabilities), firstId);
        QVERIFY(m_fake->isRegistered());
    }

    void startService(Service service) {
        switch (service) {
        case Service::Dunst:
            return startDunst(true);
        case Service::DunstWithoutMarkup:
            return startDunst(false);
        case Service::FakeWithoutActions:
            return startFake({u"body"_s, u"body-markup"_s});
        }
    }

    // Makes the bus daemon read its service files again. The call waits for the reply, so a file
    // just added or removed counts from the next line on.
    void reloadBusConfig() {
        const QDBusMessage reload =
            QDBusMessage::createMethodCall(u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s,
                                           u"org.freedesktop.DBus"_s, u"ReloadConfig"_s);
        QCOMPARE(QDBusConnection::sessionBus().call(reload).type(), QDBusMessage::ReplyMessage);
    }

    // Stops whichever services a test left behind and returns only when the name is free, which
    // init checks before the next test. Each step does nothing if its service was not used, so a
    // test may also call this in its middle.
    void stopServices() {
        m_fake.reset();
        if (m_dunst.state() != QProcess::NotRunning) {
            m_dunst.terminate();
            QVERIFY(m_dunst.waitForFinished(patience));
        }
        // This dunst is no child of the test, so it can only be signalled by process id. The wait
        // at the end covers its exit.
        if (m_startedByBus) {
            ::kill(pid_t(m_startedByBus), SIGTERM);
            m_startedByBus = 0;
        }
        // While the file exists, the bus would start dunst again at the next call to the name.
        if (QFile::exists(serviceFile())) {
            QVERIFY(QFile::remove(serviceFile()));
            reloadBusConfig();
        }
        QTRY_VERIFY_WITH_TIMEOUT(!serviceRuns(), patience);
    }

    // Each look runs dunstctl, which takes a while: the wait is bounded by the clock, not by a
    // count of looks.
    void waitForDunstToShow(int count) {
        QVERIFY2(QTest::qWaitFor([&] { return shownByDunst() == count; }, patience),
                 qPrintable(u"dunst shows %1, not %2"_s.arg(shownByDunst()).arg(count)));
    }

    // Returns -1 when dunstctl does not finish or prints no number, so a failure is never taken
    // for zero notifications.
    int shownByDunst() {
        QProcess count;
        count.start(u"dunstctl"_s, {u"count"_s, u"displayed"_s});
        if (!count.waitForFinished(patience))
            return -1;
        bool ok = false;
        const int shown = count.readAllStandardOutput().trimmed().toInt(&ok);
        return ok ? shown : -1;
    }

private slots:
    void initTestCase() {
        // On a normal desktop session the test would meet the user's own notification service, so
        // it is skipped there.
        if (servicesDir().isEmpty())
            QSKIP("needs a session bus of its own: run it through notifications/run_on_private_bus.sh (ctest "
                  "does)");
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        QVERIFY(m_dir.isValid());
        writeDunstConfigs();
        // Listens before the first shell exists, so no call can be missed.
        QVERIFY(m_monitor.start());
    }

    void init() {
        // Each test begins without a service and with a new shell; tests that need a service start
        // it themselves.
        QVERIFY(!serviceRuns());
        m_app = std::make_unique<ShellUnderTest>();
    }

    void cleanup() {
        // The shell goes before the services, so it takes no part in their shutdown.
        m_app.reset();
        stopServices();
    }

    // An empty error column means that the command must succeed with the given value; otherwise
    // the exact error text counts.
    void theBridgeAnswersEachOperation_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QJsonObject>("arguments");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("error");
        const QJsonValue null(QJsonValue::Null);
        // Two different refusals: an operation the page has no right to, and one that it may call
        // but that is not there.
        const QString refused = NativeShell::refusedError(u"notification"_s, u"open_settings"_s);
        const QString notYet = NativeShell::unavailableError(u"notification.cancel"_s);

        QTest::newRow("listener") << u"register_listener"_s << QJsonObject{} << null << QString();
        QTest::newRow("action types")
            << u"register_action_types"_s << QJsonObject{{"types", QJsonArray{openActionType()}}} << null
            << QString();
        QTest::newRow("no action types at all")
            << u"register_action_types"_s << QJsonObject{{"types", QJsonArray{}}} << null << QString();
        QTest::newRow("a granted operation not offered")
            << u"cancel"_s << QJsonObject{} << QJsonValue() << notYet;
        QTest::newRow("an operation not granted")
            << u"open_settings"_s << QJsonObject{} << QJsonValue() << refused;

        // The error names the argument at fault, so a row also fails if the shell rejects the call
        // for another reason.
        const auto invalid = [](const char* key) { return invalidArgumentError(QString::fromLatin1(key)); };
        QTest::newRow("no title") << u"notify"_s << QJsonObject{{"body", "b"}} << QJsonValue()
                                  << invalid("title");
        QTest::newRow("title not text")
            << u"notify"_s << QJsonObject{{"title", 5}} << QJsonValue() << invalid("title");
        QTest::newRow("body not text")
            << u"notify"_s << QJsonObject{{"title", "t"}, {"body", true}} << QJsonValue() << invalid("body");
        QTest::newRow("autoCancel not a flag")
            << u"notify"_s << QJsonObject{{"title", "t"}, {"autoCancel", "yes"}} << QJsonValue()
            << invalid("autoCancel");
        QTest::newRow("extra not an object")
            << u"notify"_s << QJsonObject{{"title", "t"}, {"extra", "x"}} << QJsonValue() << invalid("extra");
        QTest::newRow("action type id not text")
            << u"notify"_s << QJsonObject{{"title", "t"}, {"actionTypeId", 1}} << QJsonValue()
            << invalid("actionTypeId");
        QTest::newRow("group not text")
            << u"notify"_s << QJsonObject{{"title", "t"}, {"group", 7}} << QJsonValue() << invalid("group");
        QTest::newRow("show reads the same arguments")
            << u"show"_s << QJsonObject{} << QJsonValue() << invalid("title");
        QTest::newRow("types not a list")
            << u"register_action_types"_s << QJsonObject{{"types", QJsonObject{}}} << QJsonValue()
            << invalid("types");
        // Faults deep inside the list are reported under the name of the top-level argument.
        QTest::newRow("a type without id")
            << u"register_action_types"_s
            << QJsonObject{{"types", QJsonArray{QJsonObject{{"actions", QJsonArray{}}}}}} << QJsonValue()
            << invalid("types");
        QTest::newRow("an action without title")
            << u"register_action_types"_s
            << QJsonObject{{"types", QJsonArray{QJsonObject{
                                         {"id", "t"}, {"actions", QJsonArray{QJsonObject{{"id", "a"}}}}}}}}
            << QJsonValue() << invalid("types");
    }

    void theBridgeAnswersEachOperation() {
        QFETCH(QString, command);
        QFETCH(QJsonObject, arguments);
        QFETCH(QJsonValue, value);
        QFETCH(QString, error);
        const ShellResult result = m_app->run(command, arguments);
        if (error.isEmpty()) {
            QVERIFY2(result.ok(), result.ok() ? "" : qPrintable(result.error()));
            QCOMPARE(result.value(), value);
        } else {
            QVERIFY(!result.ok());
            QCOMPARE(result.error(), error);
        }
    }

    // Walks one shell through absence, arrival and second absence of a service. Sending without a
    // service still counts as success for the page; only the log tells.
    void withoutAServiceNothingIsShownAndThatIsSaidOnce() {
        ShellLog log;
        const QString noService = u"no notification service on the session bus"_s;
        QCOMPARE(m_app->run(u"is_permission_granted"_s).value(), QJsonValue(false));
        QCOMPARE(m_app->run(u"request_permission"_s).value(), QJsonValue(u"denied"_s));
        const qsizetype mark = m_monitor.calls().size();
        // Both titles share the words searched for in the log below, so one count covers the two.
        for (const QString& title : {u"Gizli başlık 1"_s, u"Gizli başlık 2"_s}) {
            QJsonObject arguments = notification(title, u"c-1"_s);
            arguments.insert("body", u"gizli gövde"_s);
            QCOMPARE(m_app->run(u"notify"_s, arguments).value(), QJsonValue(QJsonValue::Null));
        }
        QCOMPARE(log.count(noService), 1);
        QCOMPARE(log.count(u"Gizli başlık"_s), 0); // never a title
        QCOMPARE(log.count(u"gizli gövde"_s), 0);  // nor a body

        // A service that appears is used from the next notification on; the dropped ones stay dropped.
        startDunst();
        QCOMPARE(m_app->run(u"is_permission_granted"_s).value(), QJsonValue(true));
        QCOMPARE(m_app->run(u"request_permission"_s).value(), QJsonValue(u"granted"_s));
        QCOMPARE(m_app->run(u"notify"_s, notification(u"Şimdi"_s, u"c-1"_s)).value(),
                 QJsonValue(QJsonValue::Null));
        QTRY_VERIFY_WITH_TIMEOUT(answeredCall(m_monitor.callsSince(mark), u"Şimdi"_s), patience);
        // A single call since the mark proves that the two dropped notifications were not sent
        // late.
        QCOMPARE(m_monitor.callsSince(mark).size(), 1);
        QCOMPARE(m_monitor.callsSince(mark).constFirst().replacesId, 0u);

        // Gone again: that absence is said once too.
        stopServices();
        QCOMPARE(m_app->run(u"is_permission_granted"_s).value(), QJsonValue(false));
        m_app->run(u"notify"_s, notification(u"Sonra 1"_s));
        m_app->run(u"notify"_s, notification(u"Sonra 2"_s));
        // The log spans the whole test, so 2 means one line for each absence, though two
        // notifications were dropped each time.
        QCOMPARE(log.count(noService), 2);
    }

    // Each row sets service, registered types and arguments on the left and gives the expected
    // body and actions on the right. Markup is escaped only for a service that reads it, and
    // actions need both a registered type and a service that offers them.
    void theNotifyCallCarriesWhatTheServiceNeeds_data() {
        QTest::addColumn<Service>("service");
        QTest::addColumn<QJsonArray>("types");
        QTest::addColumn<QString>("typeId");
        QTest::addColumn<bool>("autoCancel");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("actions");
        const QJsonArray open{openActionType()};

        QTest::newRow("dunst: markup escaped, click and open")
            << Service::Dunst << open << actionTypeId << true << escapedBody << clickAndOpen;
        QTest::newRow("dunst without markup: the body as given")
            << Service::DunstWithoutMarkup << open << actionTypeId << true << markupBody << clickAndOpen;
        // Only this row turns autoCancel off, which must add the resident hint to the call.
        QTest::newRow("stays after a click: resident")
            << Service::Dunst << open << actionTypeId << false << escapedBody << clickAndOpen;
        QTest::newRow("no action type named: no actions")
            << Service::Dunst << open << QString() << true << escapedBody << QStringList();
        QTest::newRow("an action type never registered: no actions")
            << Service::Dunst << QJsonArray() << actionTypeId << true << escapedBody << QStringList();
        // The second entry has a number as id. The whole list is refused, so the valid first entry
        // must not be registered either.
        QTest::newRow("a refused registration registers nothing")
            << Service::Dunst << QJsonArray{openActionType(), QJsonObject{{"id", 3}}} << actionTypeId << true
            << escapedBody << QStringList();
        QTest::newRow("a service without actions: none offered")
            << Service::FakeWithoutActions << open << actionTypeId << true << escapedBody << QStringList();
    }

    void theNotifyCallCarriesWhatTheServiceNeeds() {
        QFETCH(Service, service);
        QFETCH(QJsonArray, types);
        QFETCH(QString, typeId);
        QFETCH(bool, autoCancel);
        QFETCH(QString, body);
        QFETCH(QStringList, actions);
        startService(service);
        m_app = std::make_unique<ShellUnderTest>(); // as an application started with the service running
        // The result is not checked, because one row expects the registration to fail and looks at
        // its effect on the call.
        if (!types.isEmpty())
            m_app->run(u"register_action_types"_s, {{"types", types}});

        // Has markup characters in it, and must arrive unescaped even where the body is escaped.
        const QString title = u"Ayşe <Ekip> & Co · #genel"_s; // the summary is never markup
        QJsonObject arguments = notification(title, u"c-1"_s, target(u"n-1"_s), autoCancel);
        arguments.insert("body", markupBody);
        arguments.insert("actionTypeId", typeId);
        const qsizetype mark = m_monitor.calls().size();
        QCOMPARE(m_app->run(u"notify"_s, arguments).value(), QJsonValue(QJsonValue::Null));
        // The command returns before the service has answered, so the test waits for the answered
        // call on the bus.
        QTRY_VERIFY_WITH_TIMEOUT(answeredCall(m_monitor.callsSince(mark), title), patience);

        const NotifyCall call = *answeredCall(m_monitor.callsSince(mark), title);
        QCOMPARE(call.appName, u"Zephrin"_s);
        QCOMPARE(call.replacesId, 0u);
        QCOMPARE(call.appIcon, QString());
        QCOMPARE(call.summary, title);
        QCOMPARE(call.body, body);
        QCOMPARE(call.actions, actions);
        QCOMPARE(call.hints.value(u"desktop-entry"_s), u"com.nubo.zephrin.beta"_s);
        QCOMPARE(call.hints.value(u"category"_s), u"im.received"_s);
        // A missing hint reads as an empty string, so the first case checks that the hint was not
        // sent.
        QCOMPARE(call.hints.value(u"resident"_s), autoCancel ? QString() : u"true"_s);
        // With -1 the service decides how long the notification stays.
        QCOMPARE(call.expireTimeout, -1);
    }

    // The expected count is the number of different groups, with each notification without a group
    // counted by itself.
    void aNotificationReplacesTheShownOneOfItsGroup_data() {
        QTest::addColumn<QStringList>("groups");
        QTest::addColumn<int>("shown");
        QTest::newRow("two in one channel") << QStringList{"c-1", "c-1"} << 1;
        QTest::newRow("two channels") << QStringList{"c-1", "c-2"} << 2;
        QTest::newRow("no group") << QStringList{"", ""} << 2;
        QTest::newRow("a burst of three in one channel") << QStringList{"c-1", "c-1", "c-1"} << 1;
        QTest::newRow("one channel between another's two") << QStringList{"c-1", "c-2", "c-1"} << 2;
    }

    // All sent at once, as a burst arrives: the second of a group is sent only once the service
    // has given the first its id.
    void aNotificationReplacesTheShownOneOfItsGroup() {
        QFETCH(QStringList, groups);
        QFETCH(int, shown);
        startDunst();
        const qsizetype mark = m_monitor.calls().size();
        QHash<QString, QString> groupOfTitle;
        QHash<QString, QString> lastTitleOfGroup;
        for (qsizetype i = 0; i < groups.size(); ++i) {
            const QString title = u"n%1"_s.arg(i);
            groupOfTitle.insert(title, groups[i]);
            // Without a group the title is the key, so two such notifications stay two entries.
            // For c-1, c-2, c-1 the map ends as c-1 to n2 and c-2 to n1.
            lastTitleOfGroup.insert(groups[i].isEmpty() ? title : groups[i], title);
            QVERIFY(m_app->run(u"notify"_s, notification(title, groups[i])).ok());
        }
        // The last of a group goes out after the earlier ones are answered, so waiting for the
        // last ones covers the burst.
        for (const QString& title : std::as_const(lastTitleOfGroup))
            QTRY_VERIFY_WITH_TIMEOUT(answeredCall(m_monitor.callsSince(mark), title), patience);
        waitForDunstToShow(shown);
        QCOMPARE(shownByDunst(), shown);

        QHash<QString, uint> firstIdOfGroup;
        QHash<QString, QString> sentLastOfGroup;
        for (const NotifyCall& call : m_monitor.callsSince(mark)) {
            const QString group = groupOfTitle.value(call.summary);
            QVERIFY2(call.id, qPrintable(call.summary));
            // For c-1, c-2, c-1 the calls n0 and n1 must replace nothing, and n2 must name the id
            // given to n0. A third one in the same group names that id as well, since a
            // replacement keeps it.
            if (group.isEmpty() || !firstIdOfGroup.contains(group)) {
                QCOMPARE(call.replacesId, 0u);
                firstIdOfGroup.insert(group.isEmpty() ? call.summary : group, *call.id);
            } else {
                QCOMPARE(call.replacesId, firstIdOfGroup.value(group));
            }
            sentLastOfGroup.insert(group.isEmpty() ? call.summary : group, call.summary);
        }
        // The last call seen per group must be the last one requested, so a newer text is never
        // covered by an older one.
        QCOMPARE(sentLastOfGroup, lastTitleOfGroup);
    }

    // The arguments for dunstctl imitate the user: action 0 is a click on the notification, and
    // context opens the menu, where the script from writeDunstConfigs makes the choice.
    void choosingAnActionOnTheServiceSendsTheTarget_data() {
        QTest::addColumn<QStringList>("dunstctl");
        QTest::addColumn<QString>("actionId");
        QTest::addColumn<bool>("autoCancel");
        QTest::newRow("a click") << QStringList{"action", "0"} << u"default"_s << true;
        QTest::newRow("Aç in its menu") << QStringList{"context"} << u"open-notification"_s << true;
        QTest::newRow("a click on one that stays") << QStringList{"action", "0"} << u"default"_s << false;
    }

    void choosingAnActionOnTheServiceSendsTheTarget() {
        QFETCH(QStringList, dunstctl);
        QFETCH(QString, actionId);
        QFETCH(bool, autoCancel);
        startDunst();
        QVERIFY(m_app->registerOpenAction());
        const qsizetype mark = m_monitor.calls().size();
        QVERIFY(
            m_app->run(u"notify"_s, notification(u"Ayşe"_s, u"c-1"_s, target(u"n-7"_s), autoCancel)).ok());
        QTRY_VERIFY_WITH_TIMEOUT(answeredCall(m_monitor.callsSince(mark), u"Ayşe"_s), patience);
        // dunstctl acts on what is displayed, and the answer on the bus alone does not prove that
        // it is on screen.
        waitForDunstToShow(1);
        QCOMPARE(shownByDunst(), 1);

        QCOMPARE(QProcess::execute(u"dunstctl"_s, dunstctl), 0);
        QTRY_COMPARE_WITH_TIMEOUT(m_app->events.size(), 1, patience);
        QCOMPARE(m_app->events.at(0).at(0).toString(), u"zephrin://notification-action"_s);
        QCOMPARE(m_app->event(0), actionPayload(actionId, target(u"n-7"_s)));
        // After the choice a normal notification disappears, while one sent with autoCancel off
        // must remain.
        const int stays = autoCancel ? 0 : 1;
        waitForDunstToShow(stays);
        QCOMPARE(shownByDunst(), stays);
    }

    // The columns say who sends the signal, whether the id is one of ours, and whether the
    // notification was closed before. Only a signal from the service, for an open notification and
    // an action it was shown with, may reach the page.
    void onlyTheServicesWordOnOurOwnNotificationsCounts_data() {
        QTest::addColumn<bool>("fromService");
        QTest::addColumn<bool>("ours");
        QTest::addColumn<bool>("closedFirst");
        QTest::addColumn<QString>("actionId");
        QTest::addColumn<bool>("counts");
        QTest::newRow("a click on ours") << true << true << false << u"default"_s << true;
        QTest::newRow("open on ours") << true << true << false << u"open-notification"_s << true;
        QTest::newRow("ours, said by another application") << false << true << false << u"default"_s << false;
        QTest::newRow("an id we never showed") << true << false << false << u"default"_s << false;
        QTest::newRow("an action it was not shown with") << true << true << false << u"delete"_s << false;
        QTest::newRow("ours after it was closed") << true << true << true << u"default"_s << false;
    }

    // A signal that must be ignored leaves nothing to wait for. So the signal under test is sent
    // between two control clicks known to come through, and the number of events tells whether it
    // counted.
    void onlyTheServicesWordOnOurOwnNotificationsCounts() {
        QFETCH(bool, fromService);
        QFETCH(bool, ours);
        QFETCH(bool, closedFirst);
        QFETCH(QString, actionId);
        QFETCH(bool, counts);
        startFake({u"actions"_s, u"body-markup"_s});
        QVERIFY(m_app->registerOpenAction());
        // No group is given, so the two do not replace each other, and with autoCancel off the
        // control can be clicked twice.
        QVERIFY(m_app->run(u"notify"_s, notification(u"hedef"_s, {}, target(u"n-target"_s), false)).ok());
        QVERIFY(m_app->run(u"notify"_s, notification(u"kontrol"_s, {}, target(u"n-control"_s), false)).ok());
        // idOf gives 0 until the service has been called, so this waits for both.
        QTRY_VERIFY_WITH_TIMEOUT(m_fake->idOf(u"hedef"_s) && m_fake->idOf(u"kontrol"_s), patience);
        const uint targetId = m_fake->idOf(u"hedef"_s);
        const uint controlId = m_fake->idOf(u"kontrol"_s);
        const QJsonObject control = actionPayload(u"default"_s, target(u"n-control"_s));

        // The control comes through, so the shell has both ids before the signal under test.
        m_fake->announceAction(controlId, u"default"_s);
        QTRY_COMPARE_WITH_TIMEOUT(m_app->events.size(), 1, patience);
        if (closedFirst)
            m_fake->announceClosed(targetId);
        // The fake counts from 1000, so it has given out 1000 and 1001 here and 4242 belongs to
        // nothing.
        const uint id = ours ? targetId : 4242u;
        if (fromService) {
            m_fake->announceAction(id, actionId);
        } else {
            // Path, interface, member and arguments match the genuine signal; only the sending
            // connection differs.
            const QString name = u"another-application"_s;
            QDBusMessage signal = QDBusMessage::createSignal(u"/org/freedesktop/Notifications"_s, serviceName,
                                                             u"ActionInvoked"_s);
            signal << id << actionId;
            sendAndSettle(QDBusConnection::connectToBus(QDBusConnection::SessionBus, name), signal);
            QDBusConnection::disconnectFromBus(name);
        }
        // Once the control comes through again, the signal under test has been handled.
        m_fake->announceAction(controlId, u"default"_s);
        // The target's payload differs from the control's, so a counted signal as second event
        // does not end the wait; the control after it does.
        QTRY_VERIFY_WITH_TIMEOUT(
            m_app->events.size() >= 2 && m_app->event(m_app->events.size() - 1) == control, patience);

        // Two control events, plus the one under test if it counts. That one must lie between
        // them, at index 1.
        QCOMPARE(m_app->events.size(), counts ? 3 : 2);
        if (counts)
            QCOMPARE(m_app->event(1), actionPayload(actionId, target(u"n-target"_s)));
    }

    // A restarted service counts its ids afresh: the old id must neither be replaced nor name the
    // old target.
    void aNewServiceStartsWithNoneOfTheOldIds() {
        QVERIFY(m_app->registerOpenAction());
        startDunst();
        const qsizetype mark = m_monitor.calls().size();
        QVERIFY(m_app->run(u"notify"_s, notification(u"eski"_s, u"c-1"_s, target(u"n-old"_s))).ok());
        QTRY_VERIFY_WITH_TIMEOUT(answeredCall(m_monitor.callsSince(mark), u"eski"_s), patience);
        const uint oldId = *answeredCall(m_monitor.callsSince(mark), u"eski"_s)->id;

        stopServices();
        // Counting from oldId makes the first notification of the new service get exactly the
        // number the shell knew from the old one.
        startFake({u"actions"_s, u"body-markup"_s}, oldId);
        // The same group as before, so an id kept from the old service would show up as
        // replacesId.
        QVERIFY(m_app->run(u"notify"_s, notification(u"yeni"_s, u"c-1"_s, target(u"n-new"_s))).ok());
        QTRY_VERIFY_WITH_TIMEOUT(answeredCall(m_monitor.callsSince(mark), u"yeni"_s), patience);
        QCOMPARE(answeredCall(m_monitor.callsSince(mark), u"yeni"_s)->replacesId, 0u);
        QCOMPARE(m_fake->idOf(u"yeni"_s), oldId);

        m_fake->announceAction(oldId, u"default"_s);
        QTRY_COMPARE_WITH_TIMEOUT(m_app->events.size(), 1, patience);
        // The number is the same for both, so only the target shows which notification the shell
        // connects with it.
        QCOMPARE(m_app->event(0), actionPayload(u"default"_s, target(u"n-new"_s)));
    }

    // Nothing runs yet, but the bus can start a service: that is permission, and the first
    // notification starts it and learns what it reads before sending.
    void aServiceTheBusCanStartCountsAsGranted() {
        const QString dunst = QStandardPaths::findExecutable(u"dunst"_s);
        QVERIFY(!dunst.isEmpty());
        // A service file tells the bus which program to run when somebody calls the name. This one
        // starts dunst with the markup config.
        writeFile(serviceFile(), u"[D-BUS Service]\nName=%1\nExec=%2 -conf %3\n"_s.arg(serviceName, dunst,
                                                                                       dunstConfig(true)));
        reloadBusConfig();
        // Adding the file must not start anything yet, or the next checks would only show a
        // running service.
        QVERIFY(!serviceRuns());
        QCOMPARE(m_app->run(u"is_permission_granted"_s).value(), QJsonValue(true));
        QCOMPARE(m_app->run(u"request_permission"_s).value(), QJsonValue(u"granted"_s));
        QVERIFY(m_app->registerOpenAction());

        const qsizetype mark = m_monitor.calls().size();
        QJsonObject arguments = notification(u"başlatıldı"_s, u"c-1"_s, target(u"n-1"_s));
        arguments.insert("body", markupBody);
        QVERIFY(m_app->run(u"notify"_s, arguments).ok());
        QTRY_VERIFY_WITH_TIMEOUT(answeredCall(m_monitor.callsSince(mark), u"başlatıldı"_s), patience);
        QVERIFY(serviceRuns());
        // The bus started this dunst, so its process id has to come from the bus. stopServices
        // needs it to end the process.
        const QDBusReply<uint> pid = bus()->servicePid(serviceName);
        QVERIFY(pid.isValid());
        m_startedByBus = pid.value();

        const NotifyCall call = *answeredCall(m_monitor.callsSince(mark), u"başlatıldı"_s);
        // Escaped body and actions both depend on what dunst reports about itself, so they show
        // that the shell asked before it sent.
        QCOMPARE(call.body, escapedBody);
        QCOMPARE(call.actions, clickAndOpen);
    }
};

QTEST_GUILESS_MAIN(TestDesktopNotifications)
#include "tst_desktop_notifications.moc"
