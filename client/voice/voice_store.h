#pragma once

#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QObject>
#include <optional>

namespace zephrin {

// One person in a voice room.
struct VoiceParticipant {
    QString userId;
    QString displayName; // falls back to the user id
    QString avatarUrl;
    bool isMuted = false;
    bool isSpeaking = false;
    bool isScreenSharing = false;
    QString screenShareLabel;

    // From the service's data ({userId, displayName, avatarUrl}); flags start cleared.
    static VoiceParticipant fromServiceJson(const QJsonObject& json);
    bool operator==(const VoiceParticipant&) const = default;
};

// Who is in which voice room, and the user's own voice session.
class VoiceStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString activeScope READ activeScope NOTIFY sessionChanged)
    Q_PROPERTY(QString activeChannelId READ activeChannelId NOTIFY sessionChanged)
    Q_PROPERTY(QString activeConversationId READ activeConversationId NOTIFY sessionChanged)
    // Changes whenever any room's roster does, so views can re-read the rosters they show.
    Q_PROPERTY(int rosterRevision READ rosterRevision NOTIFY rostersChanged)

public:
    explicit VoiceStore(QObject* parent = nullptr);

    // "channel", "conversation", or null without a voice session.
    QString activeScope() const { return m_activeScope; }
    QString activeChannelId() const { return m_activeChannelId; }
    QString activeConversationId() const { return m_activeConversationId; }
    int rosterRevision() const { return m_rosterRevision; }
    const QList<VoiceParticipant>& participants() const { return m_participants; }
    Q_INVOKABLE int channelParticipantCount(const QString& channelId) const {
        return int(m_channelParticipants.value(channelId).size());
    }
    QList<VoiceParticipant> channelParticipants(const QString& channelId) const {
        return m_channelParticipants.value(channelId);
    }
    QList<VoiceParticipant> conversationParticipants(const QString& conversationId) const {
        return m_conversationParticipants.value(conversationId);
    }

    void setActiveChannel(const QString& channelId);
    void setActiveConversation(const QString& conversationId);
    // Replaces each listed channel's roster with its entry of `byChannel`, or empties it.
    void setChannelParticipantsSnapshot(const QStringList& channelIds,
                                        const QHash<QString, QList<VoiceParticipant>>& byChannel);
    void upsertChannelParticipant(const QString& channelId, const VoiceParticipant& participant);
    void removeChannelParticipant(const QString& channelId, const QString& userId);
    void upsertConversationParticipant(const QString& conversationId, const VoiceParticipant& participant);
    void removeConversationParticipant(const QString& conversationId, const QString& userId);
    // Merges the fields given into the user's entry in every list.
    void updateUserProfile(const QString& userId, const std::optional<QString>& displayName,
                           const std::optional<QString>& avatarUrl);
    void addParticipant(const VoiceParticipant& participant);
    void removeParticipant(const QString& userId);
    void resetAll();

    // The server's voice-state answer keyed by channel: [{channelId, participants}].
    static QHash<QString, QList<VoiceParticipant>> participantsByChannel(const QJsonArray& voiceState);

signals:
    void sessionChanged();
    void participantsChanged();
    void channelParticipantsChanged(const QString& channelId);
    void conversationParticipantsChanged(const QString& conversationId);
    void rostersChanged();

private:
    // The per-room map entry of the session's room, or null without a session.
    QList<VoiceParticipant>* activeRoomEntry();
    void emitActiveRoomChanged();

    QString m_activeScope;
    QString m_activeChannelId;
    QString m_activeConversationId;
    QList<VoiceParticipant> m_participants;
    QHash<QString, QList<VoiceParticipant>> m_channelParticipants;
    QHash<QString, QList<VoiceParticipant>> m_conversationParticipants;
    int m_rosterRevision = 0;
};

} // namespace zephrin
