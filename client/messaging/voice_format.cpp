#include "messaging/voice_format.h"

#include <array>
#include <vector>

namespace zephrin {

namespace {

struct Candidate {
    const char* mimeType;
    const char* extension;
    // Any one of these, the first installed wins.
    std::vector<const char*> encoders;
    const char* muxer;
};

// Opus is what the service's players expect first; AAC in MP4 plays nearly everywhere else.
const std::array kCandidates{
    Candidate{"audio/webm", "webm", {"opusenc"}, "webmmux"},
    Candidate{"audio/mp4", "m4a", {"avenc_aac", "fdkaacenc", "voaacenc", "faac"}, "mp4mux"},
};

// What every format's pipeline needs besides its encoder and muxer.
constexpr std::array kCommonElements{"audioconvert", "audioresample", "capsfilter", "filesink"};

} // namespace

std::optional<VoiceFormat> chooseVoiceFormat(const ElementCheck& installed) {
    for (const char* element : kCommonElements) {
        if (!installed(element)) {
            return std::nullopt;
        }
    }
    for (const Candidate& candidate : kCandidates) {
        if (!installed(candidate.muxer)) {
            continue;
        }
        for (const char* encoder : candidate.encoders) {
            if (installed(encoder)) {
                return VoiceFormat{candidate.mimeType, candidate.extension, encoder, candidate.muxer};
            }
        }
    }
    return std::nullopt;
}

} // namespace zephrin
