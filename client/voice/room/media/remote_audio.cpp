/*
 * Assembles in one bin the path from a webrtcbin pad to the mixer: depayload, decode, convert and
 * resample, then a tee with one arm to the level fan-out and the other through a queue and the
 * volume element. build() links everything; setVolume() and volume() then act on the live element.
 * To leave a running pipeline, remove() has to come before destruction, because the destructor
 * only gives up references.
 */
#include "voice/room/media/remote_audio.h"

#include "voice/room/media/gst_helpers.h"

#include <algorithm>
#include <cmath>

namespace zephrin {

using namespace Qt::StringLiterals;

double remoteVolumeInRange(double volume) {
    // NaN has to be caught first, since its comparisons are all false and std::clamp would hand it
    // on. Otherwise 2.5 becomes 2.0 and -1 becomes 0.
    if (std::isnan(volume)) {
        return 1.0;
    }
    return std::clamp(volume, 0.0, 2.0);
}

MediaResult<std::unique_ptr<RemoteAudioBranch>> RemoteAudioBranch::build(GstElement* pipeline, GstPad* source,
                                                                         GstElement* mixer) {
    std::unique_ptr<RemoteAudioBranch> branch(new RemoteAudioBranch);
    branch->m_pipeline = GST_ELEMENT(gst_object_ref(pipeline));
    branch->m_mixer = GST_ELEMENT(gst_object_ref(mixer));
    // Sinking the floating reference gives the branch its own hold on the bin, so an early return
    // before the bin joins the pipeline frees it through the destructor.
    branch->m_bin = GST_ELEMENT(gst_object_ref_sink(gst_bin_new(nullptr)));
    BinBuilder builder{branch->m_bin, {}};
    GstElement* depayloader = builder.make("rtpopusdepay");
    GstElement* decoder = builder.make("opusdec");
    GstElement* convert = builder.make("audioconvert");
    GstElement* resample = builder.make("audioresample");
    GstElement* split = builder.make("tee");
    GstElement* playQueue = builder.make("queue");
    branch->m_volume = builder.make("volume");
    GstElement* levels = makeFrameFanoutBin(branch->m_levels, false);
    if (MediaStatus made = builder.status(); !made) {
        return made.error();
    }
    if (!levels) {
        return MediaError{u"the level tap's elements are missing"_s};
    }
    gst_bin_add(GST_BIN(branch->m_bin), levels);
    // Packet loss concealment and FEC recovery, as the sender encodes with in-band FEC.
    g_object_set(decoder, "plc", TRUE, "use-inband-fec", TRUE, nullptr);
    if (!gst_element_link_many(depayloader, decoder, convert, resample, split, playQueue, branch->m_volume,
                               nullptr) ||
        !gst_element_link(split, levels)) {
        return MediaError{u"the audio receive branch does not link"_s};
    }
    GstPad* in = gst_element_get_static_pad(depayloader, "sink");
    gst_element_add_pad(branch->m_bin, gst_ghost_pad_new("sink", in));
    gst_object_unref(in);
    GstPad* out = gst_element_get_static_pad(branch->m_volume, "src");
    gst_element_add_pad(branch->m_bin, gst_ghost_pad_new("src", out));
    gst_object_unref(out);

    // The bin joins the pipeline before its pads are linked, because gst_pad_link refuses pads
    // whose elements do not share a parent.
    gst_bin_add(GST_BIN(pipeline), branch->m_bin);
    branch->m_mixerPad = gst_element_request_pad_simple(mixer, "sink_%u");
    GstPad* played = gst_element_get_static_pad(branch->m_bin, "src");
    GstPad* received = gst_element_get_static_pad(branch->m_bin, "sink");
    // Works from the mixer back to the source: the source is linked last, once the bin has
    // followed the pipeline's state, so that no packet reaches pads that are still inactive.
    const bool linked = branch->m_mixerPad && gst_pad_link(played, branch->m_mixerPad) == GST_PAD_LINK_OK &&
                        gst_element_sync_state_with_parent(branch->m_bin) &&
                        gst_pad_link(source, received) == GST_PAD_LINK_OK;
    gst_object_unref(played);
    gst_object_unref(received);
    if (!linked) {
        branch->remove();
        return MediaError{u"the audio receive branch does not link to webrtcbin and the mixer"_s};
    }
    return branch;
}

RemoteAudioBranch::~RemoteAudioBranch() {
    // Null after remove(), which has already given this reference back.
    if (m_mixerPad) {
        gst_object_unref(m_mixerPad);
    }
    gst_object_unref(m_bin);
    gst_object_unref(m_mixer);
    gst_object_unref(m_pipeline);
}

void RemoteAudioBranch::setVolume(double volume) {
    g_object_set(m_volume, "volume", remoteVolumeInRange(volume), nullptr);
}

double RemoteAudioBranch::volume() const {
    double volume = 1.0;
    g_object_get(m_volume, "volume", &volume, nullptr);
    return volume;
}

std::unique_ptr<AudioLevelTap> RemoteAudioBranch::tapLevels(AudioFrameSink sink) {
    return m_levels->attach(std::move(sink));
}

void RemoteAudioBranch::remove() {
    // The lock keeps a state change of the pipeline from restarting the bin between its stop and
    // its removal.
    gst_element_set_locked_state(m_bin, TRUE);
    gst_element_set_state(m_bin, GST_STATE_NULL);
    // The parent check lets a second call pass harmlessly. The branch's own reference keeps the
    // bin alive after the pipeline lets go.
    if (GST_OBJECT_PARENT(m_bin) == GST_OBJECT(m_pipeline)) {
        gst_bin_remove(GST_BIN(m_pipeline), m_bin);
    }
    if (m_mixerPad) {
        gst_element_release_request_pad(m_mixer, m_mixerPad);
        gst_object_unref(m_mixerPad);
        m_mixerPad = nullptr;
    }
}

} // namespace zephrin
