#pragma once

#include "content_policy.h"
#include "input_guard.h"
#include "main_window.h"
#include "net/endpoints.h"
#include "voice/room_client.h"

#include <QQmlApplicationEngine>
#include <QStringList>

#include <memory>
#include <optional>

namespace zephrin {

class App;
class DesktopNotifications;
class NativeShell;
class TransferCommands;
class Tray;

// The native host without its event loop: builds the application context, the window and the
// tray, in the order the start-up needs. `run` drives it; tests build it directly.
class ShellHost {
public:
    struct Options {
        QStringList arguments;
        QString dataDir;          // where local storage and the development token file live
        bool developmentTokenFile = false;
        bool withTray = true;
        std::optional<Endpoints> endpoints; // the build's unless set (tests)
        // The media rooms of voice: the native ones unless set (tests give fakes, or none).
        std::optional<RoomClientFactory> roomFactory;
    };

    explicit ShellHost(Options options);
    ~ShellHost();

    // Returns the diagnostic when the application context cannot be built.
    std::optional<QString> build();

    MainWindow& mainWindow() { return m_mainWindow; }
    App& app() { return *m_app; }
    NativeShell& shell() { return *m_shell; }
    QQmlApplicationEngine& engine() { return *m_engine; }

private:
    void registerTransferCommands();

    Options m_options;
    InputGuard m_inputGuard;
    MainWindow m_mainWindow;
    std::unique_ptr<DesktopNotifications> m_notifications; // outlives the shell that uses it
    std::unique_ptr<NativeShell> m_shell;
    std::unique_ptr<TransferCommands> m_transfers;
    std::unique_ptr<App> m_app;
    std::unique_ptr<PolicyUrlInterceptor> m_urlInterceptor;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    std::unique_ptr<Tray> m_tray;
};

// Starts the application: returns the process exit status.
int run(int argc, char** argv);

} // namespace zephrin
