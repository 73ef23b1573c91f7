#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

class Database;

// Where a user stands in one channel. The counts are worked out from the messages each time.
struct ReadState {
    QString channelId;
    int unreadCount = 0;
    std::optional<qint64> firstUnreadAtMs;
    QString firstUnreadMessageId;
    std::optional<qint64> lastReadAtMs;
    QString lastReadMessageId;

    QJsonObject toJson() const;
};

// Read positions: per user and channel, the newest message acknowledged as read.
//
// Unread are the listed messages after that position written by someone else, and never one
// from before the user joined the server: without a position, that is everything since joining.
class ReadStateRepository {
public:
    explicit ReadStateRepository(Database& database);

    ReadState state(const QString& serverId, const QString& channelId, const QString& userId) const;
    // Moves the position to the message at `seq`; a message at or before the current position
    // leaves it where it is. Answers whether it moved; nullopt when the database failed.
    std::optional<bool> advance(const QString& channelId, const QString& userId, const QString& messageId,
                                qint64 seq, qint64 atMs);

private:
    Database& m_database;
};
