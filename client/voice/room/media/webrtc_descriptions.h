#pragma once

#include "voice/room/media/media_types.h"

#include <memory>

typedef struct _GstWebRTCSessionDescription GstWebRTCSessionDescription;

namespace zephrin {

struct WebrtcDescriptionFree {
    void operator()(GstWebRTCSessionDescription* description) const;
};
using WebrtcDescriptionPtr = std::unique_ptr<GstWebRTCSessionDescription, WebrtcDescriptionFree>;

// webrtcbin's form of a description; an error when the text is no session description at all
// (what it says is for webrtcbin to judge).
MediaResult<WebrtcDescriptionPtr> toWebrtcDescription(const SessionDescription& description);
SessionDescription fromWebrtcDescription(const GstWebRTCSessionDescription* description);

} // namespace zephrin
