#pragma once

#include "core/result.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <variant>

namespace zephrin {

// What a published track carries. The voice session uses the microphone; screen shares and
// cameras ride on the other sources.
enum class TrackSource { Unknown, Microphone, Camera, ScreenShare, ScreenShareAudio };
enum class TrackKind { Audio, Video };
enum class ConnectionQuality { Unknown, Excellent, Good, Poor, Lost };
// Requested: our own disconnect(); the others are the room ending by itself.
enum class RoomDisconnectReason { Requested, ConnectionLost, ClosedByServer };

// "microphone", "screen_share_audio", ... for logs and test records.
QString trackSourceName(TrackSource source);
// The store's names: "excellent", "good", "poor", "lost", else "unknown".
QString connectionQualityName(ConnectionQuality quality);

// One track a participant publishes. The media itself stays inside the room client and is
// addressed by participant identity and source.
struct TrackPublication {
    QString trackSid;
    TrackKind kind = TrackKind::Audio;
    TrackSource source = TrackSource::Unknown;
    // Subscribed and carrying media (for the local participant: published).
    bool hasTrack = false;
    bool isMuted = false;

    bool isMicrophoneAudio() const { return kind == TrackKind::Audio && source == TrackSource::Microphone; }
    bool operator==(const TrackPublication&) const = default;
};

// The room's view of one participant, local or remote, at one moment.
struct RoomParticipant {
    QString identity; // the user id
    QString name;     // may be empty
    bool isSpeaking = false;
    bool isMicrophoneEnabled = false;
    ConnectionQuality connectionQuality = ConnectionQuality::Unknown;
    QList<TrackPublication> publications;

    // Its audio publications of one source that carry a track.
    QList<TrackPublication> audioTracks(TrackSource source) const;
    bool operator==(const RoomParticipant&) const = default;
};

// Fixed when the room is created; everything else stays at the client's defaults.
struct RoomOptions {
    // Pause simulcast layers nobody watches.
    bool dynacast = false;
    // Remote audio goes through one mixer, so a per-source volume above 1 amplifies.
    bool audioMixing = false;

    bool operator==(const RoomOptions&) const = default;
};

struct RoomError {
    enum class Kind {
        Failed,
        NotConnected,
        // The operation was ended by disconnect() before it finished.
        Aborted,
        // The platform or the user refused (device permission, a closed picker).
        NotAllowed,
    };
    Kind kind = Kind::Failed;
    QString message; // for logs; never carries the access token
};

template <typename T> using RoomResult = Result<T, RoomError>;
// An operation without a value: default-constructed means done.
using RoomStatus = RoomResult<std::monostate>;

// Capture settings of the microphone. The platform's own noise suppression and voice isolation
// are always off: noise suppression is ours.
struct MicrophoneConstraints {
    QString deviceId; // empty: the system default
    bool echoCancellation = true;
    bool autoGainControl = false;
    int sampleRate = 48000;
    int channelCount = 1;

    bool operator==(const MicrophoneConstraints&) const = default;
};

struct MicrophonePublishOptions {
    bool dtx = true;
    QString name = QStringLiteral("microphone");
    bool stopMicTrackOnMute = true;

    bool operator==(const MicrophonePublishOptions&) const = default;
};

} // namespace zephrin

Q_DECLARE_METATYPE(zephrin::TrackSource)
Q_DECLARE_METATYPE(zephrin::ConnectionQuality)
Q_DECLARE_METATYPE(zephrin::RoomDisconnectReason)
Q_DECLARE_METATYPE(zephrin::TrackPublication)
Q_DECLARE_METATYPE(zephrin::RoomParticipant)
