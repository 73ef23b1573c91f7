#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

// A notification service on its own connection, for what a real daemon cannot be made to do on
// demand: announce an action or a closing for any id, or come up after another one with ids
// that collide.
class FakeNotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Shown {
        QString summary;
        uint id = 0;
    };

    // Connects and takes the service name; `firstId` is the id of its first notification.
    explicit FakeNotificationService(QStringList capabilities, uint firstId = 1000);
    ~FakeNotificationService() override;

    bool isRegistered() const { return m_registered; }
    const QList<Shown>& shown() const { return m_shown; }
    uint idOf(const QString& summary) const;

    // Signals as the service; returns once the bus has taken them.
    void announceAction(uint id, const QString& actionId);
    void announceClosed(uint id);

public slots:
    QStringList GetCapabilities() { return m_capabilities; }
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int expireTimeout);
    void CloseNotification(uint) {}

private:
    QDBusConnection m_bus;
    QStringList m_capabilities;
    uint m_nextId;
    QList<Shown> m_shown;
    bool m_registered = false;
};

// Sends `message` from `bus` and returns once the bus daemon has routed it: a call on the same
// connection is answered only after the messages before it.
void sendAndSettle(QDBusConnection bus, const QDBusMessage& message);
