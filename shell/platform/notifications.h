#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>

namespace zephrin {

// One choice a notification offers. `foreground`: choosing it is meant to bring the application
// forward; whoever handles the action event does that.
struct NotificationAction {
    QString id;
    QString title;
    bool foreground = false;
};

// A named set of actions; a notification names the set it offers.
struct NotificationActionType {
    QString id;
    QList<NotificationAction> actions;
};

struct DesktopNotification {
    QString title;
    QString body;           // plain text
    bool autoCancel = true; // choosing an action closes it
    QJsonObject extra;      // handed back with the chosen action
    QString actionTypeId;   // a registered action type; empty or unknown: no actions
    // A new notification with the same key replaces the one shown, so a burst does not stack.
    // Empty: never replaced.
    QString groupKey;
};

// The desktop's notification service. A service may start or stop at any time, so whether one
// is there is asked again at every notification.
class DesktopNotifications : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // A service runs, or can be started, to show notifications.
    virtual bool isAvailable() = 0;
    // Not awaited. A failure is logged, never with the title or the body.
    virtual void show(DesktopNotification notification) = 0;

    // Types with an id already registered are replaced.
    void registerActionTypes(const QList<NotificationActionType>& types);
    // Null when no type with that id was registered.
    const NotificationActionType* actionType(const QString& id) const;

signals:
    // The user chose `actionId` on one of our notifications; `extra` is the one it was shown with.
    void actionInvoked(const QString& actionId, const QJsonObject& extra);

private:
    QList<NotificationActionType> m_actionTypes;
};

// Takes notifications while there is no service to show them: drops them and says so once.
class NullNotifications : public DesktopNotifications {
    Q_OBJECT

public:
    using DesktopNotifications::DesktopNotifications;

    bool isAvailable() override { return false; }
    void show(DesktopNotification notification) override;

private:
    bool m_reported = false;
};

// The platform's notification service; behaves as NullNotifications while none is there.
std::unique_ptr<DesktopNotifications> createDesktopNotifications();

} // namespace zephrin
