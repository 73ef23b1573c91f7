#pragma once

#include "voice/room/media/data_channel.h"
#include "voice/room/media/local_track.h"
#include "voice/room/media/media_types.h"
#include "voice/room/media/remote_audio.h"
#include "voice/room/media/thread_relay.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <memory>
#include <vector>

class QSocketNotifier;
typedef struct _GstElement GstElement;
typedef struct _GstMessage GstMessage;
typedef struct _GstPad GstPad;

namespace zephrin {

struct PeerConnectionSetup {
    // None by default: no STUN, no TURN.
    QList<IceServer> iceServers;
    // The addresses ICE gathers candidates on; empty means every interface but loopback. A peer
    // on the same machine (tests, a local server) needs "127.0.0.1" here.
    QStringList localAddresses;
    // How long the jitter buffers hold packets (webrtcbin's default is 200 ms).
    int latencyMs = 50;
    // A gst-launch description of the playback sink: "autoaudiosink", "pulsesink".
    QString playbackSink = QStringLiteral("autoaudiosink");
    // When set, the mixed remote audio comes here instead (mono float frames at the clock's pace,
    // on a media thread) and `playbackSink` is not used: for tests, which need no audio server.
    AudioFrameSink playbackFrames;
};

// One WebRTC peer connection on GStreamer's webrtcbin, with its own pipeline: the tracks we send,
// every remote audio stream decoded and mixed into one playback sink, and data channels.
//
// Everything is called on the thread that owns the object; webrtcbin's callbacks come from
// GStreamer threads and are re-emitted here as signals. Awaited operations end with a value,
// never an exception; one still pending when the object goes ends with an error.
class PeerConnection : public QObject {
    Q_OBJECT

public:
    static MediaResult<std::unique_ptr<PeerConnection>> create(const PeerConnectionSetup& setup);
    ~PeerConnection() override;

    // --- negotiation ---
    QCoro::Task<MediaResult<SessionDescription>> createOffer();
    QCoro::Task<MediaResult<SessionDescription>> createAnswer();
    QCoro::Task<MediaStatus> setLocalDescription(SessionDescription description);
    QCoro::Task<MediaStatus> setRemoteDescription(SessionDescription description);
    // An error for a candidate that does not parse or names no media section of the remote
    // description. Before any remote description, a well-formed candidate waits for it. An empty
    // candidate (the end of candidates) is accepted and ignored.
    MediaStatus addIceCandidate(const IceCandidate& candidate);
    QString localSdp() const { return m_localSdp; }
    QString remoteSdp() const { return m_remoteSdp; }

    // Data channels must exist before the first offer to be in it. The channel belongs to this.
    MediaResult<DataChannel*> createDataChannel(const DataChannelOptions& options);

    // --- our tracks ---
    // A send-only transceiver fed by the setup's source; negotiationNeeded follows.
    MediaResult<LocalTrack*> addLocalTrack(const LocalTrackSetup& setup);
    // Stops sending (the transceiver goes inactive, negotiationNeeded follows) and frees the track.
    void removeLocalTrack(LocalTrack* track);
    QList<LocalTrack*> localTracks() const;

    // --- remote audio, by the transceiver's mid ---
    // The tracks the remote side sends now.
    QList<RemoteAudioTrack> remoteAudioTracks() const;
    // 0 silences the track, 1 plays it as received, up to 2 amplifies (in the mixer).
    MediaStatus setRemoteVolume(const QString& mid, double volume);
    // The track's decoded audio before its volume; null when there is no such track. A tap's sink
    // must not create or destroy taps of the same track.
    std::unique_ptr<AudioLevelTap> tapRemoteAudio(const QString& mid, AudioFrameSink sink);

    IceConnectionState iceConnectionState() const { return m_iceState; }
    PeerConnectionState connectionState() const { return m_connectionState; }

    // Stops all media; later operations fail.
    void close();

signals:
    void localIceCandidate(const zephrin::IceCandidate& candidate);
    void iceConnectionStateChanged(zephrin::IceConnectionState state);
    void connectionStateChanged(zephrin::PeerConnectionState state);
    void negotiationNeeded();
    void remoteAudioTrackAdded(const zephrin::RemoteAudioTrack& track);
    void remoteAudioTrackRemoved(const zephrin::RemoteAudioTrack& track);
    // A channel the remote side opened; it belongs to this.
    void remoteDataChannelAdded(zephrin::DataChannel* channel);
    // The pipeline reported an error: media may have stopped.
    void mediaFailed(const QString& message);

private:
    struct Graph;
    struct RemoteEntry {
        RemoteAudioTrack track;
        std::shared_ptr<GstPad> pad; // webrtcbin's src pad, to match its removal
        std::shared_ptr<RemoteAudioBranch> branch;
        // The remote side sends in this section. webrtcbin keeps a section's pad when the
        // sender stops, and reuses it when a later track takes the section over.
        bool active = true;
    };

    PeerConnection() = default;
    MediaStatus build(const PeerConnectionSetup& setup);
    MediaStatus applyCandidate(const IceCandidate& candidate);
    QCoro::Task<MediaResult<SessionDescription>> describe(SdpType type);
    QCoro::Task<MediaStatus> applyDescription(SessionDescription description, bool local);
    void flushPendingCandidates();
    // Gives the transceivers webrtcbin made for a remote offer the codec they receive: webrtcbin
    // 1.22 cannot offer a section again for a transceiver without codec preferences.
    void pinReceiveCodecs();
    // Follows a new remote description: tracks whose section stopped sending, or now carries
    // another msid, are removed; sections that send again are added.
    void refreshRemoteTracks();

    // On this thread, from the relayed webrtcbin callbacks.
    void readStates();
    void announceCandidate(int mlineIndex, const QString& candidate);
    void adoptRemoteAudio(std::shared_ptr<GstPad> pad, const QString& mid,
                          std::shared_ptr<RemoteAudioBranch> branch);
    void dropRemoteAudio(GstPad* pad);
    void adoptRemoteDataChannel(GstWebRTCDataChannel* channel);
    void drainBus();
    void dispatch(GstMessage* message);

    std::shared_ptr<Graph> m_graph;
    // Feeds setup.playbackFrames, when set.
    std::unique_ptr<AudioLevelTap> m_playbackTap;
    QSocketNotifier* m_busNotifier = nullptr;
    std::vector<std::unique_ptr<LocalTrack>> m_localTracks;
    std::vector<RemoteEntry> m_remoteAudio;
    QList<IceCandidate> m_pendingCandidates;
    QString m_localSdp;
    QString m_remoteSdp;
    IceConnectionState m_iceState = IceConnectionState::New;
    PeerConnectionState m_connectionState = PeerConnectionState::New;
    bool m_closed = false;
};

} // namespace zephrin
