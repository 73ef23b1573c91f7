#include "voice/room/media/local_track.h"

#include "core/logging.h"
#include "voice/room/media/gst_helpers.h"

#include <QRandomGenerator>
#include <QUuid>
#include <gst/rtp/gstrtphdrext.h>
#include <gst/webrtc/webrtc.h>

namespace zephrin {

using namespace Qt::StringLiterals;

namespace {

constexpr int kOpusPayloadType = 111;
constexpr int kAudioLevelExtensionId = 1;
constexpr const char* kAudioLevelUri = "urn:ietf:params:rtp-hdrext:ssrc-audio-level";

QString freshId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// What the transceiver offers: Opus as browsers and SFUs expect it (payload 111, "opus/48000/2",
// in-band FEC), with the audio level of each packet in a header extension. The extension is
// written in the form the payloader negotiates (direction, URI, "vad=on"); a plain URI would not
// intersect with the payloader's caps. The SSRC is fixed here because webrtcbin writes the
// "a=ssrc:... msid:" lines only for an SSRC it knows when it makes the offer.
GstCaps* opusPreferences(guint ssrc) {
    return gst_caps_from_string(
        QStringLiteral("application/x-rtp,media=audio,encoding-name=OPUS,clock-rate=48000,"
                       "encoding-params=(string)2,payload=(int)%1,useinbandfec=(string)1,"
                       "ssrc=(uint)%2,extmap-%3=(string)<\"\", \"%4\", \"vad=on\">")
            .arg(kOpusPayloadType)
            .arg(ssrc)
            .arg(kAudioLevelExtensionId)
            .arg(QLatin1StringView(kAudioLevelUri))
            .toUtf8()
            .constData());
}

void configureOpus(GstElement* encoder, GstElement* payloader, guint ssrc) {
    g_object_set(encoder, "bitrate", 32000, "inband-fec", TRUE, "dtx", TRUE, nullptr);
    // FEC only works when the encoder expects some loss; 10 % is a common voice setting.
    g_object_set(encoder, "packet-loss-percentage", 10, nullptr);
    gst_util_set_object_arg(G_OBJECT(encoder), "frame-size", "20");
    gst_util_set_object_arg(G_OBJECT(encoder), "audio-type", "voice");
    // With DTX the encoder makes near-empty frames in silence; the payloader then sends nothing.
    g_object_set(payloader, "pt", kOpusPayloadType, "ssrc", ssrc, "dtx", TRUE, nullptr);
    GstRTPHeaderExtension* level = gst_rtp_header_extension_create_from_uri(kAudioLevelUri);
    if (level) {
        gst_rtp_header_extension_set_id(level, kAudioLevelExtensionId);
        g_signal_emit_by_name(payloader, "add-extension", level);
        gst_object_unref(level);
    } else {
        qCWarning(lcVoice) << "media: no RTP header extension for" << kAudioLevelUri;
    }
}

} // namespace

MediaResult<std::unique_ptr<LocalTrack>> LocalTrack::build(GstElement* pipeline, GstElement* webrtc,
                                                           const LocalTrackSetup& setup) {
    if (setup.kind != MediaKind::Audio) {
        return MediaError{u"only audio tracks can be sent so far"_s};
    }
    std::unique_ptr<LocalTrack> track(new LocalTrack);
    track->m_kind = setup.kind;
    track->m_streamId = setup.streamId.isEmpty() ? freshId() : setup.streamId;
    track->m_sourceDescription = setup.source;
    track->m_pipeline = GST_ELEMENT(gst_object_ref(pipeline));
    track->m_webrtc = GST_ELEMENT(gst_object_ref(webrtc));
    if (MediaStatus built = track->buildAudio(setup); !built) {
        return built.error();
    }
    return track;
}

MediaStatus LocalTrack::buildAudio(const LocalTrackSetup& setup) {
    MediaResult<GstElement*> source = parseSourceBin(setup.source, MediaKind::Audio);
    if (!source) {
        return source.error();
    }
    m_bin = GST_ELEMENT(gst_object_ref_sink(gst_bin_new(nullptr)));
    BinBuilder builder{m_bin, {}};
    m_source = source.value();
    gst_bin_add(GST_BIN(m_bin), m_source);
    m_sourceInput = builder.make("audioconvert");
    GstElement* resample = builder.make("audioresample");
    GstElement* voiceFormat = builder.make("capsfilter");
    GstElement* split = builder.make("tee");
    GstElement* sendQueue = builder.make("queue");
    m_mute = builder.make("volume");
    GstElement* level = builder.make("level");
    GstElement* encoder = builder.make("opusenc");
    GstElement* payloader = builder.make("rtpopuspay");
    GstElement* levels = makeFrameFanoutBin(m_levels, false);
    if (MediaStatus made = builder.status(); !made) {
        return made;
    }
    if (!levels) {
        return MediaError{u"the level tap's elements are missing"_s};
    }
    gst_bin_add(GST_BIN(m_bin), levels);

    GstCaps* voice = gst_caps_from_string("audio/x-raw,rate=48000,channels=1");
    g_object_set(voiceFormat, "caps", voice, nullptr);
    gst_caps_unref(voice);
    // The level meta feeds the audio level header extension.
    g_object_set(level, "audio-level-meta", TRUE, "post-messages", FALSE, nullptr);
    const guint ssrc = QRandomGenerator::global()->generate();
    configureOpus(encoder, payloader, ssrc);

    if (!gst_element_link_many(m_source, m_sourceInput, resample, voiceFormat, split, nullptr) ||
        !gst_element_link_many(split, sendQueue, m_mute, level, encoder, payloader, nullptr) ||
        !gst_element_link(split, levels)) {
        return MediaError{u"the audio send branch does not link"_s};
    }
    GstPad* payloaded = gst_element_get_static_pad(payloader, "src");
    gst_element_add_pad(m_bin, gst_ghost_pad_new("src", payloaded));
    gst_object_unref(payloaded);

    gst_bin_add(GST_BIN(m_pipeline), m_bin); // a second reference: ours stays
    m_webrtcPad = gst_element_request_pad_simple(m_webrtc, "sink_%u");
    if (!m_webrtcPad) {
        return MediaError{u"webrtcbin gives no sink pad"_s};
    }
    g_object_set(m_webrtcPad, "msid", m_streamId.toUtf8().constData(), nullptr);
    g_object_get(m_webrtcPad, "transceiver", &m_transceiver, nullptr);
    if (m_transceiver) {
        m_trackId = QString::fromUtf8(GST_OBJECT_NAME(m_transceiver)); // webrtcbin's msid track id
        GstCaps* preferences = opusPreferences(ssrc);
        g_object_set(m_transceiver, "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY,
                     "codec-preferences", preferences, nullptr);
        gst_caps_unref(preferences);
    }
    GstPad* out = gst_element_get_static_pad(m_bin, "src");
    const GstPadLinkReturn linked = gst_pad_link(out, m_webrtcPad);
    gst_object_unref(out);
    if (linked != GST_PAD_LINK_OK || !m_transceiver) {
        return MediaError{u"the audio send branch does not link to webrtcbin"_s};
    }
    if (!gst_element_sync_state_with_parent(m_bin)) {
        return MediaError{u"the source \"%1\" does not start"_s.arg(setup.source)};
    }
    return {};
}

LocalTrack::~LocalTrack() {
    if (m_bin) {
        gst_element_set_state(m_bin, GST_STATE_NULL);
        if (GST_OBJECT_PARENT(m_bin) == GST_OBJECT(m_pipeline)) {
            gst_bin_remove(GST_BIN(m_pipeline), m_bin);
        }
        gst_object_unref(m_bin);
    }
    if (m_webrtcPad) {
        // The pad stays with its (now inactive) transceiver: webrtcbin 1.22 cannot offer again
        // once a transceiver's pad is released.
        gst_object_unref(m_webrtcPad);
    }
    if (m_transceiver) {
        // Nothing is sent in its section any more, also when the track failed half-built.
        g_object_set(m_transceiver, "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_INACTIVE, nullptr);
        gst_object_unref(m_transceiver);
    }
    if (m_webrtc) {
        gst_object_unref(m_webrtc);
    }
    if (m_pipeline) {
        gst_object_unref(m_pipeline);
    }
}

QString LocalTrack::mid() const {
    gchar* mid = nullptr;
    g_object_get(m_transceiver, "mid", &mid, nullptr);
    QString text = QString::fromUtf8(mid);
    g_free(mid);
    return text;
}

void LocalTrack::setEnabled(bool enabled) {
    m_enabled = enabled;
    g_object_set(m_mute, "mute", gboolean(!enabled), nullptr);
}

MediaStatus LocalTrack::replaceSource(const QString& description) {
    MediaResult<GstElement*> parsed = parseSourceBin(description, m_kind);
    if (!parsed) {
        return parsed.error();
    }
    GstElement* fresh = parsed.value();
    // Stopping the old source first: its streaming thread ends without pushing into an unlinked
    // pad (which would be an error), and the rest of the branch keeps running.
    gst_element_set_state(m_source, GST_STATE_NULL);
    gst_bin_remove(GST_BIN(m_bin), m_source);
    m_source = fresh;
    m_sourceDescription = description;
    gst_bin_add(GST_BIN(m_bin), fresh);
    if (!gst_element_link(fresh, m_sourceInput)) {
        return MediaError{u"the source \"%1\" does not link; the track is silent"_s.arg(description)};
    }
    if (!gst_element_sync_state_with_parent(fresh)) {
        return MediaError{u"the source \"%1\" does not start; the track is silent"_s.arg(description)};
    }
    return {};
}

std::unique_ptr<AudioLevelTap> LocalTrack::tapLevels(AudioFrameSink sink) {
    return m_levels->attach(std::move(sink));
}

} // namespace zephrin
