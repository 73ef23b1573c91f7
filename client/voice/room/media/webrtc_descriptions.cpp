/*
 * Converts session descriptions between SDP text and the parsed form webrtcbin works with.
 * Incoming text is checked and parsed before it is wrapped in a pointer that frees it; outgoing
 * descriptions are written back to text and copied into a QString.
 */
#include "voice/room/media/webrtc_descriptions.h"

#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

namespace zephrin {

using namespace Qt::StringLiterals;

namespace {

GstWebRTCSDPType webrtcType(SdpType type) {
    switch (type) {
    case SdpType::Offer:
        return GST_WEBRTC_SDP_TYPE_OFFER;
    case SdpType::Answer:
        return GST_WEBRTC_SDP_TYPE_ANSWER;
    case SdpType::ProvisionalAnswer:
        return GST_WEBRTC_SDP_TYPE_PRANSWER;
    }
    // Reached only by a value outside the enumerators.
    return GST_WEBRTC_SDP_TYPE_OFFER;
}

SdpType ourType(GstWebRTCSDPType type) {
    switch (type) {
    case GST_WEBRTC_SDP_TYPE_ANSWER:
        return SdpType::Answer;
    case GST_WEBRTC_SDP_TYPE_PRANSWER:
        return SdpType::ProvisionalAnswer;
    // Takes in the rollback type too, which SdpType has no case for here.
    default:
        return SdpType::Offer;
    }
}

} // namespace

// Frees the SDP message along with the description that owns it.
void WebrtcDescriptionFree::operator()(GstWebRTCSessionDescription* description) const {
    gst_webrtc_session_description_free(description);
}

MediaResult<WebrtcDescriptionPtr> toWebrtcDescription(const SessionDescription& description) {
    // GStreamer's parser takes nearly anything; the version line is what every SDP begins with.
    if (!description.sdp.trimmed().startsWith(u"v=0")) {
        return MediaError{u"not a session description (no \"v=0\" line first)"_s};
    }
    // Starts null so that the failure path can tell whether the parser left a message to free.
    // Until the description takes the message over, each error return has to free it.
    GstSDPMessage* message = nullptr;
    if (gst_sdp_message_new_from_text(description.sdp.toUtf8().constData(), &message) != GST_SDP_OK) {
        if (message) {
            gst_sdp_message_free(message);
        }
        return MediaError{u"the session description does not parse"_s};
    }
    if (gst_sdp_message_medias_len(message) == 0) {
        gst_sdp_message_free(message);
        return MediaError{u"the session description has no media section"_s};
    }
    // The description owns the message from here.
    return WebrtcDescriptionPtr(gst_webrtc_session_description_new(webrtcType(description.type), message));
}

SessionDescription fromWebrtcDescription(const GstWebRTCSessionDescription* description) {
    // The text is newly allocated for the caller, so it is freed once QString has its copy.
    gchar* text = gst_sdp_message_as_text(description->sdp);
    SessionDescription result{ourType(description->type), QString::fromUtf8(text)};
    g_free(text);
    return result;
}

} // namespace zephrin
