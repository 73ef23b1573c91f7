#pragma once

#include "voice/room_records.h"

#include <QCoroTask>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <span>

namespace zephrin {

// A captured local audio track: the raw microphone, or audio the application produces.
class LocalAudioTrack {
public:
    virtual ~LocalAudioTrack() = default;

    // Ends capture; a stopped track cannot be published again.
    virtual void stop() = 0;
    virtual bool isStopped() const = 0;
};
using LocalAudioTrackPtr = std::shared_ptr<LocalAudioTrack>;

// Mono float frames of `kLevelFrameSamples` samples, called on a media thread.
using AudioFrameSink = std::function<void(std::span<const float> samples)>;
inline constexpr int kLevelFrameSamples = 512;

// A running feed of one track's audio frames. Destroying it stops the feed: once the destructor
// has returned, its sink is not running and is never called again.
class AudioLevelTap {
public:
    virtual ~AudioLevelTap() = default;
};

// One media room: created for one join and never reused, so that events of a room being left
// can be told apart from those of the room that replaced it.
//
// Everything happens on the thread that owns the client, except the level taps' sinks. Awaited
// operations end with a value, never an exception; disconnect() ends a pending connect with
// RoomError::Kind::Aborted. Keep the client alive until its awaited calls have returned.
//
// connect() and disconnect() hide QObject's statics of the same names: subclasses write
// QObject::connect for signal connections.
class RoomClient : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual RoomOptions options() const = 0;

    virtual QCoro::Task<RoomStatus> connect(QUrl url, QString token) = 0;
    // Leaves the room; `disconnected(Requested)` follows.
    virtual QCoro::Task<> disconnect() = 0;

    // Empty identity until connected.
    virtual RoomParticipant localParticipant() const = 0;
    // The remote participants in the room's order.
    virtual QList<RoomParticipant> remoteParticipants() const = 0;
    virtual std::optional<RoomParticipant> remoteParticipant(const QString& identity) const = 0;

    // The microphone: capture a track, publish it, swap the media inside the published track
    // (raw and denoised), switch it on or off, unpublish it (which stops it).
    virtual QCoro::Task<RoomResult<LocalAudioTrackPtr>>
    createMicrophoneTrack(MicrophoneConstraints constraints) = 0;
    virtual QCoro::Task<RoomStatus> publishMicrophone(LocalAudioTrackPtr track,
                                                      MicrophonePublishOptions options) = 0;
    virtual QCoro::Task<RoomStatus> replaceMicrophoneTrack(LocalAudioTrackPtr track) = 0;
    virtual QCoro::Task<RoomStatus> setMicrophoneEnabled(bool enabled) = 0;
    virtual QCoro::Task<RoomStatus> unpublishMicrophone() = 0;

    // Plays a remote participant's audio of one source (microphone or screen-share audio);
    // false when it has no such track.
    virtual bool attachRemoteAudio(const QString& identity, TrackSource source) = 0;
    virtual void detachRemoteAudio(const QString& identity, TrackSource source) = 0;
    // 1 is as received; above 1 amplifies when the room mixes its audio.
    virtual void setRemoteVolume(const QString& identity, TrackSource source, double volume) = 0;

    // Audio frames for speaking detection: of a local track (the raw microphone, before noise
    // suppression), or of a remote participant's source. Null when there is no such track.
    virtual std::unique_ptr<AudioLevelTap> tapLocalAudio(const LocalAudioTrackPtr& track,
                                                         AudioFrameSink sink) = 0;
    virtual std::unique_ptr<AudioLevelTap> tapRemoteAudio(const QString& identity, TrackSource source,
                                                          AudioFrameSink sink) = 0;

signals:
    // Joined after we connected; those present at connect time are in remoteParticipants().
    void participantConnected(const zephrin::RoomParticipant& participant);
    void participantDisconnected(const zephrin::RoomParticipant& participant);
    void activeSpeakersChanged(const QStringList& identities);
    // Participant events, for the local participant and every remote one.
    void participantSpeakingChanged(const QString& identity, bool speaking);
    void trackMuted(const QString& identity, const zephrin::TrackPublication& publication);
    void trackUnmuted(const QString& identity, const zephrin::TrackPublication& publication);
    void connectionQualityChanged(const QString& identity, zephrin::ConnectionQuality quality);
    // Our own publications.
    void localTrackPublished(const zephrin::TrackPublication& publication);
    void localTrackUnpublished(const zephrin::TrackPublication& publication);
    // Remote participants' publications, and our subscriptions to them.
    void trackPublished(const QString& identity, const zephrin::TrackPublication& publication);
    void trackUnpublished(const QString& identity, const zephrin::TrackPublication& publication);
    void trackSubscribed(const QString& identity, const zephrin::TrackPublication& publication);
    void trackUnsubscribed(const QString& identity, const zephrin::TrackPublication& publication);
    void disconnected(zephrin::RoomDisconnectReason reason);
};

// Makes a new room for each join.
using RoomClientFactory = std::function<std::unique_ptr<RoomClient>(const RoomOptions& options)>;

} // namespace zephrin
