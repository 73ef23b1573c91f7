/*
 * Builds the group names that events are addressed to and provides an announcer that only writes
 * them to the debug log. The prefix keeps ids of different kinds apart: "user:7" and "server:7"
 * are two groups.
 */
#include "events/announcer.h"

#include "core/logging.h"

namespace hubGroups {
QString user(const QString& userId) {
    return QStringLiteral("user:") + userId;
}
QString server(const QString& serverId) {
    return QStringLiteral("server:") + serverId;
}
QString channel(const QString& channelId) {
    return QStringLiteral("channel:") + channelId;
}
QString conversation(const QString& conversationId) {
    return QStringLiteral("conversation:") + conversationId;
}
} // namespace hubGroups

void LoggingAnnouncer::announce(const QString& event, const QStringList& groups, const QJsonObject& payload) {
    // Logs the names of the payload's fields but not their values.
    qCDebug(lcEvents).noquote() << event << "to" << groups.join(QLatin1Char(',')) << "with fields"
                                << payload.keys().join(QLatin1Char(','));
}

// The payload callback is left unnamed and is not called, so no payload is built.
void LoggingAnnouncer::announceEach(const QString& event, const QStringList& groups, const PayloadForUser&) {
    qCDebug(lcEvents).noquote() << event << "to each listener of" << groups.join(QLatin1Char(','));
}
