#pragma once

#include "notifications/desktop_notice.h"

#include <QObject>
#include <functional>

namespace zephrin {

class Shell;

// Desktop notifications through the native host, raised only while the window is not in front,
// and the way back: a click brings the window forward and reports the notification's target.
class DesktopNotifier : public QObject {
    Q_OBJECT

public:
    static constexpr auto kActionTypeId = "zephrin-notification-actions";
    static constexpr auto kOpenActionId = "open-notification";
    static constexpr auto kActionEvent = "zephrin://notification-action";

    // `pageInFront`: the views' own view of the window (focused and visible); the host's window
    // state is asked again on top of it right before each decision. `signedIn`: clicks lead
    // somewhere only while a user is signed in.
    DesktopNotifier(Shell* shell, std::function<bool()> pageInFront, std::function<bool()> signedIn,
                    QObject* parent = nullptr);

    // Once per start of the views: registers the open action and follows clicks.
    void start();
    bool windowInFront() const;
    // Shows the notification unless the window is in front or notifications are not allowed.
    void notify(const Notification& notification);
    void bringWindowForward();

signals:
    // A click on one of our notifications, after the window came forward.
    void targetClicked(const zephrin::NotificationTarget& target);

private:
    void onShellEvent(const QString& name, const QJsonValue& payload);
    bool permissionGranted();
    // A window query of the host; nullopt when the state cannot be read.
    std::optional<bool> windowState(const QString& query) const;

    Shell* m_shell;
    std::function<bool()> m_pageInFront;
    std::function<bool()> m_signedIn;
    bool m_actionsRegistered = false;
    // Said once while notifications are not allowed, again after they were.
    bool m_refusalReported = false;
    bool m_started = false;
};

} // namespace zephrin
