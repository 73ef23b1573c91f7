#pragma once

#include "core/flow_epoch.h"
#include "voice/pending_leave.h"
#include "voice/room_client.h"
#include "voice/speaking_detector.h"
#include "voice/voice_api.h"

#include <QCoroTask>
#include <QObject>
#include <map>
#include <memory>

namespace zephrin {

class I18n;
class SpeakingMonitor;
class VoiceStore;

// The signed-in user as the voice room shows him.
struct VoiceLocalUser {
    QString userId;
    QString displayName;
    QString avatarUrl;
};

// How a join ended.
enum class VoiceJoinOutcome {
    Joined,
    AlreadyInRoom, // the room the session is in: nothing was done
    Failed,        // refused, or the media room would not connect: back to idle
    Superseded,    // a later join or a leave took over before it finished
};

struct VoiceJoinOptions {
    // A forced move shows its own toast instead of the join's.
    bool showFailureToast = true;
};

enum class VoiceSound { Join, Leave };

// What the session asks of features built beside it; an unset entry does nothing.
struct VoiceSessionHooks {
    std::function<void(VoiceSound)> playSound;
    // Screen shares and camera tiles of the current room.
    std::function<void(RoomClient&)> recomputeScreenShares;
    std::function<void(RoomClient&)> recomputeCameraTiles;
    std::function<void()> stopOwnScreenShare;
    // The volume the user chose for someone, applied when his audio is attached.
    std::function<std::optional<double>(const QString& userId, TrackSource source)> participantVolume;
    // Noise suppression and the microphone preferences, reset at the end of every session.
    std::function<void()> tearDownNoiseSuppression;
    std::function<void()> resetMicrophonePreferences;
    // The record that lets a reloaded page rejoin; `serverId` is empty for a conversation.
    std::function<void(const QString& scope, const QString& roomId, const QString& serverId)>
        writeResumeRecord;
    std::function<void()> removeResumeRecord;
    // Runs after every leave.
    std::function<void()> flushPendingLeaves;
};

// The user's presence in one voice room: joining and leaving, the media room's events, who
// speaks, remote audio and the microphone. One room at a time; a join supersedes any join still
// under way, and the superseded one gives its admission back.
class VoiceSession : public QObject {
    Q_OBJECT

public:
    struct Dependencies {
        VoiceRequests& api;
        VoiceStore& store;
        const I18n& i18n;
        RoomClientFactory roomFactory;
        std::function<VoiceLocalUser()> localUser;
        // The server that owns a voice channel (empty when unknown), and whether the user is
        // server-muted in a server.
        std::function<QString(const QString& channelId)> channelServer;
        std::function<bool(const QString& serverId)> isServerMuted;
        PendingLeaveSink queuePendingLeave;
        VoiceSessionHooks hooks = {};
        SpeakingDetector::Clock clock = &std::chrono::steady_clock::now;
    };

    explicit VoiceSession(Dependencies deps, QObject* parent = nullptr);
    ~VoiceSession() override;

    QCoro::Task<VoiceJoinOutcome> joinVoiceChannel(QString channelId, VoiceJoinOptions options = {});
    QCoro::Task<VoiceJoinOutcome> joinConversationVoice(QString conversationId,
                                                        VoiceJoinOptions options = {});
    // Also ends a join under way.
    QCoro::Task<> leaveActiveVoiceSession(bool playSound = true);
    QCoro::Task<> leaveVoiceChannel() { return leaveActiveVoiceSession(); }
    QCoro::Task<> leaveConversationVoice() { return leaveActiveVoiceSession(); }

    // A failed request empties that conversation's roster.
    QCoro::Task<> refreshConversationVoiceParticipants(QString conversationId);
    // The caller shows the failure.
    QCoro::Task<ApiResult> pingConversationVoice(QString conversationId);

    // The server muted or unmuted the user; only the session's own server counts.
    QCoro::Task<> syncServerVoiceMuteState(QString serverId, bool muted);

    // The media room of the session, or null.
    RoomClient* currentRoom() const { return m_room.get(); }

signals:
    // Translated; `kind` is "info" or "error".
    void toastRequested(const QString& kind, const QString& message);

private:
    using RoomPtr = std::shared_ptr<RoomClient>;

    QCoro::Task<VoiceJoinOutcome> joinVoiceRoom(QString scope, QString roomId, QString failureKey,
                                                VoiceJoinOptions options);
    QCoro::Task<> leaveRoom(bool playSound);
    // Ends every join under way.
    void abandonJoins();
    // The media side of an ending session: remote audio, the microphone, the room, the pipeline.
    QCoro::Task<> closeRoom(RoomPtr room);
    // Undoes a join that got as far as `room` (which may be null) and gives the admission back.
    QCoro::Task<> failJoin(QString scope, QString roomId, RoomPtr room, QString failureKey,
                           VoiceJoinOptions options);
    // Steps of a join after the media room connected.
    void enterRoom(const RoomPtr& room);
    QCoro::Task<bool> publishMicrophoneAtJoin(RoomPtr room, FlowEpoch::Ticket ticket);
    void addRemoteParticipant(RoomClient& room, const RoomParticipant& participant);

    void subscribe(RoomClient& room);
    bool isCurrent(const RoomClient* room) const { return room && room == m_room.get(); }
    void refreshParticipant(RoomClient& room, const QString& identity);
    void onRoomDisconnected(RoomClient* room);

    void attachRemoteAudio(RoomClient& room, const QString& identity, TrackSource source);
    void detachRemoteAudio(RoomClient& room, const QString& identity, TrackSource source);
    void detachAllRemoteAudio(RoomClient* room);

    void startLocalSpeakingMonitor(RoomClient& room);
    void startRemoteSpeakingMonitor(RoomClient& room, const QString& identity);
    void stopLocalSpeakingMonitor();
    void stopRemoteSpeakingMonitor(const QString& identity);
    std::unique_ptr<SpeakingMonitor> makeSpeakingMonitor(const QString& identity);
    void syncSpeakingMonitorMutes();

    QCoro::Task<> syncMicrophone(RoomPtr room);
    // Unpublishes (when a room is given) and stops the microphone.
    QCoro::Task<> releaseMicrophone(RoomPtr room);
    // Stops the microphone without unpublishing: the room is gone.
    void forgetMicrophone();
    void muteLocalListenOnly(const QString& toastKey);

    QCoro::Task<> sendLeave(QString scope, QString roomId);
    // For a join that lost its turn after the service admitted it.
    QCoro::Task<> giveBackIfAbandoned(QString scope, QString roomId);
    void toast(const QString& kind, const QString& key);
    template <typename Hook, typename... Args> void run(const Hook& hook, Args&&... args) {
        if (hook)
            hook(std::forward<Args>(args)...);
    }

    Dependencies m_deps;
    RoomPtr m_room;
    // The latest join; ended by every newer join and by a leave from outside.
    FlowEpoch m_joinEpoch;
    // What the latest join is after, so a superseded join does not give back the same room.
    QString m_joinScope;
    QString m_joinRoomId;
    LocalAudioTrackPtr m_microphone;
    bool m_microphonePublished = false;
    // "identity" to the sources attached for him.
    QHash<QString, QList<TrackSource>> m_attachedAudio;
    std::unique_ptr<SpeakingMonitor> m_localSpeakingMonitor;
    QString m_localIdentity;
    std::map<QString, std::unique_ptr<SpeakingMonitor>> m_remoteSpeakingMonitors;
};

} // namespace zephrin
