/*
 * Plays the notification service on the session bus and records what it is asked to show. The
 * constructor exports the slots and takes the service name, and isRegistered tells whether both
 * worked. Notify gives out ids that tests look up with idOf and pass to the announce methods,
 * which send the matching signals. Incoming calls are served by the event loop of the object's
 * thread.
 */
#include "fake_notification_service.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

using namespace Qt::StringLiterals;

namespace {
const QString serviceName = u"org.freedesktop.Notifications"_s;
const QString objectPath = u"/org/freedesktop/Notifications"_s;
const QString connectionName = u"fake-notification-service"_s;
} // namespace

void sendAndSettle(QDBusConnection bus, const QDBusMessage& message) {
    bus.send(message);
    bus.call(QDBusMessage::createMethodCall(u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s,
                                            u"org.freedesktop.DBus"_s, u"GetId"_s));
}

FakeNotificationService::FakeNotificationService(QStringList capabilities, uint firstId)
    : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName))
    , m_capabilities(std::move(capabilities))
    , m_nextId(firstId) {
    // The object is exported before the name is taken, so whoever sees the name appear finds the
    // object behind it.
    m_registered = m_bus.registerObject(objectPath, this, QDBusConnection::ExportAllSlots) &&
                   m_bus.registerService(serviceName);
}

FakeNotificationService::~FakeNotificationService() {
    m_bus.unregisterService(serviceName);
    m_bus.unregisterObject(objectPath);
    // Lets a later instance open a new connection under the same name.
    QDBusConnection::disconnectFromBus(connectionName);
}

// Returns 0 for a summary not shown yet, which lets tests poll it as a condition.
uint FakeNotificationService::idOf(const QString& summary) const {
    for (const Shown& shown : m_shown) {
        if (shown.summary == summary)
            return shown.id;
    }
    return 0;
}

uint FakeNotificationService::Notify(const QString&, uint replacesId, const QString&, const QString& summary,
                                     const QString&, const QStringList&, const QVariantMap&, int) {
    // With firstId 1000, two new notifications get 1000 and 1001. A replacement keeps the given id
    // and leaves the counter alone.
    const uint id = replacesId ? replacesId : m_nextId++;
    m_shown.append({summary, id});
    return id;
}

void FakeNotificationService::announceAction(uint id, const QString& actionId) {
    QDBusMessage signal = QDBusMessage::createSignal(objectPath, serviceName, u"ActionInvoked"_s);
    signal << id << actionId;
    sendAndSettle(m_bus, signal);
}

void FakeNotificationService::announceClosed(uint id) {
    QDBusMessage signal = QDBusMessage::createSignal(objectPath, serviceName, u"NotificationClosed"_s);
    signal << id << uint(2); // dismissed by the user
    sendAndSettle(m_bus, signal);
}
