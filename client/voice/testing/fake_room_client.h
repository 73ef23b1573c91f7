#pragma once

#include "voice/room_client.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <chrono>

namespace zephrin::testing {

// How a fake room behaves. Set it on the factory before the room is made: a join makes its room
// and connects it in one go.
struct FakeRoomScript {
    enum class Outcome { Succeed, Fail };
    enum class Timing {
        Immediately,  // the connect returns without waiting
        AfterDelay,   // after `connectDelay`, on the event loop
        WhenReleased, // only when the test calls releaseConnect()
    };

    Outcome connectOutcome = Outcome::Succeed;
    Timing connectTiming = Timing::Immediately;
    std::chrono::milliseconds connectDelay{0};
    // Who we are once connected, and who is in the room at that moment.
    RoomParticipant localParticipant{.identity = QStringLiteral("me"), .name = QStringLiteral("Me")};
    QList<RoomParticipant> remoteParticipants;
    bool failMicrophoneTrack = false;   // capture is refused
    bool failMicrophonePublish = false; // publishing fails
    bool failMicrophoneEnable = false;  // switching the microphone on or off fails
};

class FakeLocalAudioTrack : public LocalAudioTrack {
public:
    void stop() override { m_stopped = true; }
    bool isStopped() const override { return m_stopped; }

private:
    bool m_stopped = false;
};

// A room client for logic tests: scripted by FakeRoomScript and the methods below, it records
// every call in calls() ("connect <url>", "setMicrophoneEnabled false", ...; never the token) and
// fires the room's events when the test makes something happen. The signals may also be
// emitted directly.
class FakeRoomClient : public RoomClient {
    Q_OBJECT

public:
    FakeRoomClient(RoomOptions options, FakeRoomScript script, QObject* parent = nullptr);
    ~FakeRoomClient() override;

    // --- RoomClient ---
    RoomOptions options() const override { return m_options; }
    QCoro::Task<RoomStatus> connect(QUrl url, QString token) override;
    QCoro::Task<> disconnect() override;
    RoomParticipant localParticipant() const override { return m_local; }
    QList<RoomParticipant> remoteParticipants() const override { return m_remotes; }
    std::optional<RoomParticipant> remoteParticipant(const QString& identity) const override;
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

    // --- what happened ---
    const QStringList& calls() const { return m_calls; }
    QUrl connectUrl() const { return m_connectUrl; }
    QString connectToken() const { return m_connectToken; }
    bool isConnectPending() const { return m_connectPending; }
    bool isConnected() const { return m_connected; }
    // The capture settings and publish options last asked for.
    MicrophoneConstraints microphoneConstraints() const { return m_microphoneConstraints; }
    MicrophonePublishOptions microphonePublishOptions() const { return m_microphonePublishOptions; }
    // Every track createMicrophoneTrack() handed out, oldest first.
    const QList<std::shared_ptr<FakeLocalAudioTrack>>& microphoneTracks() const { return m_microphoneTracks; }
    LocalAudioTrackPtr publishedMicrophone() const { return m_publishedMicrophone; }
    bool isAudioAttached(const QString& identity, TrackSource source) const;
    double volume(const QString& identity, TrackSource source) const; // 1 unless set
    int levelTapCount() const;

    // --- making things happen ---
    // Lets a connect held by Timing::WhenReleased return, as scripted or as given; false when
    // none is waiting.
    bool releaseConnect();
    bool releaseConnect(FakeRoomScript::Outcome outcome);
    // Someone joins: announced once connected, else present when the connect returns.
    void joinRemote(const RoomParticipant& participant);
    void leaveRemote(const QString& identity);
    // The participant event; the local identity works too.
    void setSpeaking(const QString& identity, bool speaking);
    void setActiveSpeakers(const QStringList& identities);
    // A remote microphone muted or unmuted: the publication changes and the event fires.
    void setRemoteMicrophoneEnabled(const QString& identity, bool enabled);
    void setConnectionQuality(const QString& identity, ConnectionQuality quality);
    // A remote publication appears (and, carrying a track, is subscribed) or goes.
    void publishRemoteTrack(const QString& identity, const TrackPublication& publication);
    void unpublishRemoteTrack(const QString& identity, TrackSource source);
    // The room ends by itself.
    void dropConnection(RoomDisconnectReason reason = RoomDisconnectReason::ConnectionLost);
    // Audio frames into the taps of a local track or of a remote participant's source.
    void feedLocalAudio(const LocalAudioTrackPtr& track, std::span<const float> samples);
    void feedRemoteAudio(const QString& identity, TrackSource source, std::span<const float> samples);

signals:
    // A pending connect has its outcome.
    void connectSettled();

private:
    struct TapRegistry;
    class Tap;

    void record(const QString& call);
    bool settleConnect(RoomStatus result);
    // The participant with the identity, local or remote; null when there is none.
    RoomParticipant* participant(const QString& identity);
    // The local microphone publication, if published.
    TrackPublication* localMicrophone();
    RoomStatus notConnected() const;

    const RoomOptions m_options;
    const FakeRoomScript m_script;
    QStringList m_calls;
    QUrl m_connectUrl;
    QString m_connectToken;
    bool m_connectPending = false;
    bool m_connected = false;
    std::optional<RoomStatus> m_connectResult;
    RoomParticipant m_local;
    QList<RoomParticipant> m_remotes;
    MicrophoneConstraints m_microphoneConstraints;
    MicrophonePublishOptions m_microphonePublishOptions;
    QList<std::shared_ptr<FakeLocalAudioTrack>> m_microphoneTracks;
    LocalAudioTrackPtr m_publishedMicrophone;
    QHash<QString, double> m_volumes; // "identity/source"
    QSet<QString> m_attachedAudio;    // "identity/source"
    std::shared_ptr<TapRegistry> m_taps;
};

// Makes fake rooms for the code under test and keeps track of them.
class FakeRoomFactory : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The script of every room made from now on, unless scriptNextRoom() says otherwise.
    void setScript(const FakeRoomScript& script) { m_script = script; }
    // The script of the next room only; each call scripts one more room.
    void scriptNextRoom(const FakeRoomScript& script) { m_nextScripts.append(script); }

    // What the code under test is given.
    RoomClientFactory factory();

    // Every room made, oldest first; an entry turns null once its owner destroys it.
    int roomCount() const { return int(m_rooms.size()); }
    FakeRoomClient* room(int index) const { return m_rooms.value(index); }
    FakeRoomClient* lastRoom() const { return m_rooms.isEmpty() ? nullptr : m_rooms.last().data(); }

signals:
    void roomCreated(zephrin::testing::FakeRoomClient* room);

private:
    std::unique_ptr<RoomClient> create(const RoomOptions& options);

    FakeRoomScript m_script;
    QList<FakeRoomScript> m_nextScripts;
    QList<QPointer<FakeRoomClient>> m_rooms;
};

} // namespace zephrin::testing
