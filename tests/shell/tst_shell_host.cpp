/*
 * Each test builds a complete ShellHost through buildHost() and then works on its main window or
 * on its NativeShell bridge. The window tests cover launch arguments, hiding, quitting and the
 * title bar buttons. The bridge tests call commands and platform functions and compare the exact
 * errors or values. Every host gets the same temporary data directory, so what one test leaves
 * there is present for the next.
 */
#include "identity.h"
#include "native_shell.h"
#include "session/app.h"
#include "shell_host.h"
#include "transfers/transfer_commands.h"

#include <QApplication>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace zephrin;

namespace {
// A failed build is only logged and the host is returned all the same, so the failure shows in the
// test's own checks, with the reason in the warning above it.
std::unique_ptr<ShellHost> buildHost(const QStringList& arguments, const QString& dataDir)
{
    ShellHost::Options options;
    options.arguments = arguments;
    options.dataDir = dataDir;
    options.developmentTokenFile = true; // no keychain daemon in the test machine
    options.withTray = false;            // and no tray host
    auto host = std::make_unique<ShellHost>(options);
    if (const auto failure = host->build())
        qWarning() << "host failed:" << *failure;
    return host;
}

// Returns null when no item of that name exists below the window.
QQuickItem* findItem(QQuickWindow* window, const char* objectName)
{
    return window->findChild<QQuickItem*>(QLatin1String(objectName));
}

// Clicks the middle of the item. The centre is mapped from the item's coordinates to the scene's,
// as the click is given in window coordinates: an item of 40 by 30 whose corner lies at (100, 0)
// is clicked at (120, 15).
void clickItem(QQuickWindow* window, QQuickItem* item)
{
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}
} // namespace

class TestShellHost : public QObject {
    Q_OBJECT

    QTemporaryDir m_dataDir;

private slots:
    void theMainWindowHasItsFixedProperties()
    {
        auto host = buildHost({"zephrin"}, m_dataDir.path());
        QQuickWindow* window = host->mainWindow().window();
        QVERIFY(window);
        QCOMPARE(window->objectName(), identity::mainWindowLabel);
        QCOMPARE(window->title(), QStringLiteral("Zephrin"));
        QCOMPARE(window->size(), QSize(1280, 800));
        QCOMPARE(window->minimumSize(), QSize(900, 600));
        QVERIFY(window->flags() & Qt::FramelessWindowHint);
        QVERIFY(window->isVisible());
        // The session may appear only once events have been processed, so this is polled.
        QTRY_VERIFY(host->app().session() != nullptr);
    }

    // Only the exact argument --hidden starts the window hidden. A different case or an attached
    // value leaves it visible.
    void launchVisibility_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("visible");
        QTest::newRow("plain start") << QStringList{"zephrin"} << true;
        QTest::newRow("launch at login") << QStringList{"zephrin", "--hidden"} << false;
        QTest::newRow("other letter case") << QStringList{"zephrin", "--HIDDEN"} << true;
        QTest::newRow("with a value") << QStringList{"zephrin", "--hidden=1"} << true;
    }

    void launchVisibility()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, visible);
        auto host = buildHost(arguments, m_dataDir.path());
        // The window has to exist even when launched hidden, so that it can be shown later.
        QVERIFY(host->mainWindow().window());
        QCOMPARE(host->mainWindow().window()->isVisible(), visible);
    }

    // Closing the window hides it; quitting the application ends the event loop even with the
    // window shown. Newer Qt releases close every window when quitting and give up at the first
    // that refuses, so once a quit has begun the window must accept its close.
    void quitEndsTheProcessWithTheWindowShown()
    {
        auto host = buildHost({"zephrin"}, m_dataDir.path());
        QQuickWindow* window = host->mainWindow().window();
        QVERIFY(window && window->isVisible());
        bool closeAcceptedWhileQuitting = false;
        bool stillRunning = false;
        // The zero timer fires once exec() below is running. A quit requested before the loop
        // starts would not end it.
        QTimer::singleShot(0, qApp, [&] {
            QCoreApplication::quit();
            QCoreApplication::processEvents(); // the quit event reaches the application
            // Closed by hand from inside the quit, so the window's answer is checked whatever the
            // Qt release does with open windows.
            closeAcceptedWhileQuitting = window->close();
        });
        // Only reached when the quit was refused.
        QTimer::singleShot(10000, qApp, [&] {
            stillRunning = true;
            QCoreApplication::exit(1);
        });
        // A normal quit returns 0, while the fallback timer above ends the loop with 1.
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(!stillRunning);
        QVERIFY(closeAcceptedWhileQuitting);
    }

    void closingHidesAndShowingBringsItBack()
    {
        auto host = buildHost({"zephrin"}, m_dataDir.path());
        QQuickWindow* window = host->mainWindow().window();
        QVERIFY(QTest::qWaitForWindowExposed(window));

        window->close();
        QVERIFY(!window->isVisible());
        QVERIFY(host->mainWindow().window()); // still there, only hidden

        // Showing the window must also undo a minimised state, since a window can count as visible
        // while it is still minimised.
        window->showMinimized();
        host->mainWindow().showMainWindow();
        QVERIFY(window->isVisible());
        QVERIFY(!(window->windowStates() & Qt::WindowMinimized));
    }

    void theTitleBarCloseButtonHidesTheWindow()
    {
        auto host = buildHost({"zephrin"}, m_dataDir.path());
        QQuickWindow* window = host->mainWindow().window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QQuickItem* close = findItem(window, "closeButton");
        QVERIFY(close);
        QCOMPARE(close->property("label").toString(), QStringLiteral("Kapat"));
        // A real click through the scene, so the button's position and its handler are both
        // exercised, not just the window's close().
        clickItem(window, close);
        QTRY_VERIFY(!window->isVisible());
    }

    void theMaximiseButtonFollowsTheWindowState()
    {
        auto host = buildHost({"zephrin"}, m_dataDir.path());
        QQuickWindow* window = host->mainWindow().window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(findItem(window, "minimizeButton")->property("label").toString(), QStringLiteral("Küçült"));
        QQuickItem* maximize = findItem(window, "maximizeButton");
        QCOMPARE(maximize->property("label").toString(), QStringLiteral("Büyüt"));
        clickItem(window, maximize);
        // The new state comes back from the window system after the click, hence the polling here
        // and for the label.
        QTRY_VERIFY(window->windowStates() & Qt::WindowMaximized);
        QTRY_COMPARE(maximize->property("label").toString(), QStringLiteral("Eski boyuta getir"));
    }

    void theBridgeAnswersWithItsStandardErrors()
    {
        auto host = buildHost({"zephrin"}, m_dataDir.path());
        NativeShell& shell = host->shell();
        QVERIFY(shell.isDesktopShell());

        // A name outside the catalogue gets the unknown-command error, which differs from the one
        // for a catalogue command that has no implementation.
        const ShellResult unknown = QCoro::waitFor(shell.invoke("format_disk", {}));
        QVERIFY(!unknown.ok());
        QCOMPARE(unknown.error(), NativeShell::unknownCommandError("format_disk"));

        // Commands not built yet say so; the built ones check their arguments.
        const QHash<QString, QString> argumentErrors{
            {"open_external_url", QStringLiteral("Geçersiz bağlantı.")},
            {"download_attachment_to_path", TransferCommands::invalidArgumentError("url")},
            {"upload_presigned_post", TransferCommands::invalidArgumentError("url")},
        };
        // Every catalogue command is invoked with empty arguments and must fail. Commands in the
        // map are expected to complain about the missing URL; the rest fall back to the
        // unavailable error, as sync_tray_menu_state does. A command that gains an implementation
        // needs its own entry in the map, or this loop fails.
        for (const QString& command : NativeShell::commandCatalogue()) {
            const ShellResult pending = QCoro::waitFor(shell.invoke(command, {}));
            const QString expected = argumentErrors.value(command, NativeShell::unavailableError(command));
            QVERIFY2(!pending.ok() && pending.error() == expected, qPrintable(command));
        }

        const ShellResult hide = shell.invokePlatform("window", "hide");
        QCOMPARE(hide.error(), NativeShell::refusedError("window", "hide"));
        // The refusal must have no effect either: the window is still shown.
        QVERIFY(host->mainWindow().window()->isVisible());
        QCOMPARE(shell.invokePlatform("updater", "install").error(), NativeShell::refusedError("updater", "install"));

        QCOMPARE(shell.invokePlatform("window", "is_maximized").value().toBool(), false);
        // These literals have to change together with the application's version and identifier.
        QCOMPARE(shell.invokePlatform("app", "version").value().toString(), QStringLiteral("0.1.7"));
        QCOMPARE(shell.invokePlatform("app", "identifier").value().toString(), QStringLiteral("com.nubo.zephrin.beta"));
        // Whether this machine has a notification service is its own business; the answer is a flag.
        QVERIFY(shell.invokePlatform("notification", "is_permission_granted").value().isBool());
    }

    void aHandlerGivesACatalogueCommandItsImplementation()
    {
        auto host = buildHost({"zephrin"}, m_dataDir.path());
        NativeShell& shell = host->shell();
        // The handler is a coroutine, so it takes its arguments by value: a reference could dangle
        // once it suspends. It captures nothing for the same reason, as captures live in the
        // lambda object and not in the coroutine's frame.
        shell.setCommandHandler("sync_tray_menu_state", [](QJsonObject arguments) -> QCoro::Task<ShellResult> {
            co_return QJsonValue(arguments.value("presencePreference"));
        });
        // Registering a handler does not extend the catalogue: the call below must still report an
        // unknown command.
        shell.setCommandHandler("not_in_catalogue", [](QJsonObject) -> QCoro::Task<ShellResult> { co_return QJsonValue(); });
        // The handler echoes one argument, so getting dnd back shows that the arguments reach it
        // and that its value reaches the caller.
        const ShellResult synced = QCoro::waitFor(shell.invoke("sync_tray_menu_state", {{"presencePreference", "dnd"}}));
        QCOMPARE(synced.value().toString(), QStringLiteral("dnd"));
        QCOMPARE(QCoro::waitFor(shell.invoke("not_in_catalogue", {})).error(),
                 NativeShell::unknownCommandError("not_in_catalogue"));
    }
};

QTEST_MAIN(TestShellHost)
#include "tst_shell_host.moc"
