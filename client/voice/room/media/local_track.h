#pragma once

#include "voice/room/media/frame_fanout.h"
#include "voice/room/media/media_types.h"

#include <memory>

typedef struct _GstElement GstElement;
typedef struct _GstPad GstPad;
typedef struct _GstWebRTCRTPTransceiver GstWebRTCRTPTransceiver;

namespace zephrin {

struct LocalTrackSetup {
    MediaKind kind = MediaKind::Audio;
    // A gst-launch description of the source: "pulsesrc", "audiotestsrc freq=440 is-live=true".
    QString source;
    // The SDP msid's stream id; a fresh one when empty.
    QString streamId;
};

// A track we send: its source, encoder and payloader in the peer connection's pipeline, and the
// send-only transceiver that carries it. The source can be switched off (the track keeps
// sending silence, so nothing is renegotiated) and replaced while the track runs.
class LocalTrack {
public:
    // Builds the branch into `pipeline` and links it to a new webrtcbin sink pad.
    static MediaResult<std::unique_ptr<LocalTrack>> build(GstElement* pipeline, GstElement* webrtc,
                                                          const LocalTrackSetup& setup);
    // Leaves the pipeline; its transceiver goes inactive (its section stays in later offers).
    ~LocalTrack();

    MediaKind kind() const { return m_kind; }
    // The SDP msid's ids ("a=ssrc:<ssrc> msid:<stream> <track>"). webrtcbin names the track
    // after its transceiver ("webrtctransceiver0"): signalling must use this id, not its own.
    QString streamId() const { return m_streamId; }
    QString trackId() const { return m_trackId; }
    QString sourceDescription() const { return m_sourceDescription; }
    // The transceiver's mid; empty until an offer or answer has given it one.
    QString mid() const;

    bool isEnabled() const { return m_enabled; }
    // Off sends silence (which Opus DTX shrinks to a trickle); on sends the source again.
    void setEnabled(bool enabled);
    // Stops the current source and runs `description` in its place. An error, with the current
    // source kept, when the new one does not build or gives no audio.
    MediaStatus replaceSource(const QString& description);
    // The source's audio, before switching off, as mono 48 kHz float frames. A tap's sink must not
    // create or destroy taps of the same track.
    std::unique_ptr<AudioLevelTap> tapLevels(AudioFrameSink sink);

private:
    LocalTrack() = default;
    MediaStatus buildAudio(const LocalTrackSetup& setup);

    MediaKind m_kind = MediaKind::Audio;
    QString m_streamId;
    QString m_trackId;
    QString m_sourceDescription;
    bool m_enabled = true;
    GstElement* m_pipeline = nullptr;
    GstElement* m_webrtc = nullptr;
    GstElement* m_bin = nullptr;
    GstElement* m_source = nullptr;
    // The first element after the source: where a replacement links.
    GstElement* m_sourceInput = nullptr;
    GstElement* m_mute = nullptr;
    GstPad* m_webrtcPad = nullptr;
    GstWebRTCRTPTransceiver* m_transceiver = nullptr;
    std::shared_ptr<FrameFanout> m_levels = std::make_shared<FrameFanout>();
};

} // namespace zephrin
