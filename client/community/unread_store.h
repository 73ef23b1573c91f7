#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>

namespace zephrin {

// Per text channel: how many messages are unread and where the unread part begins. The
// service computes it (read states); the client adjusts it from new messages and what the
// user has seen.
class UnreadStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(int totalCount READ totalCount NOTIFY countsChanged)

public:
    explicit UnreadStore(QObject* parent = nullptr)
        : QObject(parent) {}

    Q_INVOKABLE int count(const QString& channelId) const { return m_counts.value(channelId); }
    const QHash<QString, int>& counts() const { return m_counts; }
    // The sum of all channel counts.
    int totalCount() const;
    QString firstUnreadAt(const QString& channelId) const { return m_firstUnreadAt.value(channelId); }
    QString firstUnreadMessageId(const QString& channelId) const {
        return m_firstUnreadMessageId.value(channelId);
    }
    QString lastReadAt(const QString& channelId) const { return m_lastReadAt.value(channelId); }
    QString lastReadMessageId(const QString& channelId) const { return m_lastReadMessageId.value(channelId); }
    QString viewportChannelId() const { return m_viewportChannelId; }
    bool viewportAtBottom() const { return m_viewportAtBottom; }

    // For each listed channel its read state, or a cleared channel when `readStates` has none.
    void setServerSnapshots(const QStringList& textChannelIds, const QJsonArray& readStates);
    void applySnapshot(const QJsonObject& readState);
    void incrementFromMessage(const QString& channelId, const QString& messageId, const QString& createdAt);
    Q_INVOKABLE void clearCount(const QString& channelId);
    // The channels are gone (their server was removed): nothing of them stays counted.
    void removeChannels(const QStringList& channelIds);
    void setViewportState(const QString& channelId, bool atBottom);
    void reset();

signals:
    void countsChanged();
    void markersChanged(const QString& channelId);
    void viewportChanged();

private:
    // Writes one channel's state without notifying.
    void apply(const QString& channelId, const QJsonObject* readState);

    QHash<QString, int> m_counts;
    QHash<QString, QString> m_firstUnreadAt;
    QHash<QString, QString> m_firstUnreadMessageId;
    QHash<QString, QString> m_lastReadAt;
    QHash<QString, QString> m_lastReadMessageId;
    QString m_viewportChannelId;
    bool m_viewportAtBottom = false;
};

} // namespace zephrin
