/*
 * Builds the desktop application in dependency order and runs its event loop. The entry function
 * sets the application's identity, creates the Qt application and asks the host to build itself:
 * notifications, the command bridge and its handlers, the application object, then the QML engine
 * that loads the main window. Many steps hold references or raw pointers to earlier objects, so
 * both the build order and the teardown order matter. A failed build comes back as a text, which
 * ends the process before the event loop starts.
 */
#include "shell_host.h"

#include "core/logging.h"
#include "external_url.h"
#include "frame/qml/views_plugins.h"
#include "identity.h"
#include "launch_options.h"
#include "native_shell.h"
#include "net/endpoints.h"
#include "net/secret_backend.h"
#include "platform/notifications.h"
#include "session/app.h"
#include "transfers/save_file_dialog.h"
#include "transfers/transfer_commands.h"
#include "voice/room/native_room_client.h"
#include "tray.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QIcon>
#include <QPointer>
#include <QQmlContext>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTimer>
#include <atomic>
#include <cstdio>

namespace zephrin {

namespace {
// The token file is used only in a development build, and only when it was asked for and a data
// directory is known; otherwise secrets go to the keychain. Without the directory check, an empty
// path would make QDir resolve the file against the working directory.
std::unique_ptr<SecretBackend> chooseSecretBackend(const ShellHost::Options& options) {
#ifdef ZEPHRIN_DEVELOPMENT_BUILD
    if (options.developmentTokenFile && !options.dataDir.isEmpty())
        return std::make_unique<OwnerOnlyFileSecretBackend>(
            QDir(options.dataDir).filePath(QStringLiteral("dev-tokens.json")));
#endif
    return std::make_unique<KeychainSecretBackend>(identity::bundleIdentifier);
}
RoomClientFactory nativeRooms() {
    NativeRoomSettings settings;
#ifdef ZEPHRIN_DEVELOPMENT_BUILD
    settings.allowPlainLoopback = true; // the local service's media server
#endif
    return NativeRoomClient::factory(settings);
}

// For the start-up benchmark: the wall-clock time of the first rendered frame, on stdout.
void reportFirstFrame(QQuickWindow* window) {
    // frameSwapped comes from the render thread; several may be queued before the first arrives.
    auto reported = std::make_shared<std::atomic_bool>(false);
    // With the window as context, the handler is queued to the window's thread. exchange() returns
    // the previous value, so the first call sees false and prints, and later ones see true and
    // return.
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [reported] {
        if (reported->exchange(true))
            return;
        // The clock gives milliseconds, so the printed nanoseconds are a multiple of 1000000: 1500
        // ms becomes 1500000000.
        std::printf("zephrin-first-frame-ns %lld\n", QDateTime::currentMSecsSinceEpoch() * 1000000LL);
        std::fflush(stdout);
    });
}
// For the soak benchmark: the objects alive under the application's roots (the app with its
// session and stores, the QML engine, the window with its items), printed every 30 s. A count
// that keeps rising under steady traffic is a leak.
void reportLiveObjects(QList<QObject*> roots) {
    // The list must not be empty: its first object owns the timer, so the reports end with it. The
    // timer is itself a child of that root and adds a constant one to the count.
    auto* timer = new QTimer(roots.first());
    timer->setInterval(30000);
    const auto report = [roots] {
        qsizetype count = 0;
        for (QObject* root : roots)
            count += 1 + root->findChildren<QObject*>().size();
        std::printf("zephrin-live-objects %lld\n", static_cast<long long>(count));
        std::fflush(stdout);
    };
    QObject::connect(timer, &QTimer::timeout, timer, report);
    timer->start();
    // A first count right away gives the later ones a baseline.
    report();
}
} // namespace

ShellHost::ShellHost(Options options)
    : m_options(std::move(options)) {}

ShellHost::~ShellHost() {
    // The views go before the objects they show.
    m_engine.reset();
    m_tray.reset();
}

void ShellHost::registerTransferCommands() {
    // Runs before the engine exists and before a window is attached, so the lambda reads both when
    // a file is chosen instead of capturing their values now.
    auto chooser = [this](QString suggestedName) {
        return chooseSaveLocationWithDialog(m_engine.get(), m_mainWindow.window(), std::move(suggestedName));
    };
    // A transfer may report progress while the application is going down.
    auto events = [shell = QPointer<NativeShell>(m_shell.get())](const QString& name,
                                                                 const QJsonValue& payload) {
        if (shell)
            emit shell->event(name, payload);
    };
    m_transfers = std::make_unique<TransferCommands>(std::move(chooser), std::move(events));
    // The handlers keep a plain pointer to the transfer object, so it has to outlive any call that
    // the shell passes to them.
    m_shell->setCommandHandler(QStringLiteral("download_attachment_to_path"),
                               [transfers = m_transfers.get()](QJsonObject arguments) {
                                   return transfers->downloadAttachmentToPath(std::move(arguments));
                               });
    m_shell->setCommandHandler(QStringLiteral("upload_presigned_post"),
                               [transfers = m_transfers.get()](QJsonObject arguments) {
                                   return transfers->uploadPresignedPost(std::move(arguments));
                               });
}

std::optional<QString> ShellHost::build() {
    qApp->installEventFilter(&m_inputGuard);

    // The shell keeps a reference to the notifications and the application gets a reference to the
    // shell, hence this order.
    m_notifications = createDesktopNotifications();
    m_shell = std::make_unique<NativeShell>(m_mainWindow, *m_notifications);
    m_shell->setCommandHandler(QStringLiteral("open_external_url"),
                               [](QJsonObject arguments) -> QCoro::Task<ShellResult> {
                                   co_return ExternalUrlOpener().open(arguments);
                               });
    registerTransferCommands();
    // value_or() evaluates its argument first, so the built-in endpoints and room factory are
    // created even when the options supply their own.
    App::Config config{m_options.dataDir, m_options.endpoints.value_or(Endpoints::fromBuild()),
                       chooseSecretBackend(m_options), identity::version,
                       m_options.roomFactory.value_or(nativeRooms())};
    m_app = std::make_unique<App>(std::move(config), *m_shell);

    const ContentPolicy policy = ContentPolicy::fromBuild();
    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_engine->addImportPath(QStringLiteral("qrc:/"));
    m_engine->rootContext()->setContextProperty(QStringLiteral("i18n"), m_app->i18n());
    m_engine->setNetworkAccessManagerFactory(new PolicyNetworkAccessManagerFactory(policy));
    m_urlInterceptor = std::make_unique<PolicyUrlInterceptor>(policy);
    // The engine does not take ownership of the interceptor; the host keeps it, and the destructor
    // resets the engine first.
    m_engine->addUrlInterceptor(m_urlInterceptor.get());
    // Context and initial properties have to be set before load(), because the root object is
    // created with them.
    m_engine->setInitialProperties({{QStringLiteral("app"), QVariant::fromValue<QObject*>(m_app.get())}});

    // Collected only while loading: the list lives on this stack frame.
    QStringList warnings;
    const QMetaObject::Connection collectWarnings =
        QObject::connect(m_engine.get(), &QQmlApplicationEngine::warnings, m_engine.get(),
                         [&warnings](const QList<QQmlError>& errors) {
                             for (const auto& error : errors)
                                 warnings.append(error.toString());
                         });
    m_engine->load(QUrl(QStringLiteral("qrc:/Zephrin/Shell/qml/Main.qml")));
    // Must come before this function returns: the lambda holds a reference to the local list, and
    // the engine can still emit warnings later.
    QObject::disconnect(collectWarnings);
    auto* window = m_engine->rootObjects().isEmpty()
                       ? nullptr
                       : qobject_cast<QQuickWindow*>(m_engine->rootObjects().constFirst());
    if (!window)
        return QStringLiteral("the main window could not be created: ") + warnings.join(QStringLiteral("; "));
    // The shell has held this wrapper since before the window existed; from here on it has a real
    // window, which the tray and the first show below rely on.
    m_mainWindow.attach(window);
    if (qEnvironmentVariableIsSet("ZEPHRIN_STARTUP_PROBE"))
        reportFirstFrame(window);
    if (qEnvironmentVariableIsSet("ZEPHRIN_OBJECT_PROBE"))
        reportLiveObjects({m_app.get(), m_engine.get(), window});

    // Set-up: the tray first (it is the way back to a hidden window), then the first show.
    if (m_options.withTray)
        m_tray = std::make_unique<Tray>(m_mainWindow, QIcon(QStringLiteral(":/zephrin/icons/zephrin.svg")));
    if (!startsHidden(m_options.arguments))
        m_mainWindow.showMainWindow();

    m_app->start();
    return std::nullopt;
}

int run(int argc, char** argv) {
    // Set before the data directory is looked up below, since AppDataLocation is derived from the
    // application name.
    QApplication::setApplicationName(identity::productName);
    QApplication::setApplicationVersion(identity::version);
    QApplication::setOrganizationDomain(QStringLiteral("nubo.com"));
    QApplication::setDesktopFileName(identity::bundleIdentifier);
    QApplication application(argc, argv);
    // Closing the window leaves the process running, so it can be shown again.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/zephrin/icons/zephrin.svg")));

    ShellHost::Options options;
    options.arguments = QCoreApplication::arguments();
    options.dataDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // Only the number 1 turns this on; unset or non-numeric text such as "true" reads as 0.
    options.developmentTokenFile = qEnvironmentVariableIntValue("ZEPHRIN_DEV_TOKEN_FILE") == 1;
    // Declared after the application object, so it is destroyed first, while Qt is still up.
    ShellHost host(options);
    if (const auto failure = host.build()) {
        std::fprintf(stderr, "zephrin: cannot start: %s\n", qPrintable(*failure));
        return 101;
    }
    return application.exec();
}

} // namespace zephrin
