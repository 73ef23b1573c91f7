#include "voice/voice_store.h"

#include <QJsonObject>

namespace zephrin {

using namespace Qt::StringLiterals;

namespace {

void upsert(QList<VoiceParticipant>& list, const VoiceParticipant& participant) {
    for (VoiceParticipant& entry : list) {
        if (entry.userId == participant.userId) {
            entry = participant;
            return;
        }
    }
    list.append(participant);
}

bool removeUser(QList<VoiceParticipant>& list, const QString& userId) {
    return list.removeIf([&](const VoiceParticipant& p) { return p.userId == userId; }) > 0;
}

} // namespace

VoiceStore::VoiceStore(QObject* parent)
    : QObject(parent) {
    const auto bump = [this] {
        ++m_rosterRevision;
        emit rostersChanged();
    };
    connect(this, &VoiceStore::channelParticipantsChanged, this, bump);
    connect(this, &VoiceStore::conversationParticipantsChanged, this, bump);
}

VoiceParticipant VoiceParticipant::fromServiceJson(const QJsonObject& json) {
    VoiceParticipant p;
    p.userId = json.value("userId"_L1).toString();
    const QString displayName = json.value("displayName"_L1).toString();
    p.displayName = displayName.isEmpty() ? p.userId : displayName;
    const QJsonValue avatar = json.value("avatarUrl"_L1);
    p.avatarUrl = avatar.isString() ? avatar.toString() : QString();
    return p;
}

QHash<QString, QList<VoiceParticipant>> VoiceStore::participantsByChannel(const QJsonArray& voiceState) {
    QHash<QString, QList<VoiceParticipant>> byChannel;
    for (const QJsonValue& value : voiceState) {
        const QJsonObject entry = value.toObject();
        const QString channelId = entry.value("channelId"_L1).toString();
        if (channelId.isEmpty())
            continue;
        QList<VoiceParticipant>& list = byChannel[channelId];
        for (const QJsonValue& participant : entry.value("participants"_L1).toArray()) {
            VoiceParticipant p = VoiceParticipant::fromServiceJson(participant.toObject());
            if (!p.userId.isEmpty())
                upsert(list, p);
        }
    }
    return byChannel;
}

void VoiceStore::setActiveChannel(const QString& channelId) {
    m_activeScope = channelId.isEmpty() ? QString() : u"channel"_s;
    m_activeChannelId = channelId;
    m_activeConversationId.clear();
    emit sessionChanged();
}

void VoiceStore::setActiveConversation(const QString& conversationId) {
    m_activeScope = conversationId.isEmpty() ? QString() : u"conversation"_s;
    m_activeConversationId = conversationId;
    m_activeChannelId.clear();
    emit sessionChanged();
}

void VoiceStore::setChannelParticipantsSnapshot(const QStringList& channelIds,
                                                const QHash<QString, QList<VoiceParticipant>>& byChannel) {
    for (const QString& channelId : channelIds) {
        m_channelParticipants.insert(channelId, byChannel.value(channelId));
        emit channelParticipantsChanged(channelId);
    }
}

void VoiceStore::upsertChannelParticipant(const QString& channelId, const VoiceParticipant& participant) {
    QList<VoiceParticipant> list = m_channelParticipants.value(channelId);
    upsert(list, participant);
    m_channelParticipants.insert(channelId, std::move(list));
    emit channelParticipantsChanged(channelId);
}

void VoiceStore::removeChannelParticipant(const QString& channelId, const QString& userId) {
    QList<VoiceParticipant> list = m_channelParticipants.value(channelId);
    if (!removeUser(list, userId))
        return;
    m_channelParticipants.insert(channelId, std::move(list));
    emit channelParticipantsChanged(channelId);
}

void VoiceStore::upsertConversationParticipant(const QString& conversationId,
                                               const VoiceParticipant& participant) {
    QList<VoiceParticipant> list = m_conversationParticipants.value(conversationId);
    upsert(list, participant);
    m_conversationParticipants.insert(conversationId, std::move(list));
    emit conversationParticipantsChanged(conversationId);
}

void VoiceStore::removeConversationParticipant(const QString& conversationId, const QString& userId) {
    QList<VoiceParticipant> list = m_conversationParticipants.value(conversationId);
    if (!removeUser(list, userId))
        return;
    m_conversationParticipants.insert(conversationId, std::move(list));
    emit conversationParticipantsChanged(conversationId);
}

void VoiceStore::emitActiveRoomChanged() {
    if (m_activeScope == u"channel")
        emit channelParticipantsChanged(m_activeChannelId);
    else if (m_activeScope == u"conversation")
        emit conversationParticipantsChanged(m_activeConversationId);
}

QList<VoiceParticipant>* VoiceStore::activeRoomEntry() {
    if (m_activeScope == u"channel")
        return &m_channelParticipants[m_activeChannelId];
    if (m_activeScope == u"conversation")
        return &m_conversationParticipants[m_activeConversationId];
    return nullptr;
}

void VoiceStore::addParticipant(const VoiceParticipant& participant) {
    QList<VoiceParticipant> next = m_participants;
    removeUser(next, participant.userId);
    next.append(participant);
    m_participants = std::move(next);
    if (QList<VoiceParticipant>* room = activeRoomEntry()) {
        QList<VoiceParticipant> entry = *room;
        removeUser(entry, participant.userId);
        entry.append(participant);
        *room = std::move(entry);
    }
    emit participantsChanged();
    emitActiveRoomChanged();
}

void VoiceStore::removeParticipant(const QString& userId) {
    QList<VoiceParticipant> next = m_participants;
    removeUser(next, userId);
    m_participants = std::move(next);
    if (QList<VoiceParticipant>* room = activeRoomEntry()) {
        QList<VoiceParticipant> entry = *room;
        removeUser(entry, userId);
        *room = std::move(entry);
    }
    emit participantsChanged();
    emitActiveRoomChanged();
}

void VoiceStore::updateUserProfile(const QString& userId, const std::optional<QString>& displayName,
                                   const std::optional<QString>& avatarUrl) {
    const auto patch = [&](QList<VoiceParticipant>& list) {
        bool changed = false;
        for (VoiceParticipant& p : list) {
            if (p.userId != userId)
                continue;
            if (displayName && !displayName->isEmpty())
                p.displayName = *displayName;
            if (avatarUrl)
                p.avatarUrl = *avatarUrl;
            changed = true;
        }
        return changed;
    };
    if (patch(m_participants))
        emit participantsChanged();
    for (auto it = m_channelParticipants.begin(); it != m_channelParticipants.end(); ++it) {
        if (patch(*it))
            emit channelParticipantsChanged(it.key());
    }
    for (auto it = m_conversationParticipants.begin(); it != m_conversationParticipants.end(); ++it) {
        if (patch(*it))
            emit conversationParticipantsChanged(it.key());
    }
}

void VoiceStore::resetAll() {
    m_activeScope.clear();
    m_activeChannelId.clear();
    m_activeConversationId.clear();
    m_participants.clear();
    const QStringList channels = m_channelParticipants.keys();
    const QStringList conversations = m_conversationParticipants.keys();
    m_channelParticipants.clear();
    m_conversationParticipants.clear();
    emit sessionChanged();
    emit participantsChanged();
    for (const QString& id : channels)
        emit channelParticipantsChanged(id);
    for (const QString& id : conversations)
        emit conversationParticipantsChanged(id);
}

} // namespace zephrin
