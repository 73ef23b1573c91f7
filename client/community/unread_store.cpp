#include "community/unread_store.h"

namespace zephrin {

using namespace Qt::StringLiterals;

namespace {

void storeOrRemove(QHash<QString, QString>& map, const QString& channelId, const QJsonValue& value) {
    const QString text = value.isString() ? value.toString() : QString();
    if (text.isEmpty())
        map.remove(channelId);
    else
        map.insert(channelId, text);
}

} // namespace

int UnreadStore::totalCount() const {
    int total = 0;
    for (int count : m_counts)
        total += std::max(0, count);
    return total;
}

void UnreadStore::apply(const QString& channelId, const QJsonObject* readState) {
    if (!readState) {
        m_counts.insert(channelId, 0);
        m_firstUnreadAt.remove(channelId);
        m_firstUnreadMessageId.remove(channelId);
        m_lastReadAt.remove(channelId);
        m_lastReadMessageId.remove(channelId);
        return;
    }
    m_counts.insert(channelId, std::max(0, readState->value("unreadCount"_L1).toInt()));
    storeOrRemove(m_firstUnreadAt, channelId, readState->value("firstUnreadAt"_L1));
    storeOrRemove(m_firstUnreadMessageId, channelId, readState->value("firstUnreadMessageId"_L1));
    storeOrRemove(m_lastReadAt, channelId, readState->value("lastReadAt"_L1));
    storeOrRemove(m_lastReadMessageId, channelId, readState->value("lastReadMessageId"_L1));
}

void UnreadStore::removeChannels(const QStringList& channelIds) {
    bool countsGone = false;
    for (const QString& channelId : channelIds) {
        countsGone = m_counts.remove(channelId) || countsGone;
        const bool markersGone = m_firstUnreadAt.remove(channelId) +
                                 m_firstUnreadMessageId.remove(channelId) + m_lastReadAt.remove(channelId) +
                                 m_lastReadMessageId.remove(channelId);
        if (markersGone)
            emit markersChanged(channelId);
    }
    if (countsGone)
        emit countsChanged();
}

void UnreadStore::setServerSnapshots(const QStringList& textChannelIds, const QJsonArray& readStates) {
    QHash<QString, QJsonObject> byChannel;
    for (const QJsonValue& value : readStates) {
        const QJsonObject state = value.toObject();
        const QString channelId = state.value("channelId"_L1).toString();
        if (!channelId.isEmpty())
            byChannel.insert(channelId, state);
    }
    for (const QString& channelId : textChannelIds) {
        const auto it = byChannel.constFind(channelId);
        apply(channelId, it == byChannel.constEnd() ? nullptr : &*it);
    }
    emit countsChanged();
    for (const QString& channelId : textChannelIds)
        emit markersChanged(channelId);
}

void UnreadStore::applySnapshot(const QJsonObject& readState) {
    const QString channelId = readState.value("channelId"_L1).toString();
    if (channelId.isEmpty())
        return;
    apply(channelId, &readState);
    emit countsChanged();
    emit markersChanged(channelId);
}

void UnreadStore::incrementFromMessage(const QString& channelId, const QString& messageId,
                                       const QString& createdAt) {
    m_counts.insert(channelId, std::max(0, m_counts.value(channelId)) + 1);
    if (!m_firstUnreadAt.contains(channelId) && !m_firstUnreadMessageId.contains(channelId)) {
        if (!createdAt.isEmpty())
            m_firstUnreadAt.insert(channelId, createdAt);
        if (!messageId.isEmpty())
            m_firstUnreadMessageId.insert(channelId, messageId);
        emit markersChanged(channelId);
    }
    emit countsChanged();
}

void UnreadStore::clearCount(const QString& channelId) {
    if (m_counts.value(channelId) == 0)
        return;
    m_counts.insert(channelId, 0);
    emit countsChanged();
}

void UnreadStore::setViewportState(const QString& channelId, bool atBottom) {
    if (m_viewportChannelId == channelId && m_viewportAtBottom == atBottom)
        return;
    m_viewportChannelId = channelId;
    m_viewportAtBottom = atBottom;
    emit viewportChanged();
}

void UnreadStore::reset() {
    m_counts.clear();
    m_firstUnreadAt.clear();
    m_firstUnreadMessageId.clear();
    m_lastReadAt.clear();
    m_lastReadMessageId.clear();
    m_viewportChannelId.clear();
    m_viewportAtBottom = false;
    emit countsChanged();
    emit viewportChanged();
}

} // namespace zephrin
