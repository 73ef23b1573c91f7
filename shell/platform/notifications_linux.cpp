// Desktop notifications over the freedesktop notification service on the session bus.

#include "core/logging.h"
#include "identity.h"
#include "platform/notifications.h"

#include <QCoroDBus>
#include <QCoroTask>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QHash>
#include <QPointer>
#include <optional>

namespace zephrin {

using namespace Qt::StringLiterals;

namespace {

const QString serviceName = u"org.freedesktop.Notifications"_s;
const QString objectPath = u"/org/freedesktop/Notifications"_s;
const QString defaultAction = u"default"_s;

// The body is plain text; a service that reads markup would read it into tags.
QString escapeMarkup(QString text) {
    text.replace(u'&', "&amp;"_L1);
    text.replace(u'<', "&lt;"_L1);
    text.replace(u'>', "&gt;"_L1);
    return text;
}

class FreedesktopNotifications final : public DesktopNotifications {
    Q_OBJECT

public:
    explicit FreedesktopNotifications(QDBusConnection bus);

    bool isAvailable() override { return serviceOwner().has_value(); }
    void show(DesktopNotification notification) override;

private slots:
    void onActionInvoked(const QDBusMessage& signal);
    void onNotificationClosed(const QDBusMessage& signal);
    void onServiceOwnerChanged(const QString& service, const QString& oldOwner, const QString& newOwner);

private:
    // What one service (one connection, by its unique name) can do.
    struct Capabilities {
        QString owner;
        bool actions = false;
        bool bodyMarkup = false;
    };
    // A notification a service showed for us. Ids are the service's own: a restarted daemon
    // counts from 1 again, so each id is kept with the connection that gave it.
    struct Shown {
        QString owner;
        QJsonObject extra;
        QStringList actionIds;
        bool autoCancel = true;
    };
    // While a notification of the group waits for its id, a newer one waits here (only the
    // newest: it would replace the others at once).
    struct Group {
        QString owner;
        uint id = 0;
        bool sending = false;
        std::optional<DesktopNotification> next;
    };

    // The unique name of the service's connection; empty when the bus would start it on the first
    // call; none without either.
    std::optional<QString> serviceOwner() const;
    QCoro::Task<std::optional<Capabilities>> capabilitiesOf(QString owner);
    void prefetchCapabilities(const QString& owner);
    QCoro::Task<> send(DesktopNotification notification, QString owner);
    void sendNextOfGroup(const QString& groupKey);
    QStringList actionsFor(const DesktopNotification& notification, const Capabilities& capabilities) const;
    QDBusMessage notifyCall(const DesktopNotification& notification, uint replacesId,
                            const QStringList& actions, const Capabilities& capabilities) const;
    void close(const QString& owner, uint id);

    QDBusConnection m_bus;
    QDBusServiceWatcher m_watcher;
    std::optional<Capabilities> m_capabilities;
    QHash<uint, Shown> m_shown;
    QHash<QString, Group> m_groups;
    // Present while there is no service; a new one per absence, so each absence is reported once.
    std::unique_ptr<NullNotifications> m_absent;
};

FreedesktopNotifications::FreedesktopNotifications(QDBusConnection bus)
    : m_bus(std::move(bus))
    , m_watcher(serviceName, m_bus, QDBusServiceWatcher::WatchForOwnerChange) {
    // From any sender: whether it is the service that showed the notification is checked per id.
    m_bus.connect(QString(), objectPath, serviceName, u"ActionInvoked"_s, this,
                  SLOT(onActionInvoked(QDBusMessage)));
    m_bus.connect(QString(), objectPath, serviceName, u"NotificationClosed"_s, this,
                  SLOT(onNotificationClosed(QDBusMessage)));
    connect(&m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            &FreedesktopNotifications::onServiceOwnerChanged);
    if (const auto owner = serviceOwner(); owner && !owner->isEmpty())
        prefetchCapabilities(*owner);
}

std::optional<QString> FreedesktopNotifications::serviceOwner() const {
    // Without a session bus at start there is none for this process: its address is fixed.
    if (!m_bus.isConnected())
        return std::nullopt;
    QDBusConnectionInterface* bus = m_bus.interface();
    const QDBusReply<QString> owner = bus->serviceOwner(serviceName);
    if (owner.isValid() && !owner.value().isEmpty())
        return owner.value();
    const QDBusReply<QStringList> activatable = bus->activatableServiceNames();
    if (activatable.isValid() && activatable.value().contains(serviceName))
        return QString();
    return std::nullopt;
}

void FreedesktopNotifications::show(DesktopNotification notification) {
    const std::optional<QString> owner = serviceOwner();
    if (!owner) {
        if (!m_absent)
            m_absent = std::make_unique<NullNotifications>();
        m_absent->show(std::move(notification));
        return;
    }
    m_absent.reset();
    if (!notification.groupKey.isEmpty()) {
        Group& group = m_groups[notification.groupKey];
        if (group.sending) {
            group.next = std::move(notification);
            return;
        }
        group.sending = true;
    }
    send(std::move(notification), *owner);
}

// Everything goes to the one connection whose capabilities were read, so the markup, the actions
// and the replaced id all match the service that gets the call.
QCoro::Task<> FreedesktopNotifications::send(DesktopNotification notification, QString owner) {
    QPointer<FreedesktopNotifications> self(this);
    const QString groupKey = notification.groupKey;
    const std::optional<Capabilities> capabilities = co_await capabilitiesOf(owner);
    if (!self)
        co_return;
    if (!capabilities) {
        qCWarning(lcShell) << "notification not shown: the notification service did not answer";
        sendNextOfGroup(groupKey);
        co_return;
    }

    const Group group = m_groups.value(groupKey);
    const uint replacesId = !groupKey.isEmpty() && group.owner == capabilities->owner ? group.id : 0;
    const QStringList actions = actionsFor(notification, *capabilities);
    const QDBusPendingCall call =
        m_bus.asyncCall(notifyCall(notification, replacesId, actions, *capabilities));
    const QDBusMessage reply = co_await call;
    if (!self)
        co_return;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        qCWarning(lcShell) << "notification not shown:" << reply.errorName();
    } else {
        const uint id = reply.arguments().constFirst().toUInt();
        QStringList actionIds;
        for (qsizetype i = 0; i < actions.size(); i += 2)
            actionIds.append(actions.at(i));
        m_shown.insert(id, Shown{reply.service(), notification.extra, actionIds, notification.autoCancel});
        if (!groupKey.isEmpty()) {
            Group& shownGroup = m_groups[groupKey];
            shownGroup.owner = reply.service();
            shownGroup.id = id;
        }
    }
    sendNextOfGroup(groupKey);
}

void FreedesktopNotifications::sendNextOfGroup(const QString& groupKey) {
    if (groupKey.isEmpty())
        return;
    Group& group = m_groups[groupKey];
    group.sending = false;
    if (!group.next)
        return;
    DesktopNotification next = std::move(*group.next);
    group.next.reset();
    show(std::move(next));
}

// An empty owner asks by the well-known name, which starts the service.
QCoro::Task<std::optional<FreedesktopNotifications::Capabilities>>
FreedesktopNotifications::capabilitiesOf(QString owner) {
    if (m_capabilities && !owner.isEmpty() && m_capabilities->owner == owner)
        co_return m_capabilities;
    QPointer<FreedesktopNotifications> self(this);
    const QDBusMessage request = QDBusMessage::createMethodCall(
        owner.isEmpty() ? serviceName : owner, objectPath, serviceName, u"GetCapabilities"_s);
    const QDBusPendingCall call = m_bus.asyncCall(request);
    const QDBusMessage reply = co_await call;
    if (!self || reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        co_return std::nullopt;
    const QStringList names = reply.arguments().constFirst().toStringList();
    m_capabilities =
        Capabilities{reply.service(), names.contains("actions"_L1), names.contains("body-markup"_L1)};
    co_return m_capabilities;
}

void FreedesktopNotifications::prefetchCapabilities(const QString& owner) {
    [](FreedesktopNotifications* notifications, QString owner) -> QCoro::Task<> {
        co_await notifications->capabilitiesOf(std::move(owner));
    }(this, owner);
}

QStringList FreedesktopNotifications::actionsFor(const DesktopNotification& notification,
                                                 const Capabilities& capabilities) const {
    const NotificationActionType* type = actionType(notification.actionTypeId);
    if (!capabilities.actions || !type)
        return {};
    // "default" is a click on the notification itself.
    QStringList actions{defaultAction, QString()};
    for (const NotificationAction& action : type->actions)
        actions << action.id << action.title;
    return actions;
}

QDBusMessage FreedesktopNotifications::notifyCall(const DesktopNotification& notification, uint replacesId,
                                                  const QStringList& actions,
                                                  const Capabilities& capabilities) const {
    QVariantMap hints{{u"desktop-entry"_s, identity::bundleIdentifier}, {u"category"_s, u"im.received"_s}};
    if (!notification.autoCancel)
        hints.insert(u"resident"_s, true);
    const QString body = capabilities.bodyMarkup ? escapeMarkup(notification.body) : notification.body;
    QDBusMessage call =
        QDBusMessage::createMethodCall(capabilities.owner, objectPath, serviceName, u"Notify"_s);
    call << identity::productName << replacesId << QString() << notification.title << body << actions << hints
         << qint32(-1);
    return call;
}

void FreedesktopNotifications::onActionInvoked(const QDBusMessage& signal) {
    const QVariantList arguments = signal.arguments();
    if (arguments.size() < 2)
        return;
    const uint id = arguments.at(0).toUInt();
    const QString actionId = arguments.at(1).toString();
    // Only what the service that showed it says about one of our own notifications, and only an
    // action it was shown with.
    const auto shown = m_shown.constFind(id);
    if (shown == m_shown.constEnd() || shown->owner != signal.service() ||
        !shown->actionIds.contains(actionId))
        return;
    const QJsonObject extra = shown->extra;
    if (shown->autoCancel)
        close(shown->owner, id);
    emit actionInvoked(actionId, extra);
}

void FreedesktopNotifications::onNotificationClosed(const QDBusMessage& signal) {
    const QVariantList arguments = signal.arguments();
    if (arguments.isEmpty())
        return;
    const uint id = arguments.at(0).toUInt();
    const auto shown = m_shown.constFind(id);
    if (shown == m_shown.constEnd() || shown->owner != signal.service())
        return;
    m_shown.erase(shown);
    for (auto group = m_groups.begin(); group != m_groups.end();) {
        if (group->id == id && group->owner == signal.service() && !group->sending)
            group = m_groups.erase(group);
        else
            ++group;
    }
}

// Closing is best effort: the service may have closed it already.
void FreedesktopNotifications::close(const QString& owner, uint id) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(owner, objectPath, serviceName, u"CloseNotification"_s);
    call << id;
    m_bus.asyncCall(call);
}

// The old service's notifications went with it; a new one is asked what it can do before the
// first notification needs it.
void FreedesktopNotifications::onServiceOwnerChanged(const QString&, const QString&,
                                                     const QString& newOwner) {
    for (auto shown = m_shown.begin(); shown != m_shown.end();)
        shown = shown->owner == newOwner ? std::next(shown) : m_shown.erase(shown);
    for (Group& group : m_groups) {
        if (group.owner != newOwner) {
            group.owner.clear();
            group.id = 0;
        }
    }
    if (!newOwner.isEmpty())
        prefetchCapabilities(newOwner);
}

} // namespace

std::unique_ptr<DesktopNotifications> createDesktopNotifications() {
    return std::make_unique<FreedesktopNotifications>(QDBusConnection::sessionBus());
}

} // namespace zephrin

#include "notifications_linux.moc"
