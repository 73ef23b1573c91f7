#pragma once

#include "voice/room_records.h"
#include "voice/voice_media_records.h"
#include "voice/voice_participant.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <optional>

namespace zephrin {

inline constexpr QLatin1StringView kChannelScope("channel");
inline constexpr QLatin1StringView kConversationScope("conversation");

// What the service lets the user do in the room he joins.
struct VoicePublishCapabilities {
    bool canPublishMicrophone = false;
    bool canShareScreen = false;

    bool operator==(const VoicePublishCapabilities&) const = default;
};

// Who is in which voice room, and the user's own voice session. Every action writes whole
// values and signals only what changed.
class VoiceStore : public QObject {
    Q_OBJECT
    // "channel", "conversation", or null without a voice session.
    Q_PROPERTY(QString activeScope READ activeScope NOTIFY sessionChanged)
    Q_PROPERTY(QString activeChannelId READ activeChannelId NOTIFY sessionChanged)
    Q_PROPERTY(QString activeConversationId READ activeConversationId NOTIFY sessionChanged)
    // Changes whenever any room's roster does, so views can re-read the rosters they show.
    Q_PROPERTY(int rosterRevision READ rosterRevision NOTIFY rostersChanged)
    Q_PROPERTY(bool isMuted READ isMuted NOTIFY mutedChanged)
    Q_PROPERTY(bool canPublishMicrophone READ canPublishMicrophone NOTIFY publishCapabilitiesChanged)
    Q_PROPERTY(bool canShareScreen READ canShareScreen NOTIFY publishCapabilitiesChanged)
    Q_PROPERTY(bool manualMutePreference READ manualMutePreference NOTIFY manualMutePreferenceChanged)
    Q_PROPERTY(bool pushToTalkPressed READ pushToTalkPressed NOTIFY pushToTalkPressedChanged)
    Q_PROPERTY(bool isDeafened READ isDeafened NOTIFY deafenedChanged)
    Q_PROPERTY(bool connecting READ connecting NOTIFY connectingChanged)
    // "excellent", "good", "poor", "lost" or "unknown".
    Q_PROPERTY(QString connectionQuality READ connectionQuality NOTIFY connectionQualityChanged)
    Q_PROPERTY(QString activeScreenShareUserId READ activeScreenShareUserId NOTIFY activeScreenShareChanged)
    Q_PROPERTY(bool screenShareStarting READ screenShareStarting NOTIFY screenShareStartingChanged)
    Q_PROPERTY(zephrin::ScreenSharePreferences screenSharePreferences READ screenSharePreferences NOTIFY
                   screenSharePreferencesChanged)
    Q_PROPERTY(bool localCameraEnabled READ localCameraEnabled NOTIFY localCameraEnabledChanged)
    Q_PROPERTY(bool cameraStarting READ cameraStarting NOTIFY cameraStartingChanged)

public:
    using RosterMap = QHash<QString, QList<VoiceParticipant>>;

    explicit VoiceStore(QObject* parent = nullptr);

    QString activeScope() const { return m_activeScope; }
    QString activeChannelId() const { return m_activeChannelId; }
    QString activeConversationId() const { return m_activeConversationId; }
    // The active id of the active scope; null without a session.
    QString activeRoomId() const;
    // The session's live list, the user included, in the order people came.
    const QList<VoiceParticipant>& participants() const { return m_participants; }
    const VoiceParticipant* participant(const QString& userId) const;
    const RosterMap& channelParticipantsByChannel() const { return m_channelParticipants; }
    const RosterMap& conversationParticipantsByConversation() const { return m_conversationParticipants; }
    QList<VoiceParticipant> channelParticipants(const QString& channelId) const {
        return m_channelParticipants.value(channelId);
    }
    QList<VoiceParticipant> conversationParticipants(const QString& conversationId) const {
        return m_conversationParticipants.value(conversationId);
    }
    Q_INVOKABLE int channelParticipantCount(const QString& channelId) const {
        return int(m_channelParticipants.value(channelId).size());
    }
    int rosterRevision() const { return m_rosterRevision; }
    // The avatar any list already knows for the user (the room itself knows none), or null.
    QString knownAvatarUrl(const QString& userId) const;

    bool isMuted() const { return m_isMuted; }
    bool canPublishMicrophone() const { return m_capabilities.canPublishMicrophone; }
    bool canShareScreen() const { return m_capabilities.canShareScreen; }
    bool manualMutePreference() const { return m_manualMutePreference; }
    bool pushToTalkPressed() const { return m_pushToTalkPressed; }
    bool isDeafened() const { return m_isDeafened; }
    bool connecting() const { return m_connecting; }
    QString connectionQuality() const { return m_connectionQuality; }

    const QList<VoiceScreenShare>& screenShares() const { return m_screenShares; }
    QString activeScreenShareUserId() const { return m_activeScreenShareUserId; }
    bool screenShareStarting() const { return m_screenShareStarting; }
    ScreenSharePreferences screenSharePreferences() const { return m_screenSharePreferences; }
    const QList<VoiceCameraTile>& cameraTracks() const { return m_cameraTracks; }
    bool localCameraEnabled() const { return m_localCameraEnabled; }
    bool cameraStarting() const { return m_cameraStarting; }

    // The session's room. A null id ends the scope too.
    void setActiveChannel(const QString& channelId);
    void setActiveConversation(const QString& conversationId);

    // The live list; it also becomes the active room's roster.
    void setParticipants(const QList<VoiceParticipant>& participants);
    // Appends (moving an existing entry of the user last), here and in the active room's roster.
    void addParticipant(const VoiceParticipant& participant);
    // Also ends the user's screen share entry and stops watching it.
    void removeParticipant(const QString& userId);
    // Merges into the user's entry here and in the active room's roster; a room without a roster
    // yet gets the patched live list.
    void updateParticipant(const QString& userId, const VoiceParticipantPatch& patch);
    // Merges into the user's entries in every list and his screen share's name. An empty
    // display name keeps the old one.
    void updateUserProfile(const QString& userId, const std::optional<QString>& displayName,
                           const std::optional<QString>& avatarUrl);

    // Replaces each listed room's roster with its entry of the map, or empties it.
    void setChannelParticipantsSnapshot(const QStringList& channelIds, const RosterMap& byChannel);
    void setConversationParticipantsSnapshot(const QStringList& conversationIds,
                                             const RosterMap& byConversation);
    // Replace-or-append, or remove, in one room's roster.
    void upsertChannelParticipant(const QString& channelId, const VoiceParticipant& participant);
    void removeChannelParticipant(const QString& channelId, const QString& userId);
    void upsertConversationParticipant(const QString& conversationId, const VoiceParticipant& participant);
    void removeConversationParticipant(const QString& conversationId, const QString& userId);

    void setMuted(bool muted);
    void setSessionPublishCapabilities(const VoicePublishCapabilities& capabilities);
    void setManualMutePreference(bool muted);
    void setPushToTalkPressed(bool pressed);
    void setDeafened(bool deafened);
    void setConnecting(bool connecting);
    void setConnectionQuality(ConnectionQuality quality);

    // Keeps the watched share only while its user still has an entry.
    void setScreenShares(const QList<VoiceScreenShare>& shares);
    void setActiveScreenShare(const QString& userId);
    void setScreenShareStarting(bool starting);
    // False, changing nothing, for a resolution or frame rate that does not exist.
    bool setScreenSharePreferences(const ScreenSharePreferences& preferences);
    // Without a local tile the own camera counts as off.
    void setCameraTracks(const QList<VoiceCameraTile>& tiles);
    void setLocalCameraEnabled(bool enabled);
    void setCameraStarting(bool starting);

    // The end of a voice session: everything back to its default except the rooms' rosters,
    // which the sidebar keeps showing.
    void resetConnection();
    // Sign-out: everything back to its default.
    void resetAll();

signals:
    void sessionChanged();
    void participantsChanged();
    void channelParticipantsChanged(const QString& channelId);
    void conversationParticipantsChanged(const QString& conversationId);
    void rostersChanged();
    void mutedChanged();
    void publishCapabilitiesChanged();
    void manualMutePreferenceChanged();
    void pushToTalkPressedChanged();
    void deafenedChanged();
    void connectingChanged();
    void connectionQualityChanged();
    void screenSharesChanged();
    void activeScreenShareChanged();
    void screenShareStartingChanged();
    void screenSharePreferencesChanged();
    void cameraTracksChanged();
    void localCameraEnabledChanged();
    void cameraStartingChanged();

private:
    using Notify = void (VoiceStore::*)();
    template <typename T> void assign(T& field, const T& value, Notify changed) {
        if (field == value)
            return;
        field = value;
        emit(this->*changed)();
    }
    void setSession(const QString& scope, const QString& channelId, const QString& conversationId);
    void setLiveList(QList<VoiceParticipant> list);
    // Writes one room's roster and announces it when it changed.
    void setRoster(const QString& scope, const QString& roomId, QList<VoiceParticipant> list);
    void upsertInRoster(const QString& scope, const QString& roomId, const VoiceParticipant& participant);
    void removeFromRoster(const QString& scope, const QString& roomId, const QString& userId);
    RosterMap& rosters(const QString& scope);
    void clearRosters(const QString& scope);

    QString m_activeScope;
    QString m_activeChannelId;
    QString m_activeConversationId;
    QList<VoiceParticipant> m_participants;
    RosterMap m_channelParticipants;
    RosterMap m_conversationParticipants;
    int m_rosterRevision = 0;
    bool m_isMuted = false;
    VoicePublishCapabilities m_capabilities;
    bool m_manualMutePreference = false;
    bool m_pushToTalkPressed = false;
    bool m_isDeafened = false;
    bool m_connecting = false;
    QString m_connectionQuality = connectionQualityName(ConnectionQuality::Unknown);
    QList<VoiceScreenShare> m_screenShares;
    QString m_activeScreenShareUserId;
    bool m_screenShareStarting = false;
    ScreenSharePreferences m_screenSharePreferences;
    QList<VoiceCameraTile> m_cameraTracks;
    bool m_localCameraEnabled = false;
    bool m_cameraStarting = false;
};

} // namespace zephrin
