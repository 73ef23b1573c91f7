#pragma once

#include "core/flow_epoch.h"
#include "notifications/channel_read_marker.h"
#include "notifications/desktop_notifier.h"
#include "notifications/notification_api.h"
#include "notifications/notification_center_store.h"
#include "notifications/notification_list_model.h"
#include "notifications/notification_preferences.h"

#include <QObject>

namespace zephrin {

class AuthStore;
class CommunityStore;
class HubEventTable;
class I18n;
class Shell;

// The notification centre: its store and list, the hub events that fill it, the desktop
// notifications raised from it, marking read, and the notification preferences.
class Notifications : public QObject, public ChannelReadMarker {
    Q_OBJECT
    Q_PROPERTY(zephrin::NotificationCenterStore* center READ center CONSTANT)
    Q_PROPERTY(zephrin::NotificationListModel* list READ list CONSTANT)
    Q_PROPERTY(zephrin::NotificationPreferences* preferences READ preferences CONSTANT)
    Q_PROPERTY(bool centerOpen READ centerOpen NOTIFY centerOpenChanged)

public:
    struct Dependencies {
        NotificationApi::Dependencies api;
        HubEventTable& events;
        CommunityStore& community;
        const AuthStore& auth;
        const I18n& i18n;
        // The native host shows desktop notifications; none in tests that need none.
        Shell* shell = nullptr;
        // The views' own view of the window: focused and visible.
        std::function<bool()> pageInFront = [] { return true; };
    };

    explicit Notifications(Dependencies deps, QObject* parent = nullptr);

    NotificationApi& api() { return m_api; }
    NotificationCenterStore* center() const { return m_center; }
    NotificationListModel* list() const { return m_list; }
    NotificationPreferences* preferences() const { return m_preferences; }
    DesktopNotifier* desktop() const { return m_desktop; }

    // The conversation open in the social space, if any; none until this is set.
    void setActiveConversation(std::function<QString()> activeConversationId) {
        m_activeConversationId = std::move(activeConversationId);
    }

    bool centerOpen() const { return m_centerOpen; }
    Q_INVOKABLE void toggleCenter() { setCenterOpen(!m_centerOpen); }
    Q_INVOKABLE void closeCenter() { setCenterOpen(false); }

    // The centre as the service has it; a failed part counts as empty.
    QCoro::Task<> loadCenter();

    void markChannelRead(const QString& channelId) override;
    void markConversationRead(const QString& conversationId);
    Q_INVOKABLE void markAllRead();
    // An entry of the centre is opened: the panel closes, the entry becomes read, then
    // `openRequested` leads there.
    Q_INVOKABLE void openEntry(const QString& notificationId);

    // Sign-out, first step: answers still on their way are dropped.
    void endFlows();
    // Sign-out: the centre is empty and waits for the next snapshot.
    void reset();

signals:
    void openRequested(const zephrin::NotificationTarget& target);
    void centerOpenChanged();

private:
    void registerEventHandlers(HubEventTable& events);
    void onNotificationCreated(const QJsonObject& payload);
    void onCountsUpdated(const QJsonObject& payload);
    void markArrivedRead(const QString& notificationId);
    void setCenterOpen(bool open);

    Dependencies m_deps;
    NotificationApi m_api;
    NotificationCenterStore* m_center;
    NotificationListModel* m_list;
    NotificationPreferences* m_preferences;
    DesktopNotifier* m_desktop;
    FlowEpoch m_epoch;
    std::function<QString()> m_activeConversationId = [] { return QString(); };
    bool m_centerOpen = false;
};

} // namespace zephrin
