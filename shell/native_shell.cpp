/*
 * Answers the views' calls into the desktop along two paths. Application commands go through
 * invoke, which checks the catalogue and awaits a handler registered earlier with
 * setCommandHandler. Platform operations go through invokePlatform, which checks the access list
 * and then dispatches by family to the window, the application data or the notification commands.
 * In the other direction, an invoked notification action is re-emitted as a shell event.
 */
#include "native_shell.h"

#include "access_list.h"
#include "core/logging.h"
#include "identity.h"
#include "main_window.h"

#include <QGuiApplication>

namespace zephrin {

NativeShell::NativeShell(MainWindow& window, DesktopNotifications& notifications, QObject* parent)
    : Shell(parent)
    , m_window(window)
    , m_notificationCommands(notifications)
{
    connect(&notifications, &DesktopNotifications::actionInvoked, this,
            [this](const QString& actionId, const QJsonObject& extra) {
                emit event(NotificationCommands::actionEvent,
                           NotificationCommands::actionPayload(actionId, extra));
            });
}

const QStringList& NativeShell::commandCatalogue()
{
    static const QStringList catalogue{
        QStringLiteral("download_attachment_to_path"), QStringLiteral("upload_presigned_post"),
        QStringLiteral("open_external_url"),           QStringLiteral("check_for_app_update"),
        QStringLiteral("install_app_update"),          QStringLiteral("sync_tray_menu_state"),
    };
    return catalogue;
}

QString NativeShell::unknownCommandError(const QString& command)
{
    return QStringLiteral("Bilinmeyen komut: %1").arg(command);
}

QString NativeShell::refusedError(const QString& family, const QString& command)
{
    return QStringLiteral("%1.%2 işlemine izin verilmiyor.").arg(family, command);
}

QString NativeShell::unavailableError(const QString& command)
{
    return QStringLiteral("%1 komutu bu sürümde henüz kullanılamıyor.").arg(command);
}

// A name outside the catalogue is dropped without a report, so a new command must be added there
// first. Registering the same name again replaces the earlier handler.
void NativeShell::setCommandHandler(const QString& command, CommandHandler handler)
{
    if (commandCatalogue().contains(command))
        m_handlers.insert(command, std::move(handler));
}

// The parameters are taken by value because a coroutine can outlive its caller's arguments while
// it is suspended.
QCoro::Task<ShellResult> NativeShell::invoke(QString command, QJsonObject arguments)
{
    if (!commandCatalogue().contains(command))
        co_return unknownCommandError(command);
    // This is a copy held by the coroutine, so replacing the registered handler during the await
    // does not affect the call in progress. A catalogued command without a handler yields an empty
    // one and is reported as unavailable, not unknown.
    const auto handler = m_handlers.value(command);
    if (!handler)
        co_return unavailableError(command);
    co_return co_await handler(std::move(arguments));
}

ShellResult NativeShell::invokePlatform(const QString& family, const QString& command,
                                        const QJsonObject& arguments)
{
    // The grant is checked before any dispatch, so the family methods below need no permission
    // checks of their own.
    if (!isGrantedPlatformCommand(family, command)) {
        qCWarning(lcShell) << "refused platform operation" << family << command;
        return refusedError(family, command);
    }
    if (family == QLatin1String("window"))
        return invokeWindow(command);
    if (family == QLatin1String("app"))
        return invokeApp(command);
    if (family == QLatin1String("notification")) {
        // An empty result means the notification commands did not take the command, and it falls
        // through to the unavailable error.
        if (auto result = m_notificationCommands.invoke(command, arguments))
            return std::move(*result);
    }
    return unavailableError(family + u'.' + command);
}

ShellResult NativeShell::invokeApp(const QString& command)
{
    if (command == QLatin1String("version"))
        return QJsonValue(identity::version);
    if (command == QLatin1String("name"))
        return QJsonValue(identity::productName);
    if (command == QLatin1String("identifier"))
        return QJsonValue(identity::bundleIdentifier);
    // qVersion gives the version of the Qt library loaded at run time, which can differ from the
    // one built against.
    if (command == QLatin1String("runtime_version"))
        return QJsonValue(QString::fromLatin1(qVersion()));
    return unavailableError(QStringLiteral("app.") + command);
}

ShellResult NativeShell::invokeWindow(const QString& command)
{
    QQuickWindow* window = m_window.window();
    // Without a window every granted command answers null, queries included, so is_visible gives
    // null here and not false.
    if (!window)
        return QJsonValue(QJsonValue::Null);
    if (command == QLatin1String("is_maximized"))
        return QJsonValue(m_window.isMaximized());
    if (command == QLatin1String("is_minimized"))
        return QJsonValue(bool(window->windowStates() & Qt::WindowMinimized));
    if (command == QLatin1String("is_fullscreen"))
        return QJsonValue(bool(window->windowStates() & Qt::WindowFullScreen));
    if (command == QLatin1String("is_visible"))
        return QJsonValue(window->isVisible());
    if (command == QLatin1String("is_focused"))
        return QJsonValue(window->isActive());
    if (command == QLatin1String("title"))
        return QJsonValue(window->title());
    if (command == QLatin1String("scale_factor"))
        return QJsonValue(window->devicePixelRatio());
    if (command == QLatin1String("minimize")) {
        window->showMinimized();
        return QJsonValue(QJsonValue::Null);
    }
    if (command == QLatin1String("toggle_maximize") || command == QLatin1String("internal_toggle_maximize")) {
        m_window.toggleMaximize();
        return QJsonValue(QJsonValue::Null);
    }
    if (command == QLatin1String("close")) {
        window->close(); // becomes a hide in the window's close handling
        return QJsonValue(QJsonValue::Null);
    }
    if (command == QLatin1String("show")) {
        window->show();
        return QJsonValue(QJsonValue::Null);
    }
    if (command == QLatin1String("unminimize")) {
        // This clears the minimised state without showing or focusing the window; the views call
        // show and set_focus separately for that.
        window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
        return QJsonValue(QJsonValue::Null);
    }
    if (command == QLatin1String("set_focus")) {
        window->requestActivate();
        return QJsonValue(QJsonValue::Null);
    }
    if (command == QLatin1String("start_dragging")) {
        // The windowing system takes over the move from here, so no further pointer positions are
        // handled in this class.
        window->startSystemMove();
        return QJsonValue(QJsonValue::Null);
    }
    if (command == QLatin1String("request_user_attention")) {
        // A duration of zero keeps the alert going until the window becomes active.
        window->alert(0);
        return QJsonValue(QJsonValue::Null);
    }
    // Reached by operations that are granted but have no branch above: "theme" passes the access
    // list and ends here as "window.theme".
    return unavailableError(QStringLiteral("window.") + command);
}

} // namespace zephrin
