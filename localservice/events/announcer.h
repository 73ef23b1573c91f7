#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// Names of the hub groups that changes are announced to.
namespace hubGroups {
QString user(const QString& userId);
QString server(const QString& serverId);
QString channel(const QString& channelId);
QString conversation(const QString& conversationId);
} // namespace hubGroups

// Where route handlers report changes that connected clients must hear about. The hub
// implements this; until it exists the service runs with LoggingAnnouncer.
class Announcer {
public:
    // What one user hears, or nullopt to leave that user out.
    using PayloadForUser = std::function<std::optional<QJsonObject>(const QString& userId)>;

    virtual ~Announcer() = default;
    virtual void announce(const QString& event, const QStringList& groups, const QJsonObject& payload) = 0;
    // For events whose audience or payload depends on who listens (who may view a channel,
    // whose own reaction it is): asks once per user among the groups' connections.
    virtual void announceEach(const QString& event, const QStringList& groups,
                              const PayloadForUser& payloadFor) = 0;
};

// Announces to nobody; logs at debug level so the calls can be followed.
class LoggingAnnouncer final : public Announcer {
public:
    void announce(const QString& event, const QStringList& groups, const QJsonObject& payload) override;
    void announceEach(const QString& event, const QStringList& groups,
                      const PayloadForUser& payloadFor) override;
};
