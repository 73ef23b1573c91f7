#pragma once

#include "voice/room/reconnect_policy.h"
#include "voice/room/room_roster.h"
#include "voice/room/signal_client.h"
#include "voice/room_client.h"

#include <QHash>
#include <QPointer>
#include <memory>

namespace zephrin {

class LocalTrack;
class PeerConnection;
class NativeMicrophoneTrack;
struct IceCandidate;
struct RemoteAudioTrack;

// How the native rooms of this process reach media.
struct NativeRoomSettings {
    // `ws:` to a loopback room server (development builds only).
    bool allowPlainLoopback = false;
    // The GStreamer source of the microphone; empty: the system's, or the device asked for.
    QString microphoneSource;
    // Where remote audio plays; see PeerConnectionSetup.
    QString playbackSink = QStringLiteral("autoaudiosink");
    AudioFrameSink playbackFrames;
    // The addresses ICE gathers on; empty: every interface but loopback, or loopback alone for a
    // room server on this machine.
    QStringList localAddresses;
};

// A room on the room server: the signalling connection, a subscriber connection that receives
// everyone else (the server offers it) and a publisher connection for our own tracks (we offer
// it, once there is something to send).
class NativeRoomClient : public RoomClient {
    Q_OBJECT

public:
    NativeRoomClient(RoomOptions options, NativeRoomSettings settings, QObject* parent = nullptr);
    ~NativeRoomClient() override;

    // A factory for the voice session.
    static RoomClientFactory factory(NativeRoomSettings settings);

    RoomOptions options() const override { return m_options; }
    QCoro::Task<RoomStatus> connect(QUrl url, QString token) override;
    QCoro::Task<> disconnect() override;

    RoomParticipant localParticipant() const override;
    QList<RoomParticipant> remoteParticipants() const override { return m_roster.remotes(); }
    std::optional<RoomParticipant> remoteParticipant(const QString& identity) const override {
        return m_roster.remote(identity);
    }

    QCoro::Task<RoomResult<LocalAudioTrackPtr>>
    createMicrophoneTrack(MicrophoneConstraints constraints) override;
    QCoro::Task<RoomStatus> publishMicrophone(LocalAudioTrackPtr track,
                                              MicrophonePublishOptions options) override;
    QCoro::Task<RoomStatus> replaceMicrophoneTrack(LocalAudioTrackPtr track) override;
    QCoro::Task<RoomStatus> setMicrophoneEnabled(bool enabled) override;
    QCoro::Task<RoomStatus> unpublishMicrophone() override;

    bool attachRemoteAudio(const QString& identity, TrackSource source) override;
    void detachRemoteAudio(const QString& identity, TrackSource source) override;
    void setRemoteVolume(const QString& identity, TrackSource source, double volume) override;

    std::unique_ptr<AudioLevelTap> tapLocalAudio(const LocalAudioTrackPtr& track,
                                                 AudioFrameSink sink) override;
    std::unique_ptr<AudioLevelTap> tapRemoteAudio(const QString& identity, TrackSource source,
                                                  AudioFrameSink sink) override;

private:
    struct Published {
        QString cid;
        QString trackSid;
        LocalTrack* track = nullptr;
        std::shared_ptr<NativeMicrophoneTrack> handle;
        bool muted = false;
    };

    RoomStatus openTransports(const livekit::JoinResponse& join);
    void onResponse(const livekit::SignalResponse& response);
    QCoro::Task<> answerSubscriber(QString sdp);
    QCoro::Task<RoomStatus> negotiatePublisher();
    void sendCandidate(const IceCandidate& candidate, livekit::SignalTarget target);
    void addRemoteCandidate(const livekit::TrickleRequest& trickle);
    void onRemoteAudio(const RemoteAudioTrack& track, bool added);
    // The subscriber's mid of a remote participant's track of one source, if it carries media.
    QString remoteMid(const QString& identity, TrackSource source) const;
    void applyVolume(const QString& identity, TrackSource source);
    TrackPublication microphonePublication() const;
    void endConnection(RoomDisconnectReason reason);
    void tearDown();
    RoomStatus notConnected() const;

    struct Waits;

    RoomOptions m_options;
    NativeRoomSettings m_settings;
    SignalClient m_signal;
    RoomRoster m_roster;
    std::unique_ptr<PeerConnection> m_subscriber;
    std::unique_ptr<PeerConnection> m_publisher;
    RoomParticipant m_local;
    bool m_connected = false;
    bool m_connecting = false;
    std::optional<Published> m_microphone;
    // trackSid → mid of the subscriber's section that carries it.
    QHash<QString, QString> m_remoteMids;
    // "identity/source" of attached remote audio, and chosen volumes.
    QHash<QString, double> m_attached;
    QHash<QString, double> m_volumes;
    // The latest token the server handed out, for a rejoin.
    QString m_token;
    std::unique_ptr<Waits> m_waits;
    QStringList m_localAddresses;
    QStringList m_missingElements;
};

} // namespace zephrin
