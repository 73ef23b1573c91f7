#pragma once

#include "core/shell.h"
#include "notification_commands.h"

#include <QHash>

#include <functional>

namespace zephrin {

class DesktopNotifications;
class MainWindow;

// The host side of the command bridge: the six-command catalogue and the platform operations
// that the access list grants.
class NativeShell : public Shell {
    Q_OBJECT

public:
    using CommandHandler = std::function<QCoro::Task<ShellResult>(QJsonObject)>;

    // The notification service's actions become NotificationCommands::actionEvent events.
    NativeShell(MainWindow& window, DesktopNotifications& notifications, QObject* parent = nullptr);

    static const QStringList& commandCatalogue();
    static QString unknownCommandError(const QString& command);
    static QString refusedError(const QString& family, const QString& command);
    static QString unavailableError(const QString& command);

    bool isDesktopShell() const override { return true; }
    QCoro::Task<ShellResult> invoke(QString command, QJsonObject arguments) override;
    ShellResult invokePlatform(const QString& family, const QString& command,
                               const QJsonObject& arguments = {}) override;

    // Gives a catalogue command its implementation; other names are ignored.
    void setCommandHandler(const QString& command, CommandHandler handler);

private:
    ShellResult invokeWindow(const QString& command);
    ShellResult invokeApp(const QString& command);

    MainWindow& m_window;
    NotificationCommands m_notificationCommands;
    QHash<QString, CommandHandler> m_handlers;
};

} // namespace zephrin
