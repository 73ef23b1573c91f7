#pragma once

#include "core/flow_epoch.h"
#include "net/api_client.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <functional>
#include <optional>

namespace zephrin {

class AuthStore;
class CommunityStore;
class I18n;
class NotificationApi;

// The preferences the service applies when it creates notifications: a channel's level and
// mute, and whether the user hears of mentions in a server. The client keeps no copy of the
// channel settings; the mention switch shows the member's stored value.
class NotificationPreferences : public QObject {
    Q_OBJECT
    // The server whose mention switch is being saved; empty when none is.
    Q_PROPERTY(QString mentionsSavingServerId READ mentionsSavingServerId NOTIFY mentionsSavingChanged)
    // Rises whenever a member list changes, for bindings that read serverMentionsEnabled().
    Q_PROPERTY(int mentionsRevision READ mentionsRevision NOTIFY mentionsRevisionChanged)

public:
    using Clock = std::function<QDateTime()>;

    struct Dependencies {
        NotificationApi& api;
        CommunityStore& community;
        const AuthStore& auth;
        const I18n& i18n;
        Clock clock = [] { return QDateTime::currentDateTimeUtc(); };
    };

    explicit NotificationPreferences(Dependencies deps, QObject* parent = nullptr);

    // The channel menu's levels and mute durations, in menu order.
    Q_INVOKABLE static QStringList channelLevels();
    Q_INVOKABLE static QStringList muteDurations();
    // When a mute chosen now ends; nullopt for "clear" (and for an unknown key).
    static std::optional<QDateTime> mutedUntil(const QString& duration, const QDateTime& now);

    Q_INVOKABLE void setChannelLevel(const QString& channelId, const QString& level);
    Q_INVOKABLE void muteChannel(const QString& channelId, const QString& duration);

    Q_INVOKABLE bool serverMentionsEnabled(const QString& serverId) const;
    // Shown at once, saved, and put back with a toast when the service refuses it.
    Q_INVOKABLE void setServerMentionsEnabled(const QString& serverId, bool enabled);
    QString mentionsSavingServerId() const { return m_mentionsSaving; }
    int mentionsRevision() const { return m_mentionsRevision; }

    // Sign-out: answers still on their way are dropped.
    void endFlows();

signals:
    void succeeded(const QString& text);
    void failed(const QString& text);
    void mentionsSavingChanged();
    void mentionsRevisionChanged();

private:
    // Toasts the request's outcome, unless a sign-out came first.
    QCoro::Task<> report(QCoro::Task<ApiResult> request, QString successKey, QString failureKey);
    QCoro::Task<> saveServerMentions(QString serverId, bool enabled);
    void setMentionsSaving(const QString& serverId);

    Dependencies m_deps;
    FlowEpoch m_epoch;
    QString m_mentionsSaving;
    int m_mentionsRevision = 0;
};

} // namespace zephrin
