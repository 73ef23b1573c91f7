#pragma once

#include "core/result.h"

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

namespace zephrin {

// Why a media operation did not happen; `message` is for logs.
struct MediaError {
    QString message;
};

template <typename T> using MediaResult = Result<T, MediaError>;
// An operation without a value: default-constructed means done.
using MediaStatus = MediaResult<std::monostate>;

enum class SdpType { Offer, Answer, ProvisionalAnswer };
// "offer", "answer", "pranswer": the names signalling carries.
QString sdpTypeName(SdpType type);
// Empty for an unknown name.
std::optional<SdpType> sdpTypeFromName(const QString& name);

struct SessionDescription {
    SdpType type = SdpType::Offer;
    QString sdp;

    bool operator==(const SessionDescription&) const = default;
};

// One trickled ICE candidate. `candidate` is the attribute value ("candidate:1 1 UDP ..."); the
// media section is named by its index, or by its mid when the index is unknown (-1).
struct IceCandidate {
    QString candidate;
    int sdpMLineIndex = -1;
    QString sdpMid;

    bool operator==(const IceCandidate&) const = default;
};

// An ICE server as signalling hands it over: its URLs ("stun:host:port",
// "turn:host:port?transport=udp", "turns:host:443") and the TURN credentials.
struct IceServer {
    QStringList urls;
    QString username;
    QString credential;

    bool operator==(const IceServer&) const = default;
};

enum class MediaKind { Audio, Video };

// In webrtcbin's order (GstWebRTCICEConnectionState, GstWebRTCPeerConnectionState).
enum class IceConnectionState { New, Checking, Connected, Completed, Failed, Disconnected, Closed };
enum class PeerConnectionState { New, Connecting, Connected, Disconnected, Failed, Closed };
QString iceConnectionStateName(IceConnectionState state);
QString peerConnectionStateName(PeerConnectionState state);

// An audio stream the remote side sends: its transceiver's mid (the key for volume and taps) and
// the ids of its SDP msid (empty when the remote side sent none).
struct RemoteAudioTrack {
    QString mid;
    QString trackId;
    QString streamId;

    bool operator==(const RemoteAudioTrack&) const = default;
};

} // namespace zephrin

Q_DECLARE_METATYPE(zephrin::IceCandidate)
Q_DECLARE_METATYPE(zephrin::MediaKind)
Q_DECLARE_METATYPE(zephrin::IceConnectionState)
Q_DECLARE_METATYPE(zephrin::PeerConnectionState)
Q_DECLARE_METATYPE(zephrin::RemoteAudioTrack)
