#include "voice/room/media/media_types.h"

namespace zephrin {

using namespace Qt::StringLiterals;

QString sdpTypeName(SdpType type) {
    switch (type) {
    case SdpType::Offer:
        return u"offer"_s;
    case SdpType::Answer:
        return u"answer"_s;
    case SdpType::ProvisionalAnswer:
        return u"pranswer"_s;
    }
    return u"offer"_s;
}

std::optional<SdpType> sdpTypeFromName(const QString& name) {
    for (SdpType type : {SdpType::Offer, SdpType::Answer, SdpType::ProvisionalAnswer}) {
        if (sdpTypeName(type) == name) {
            return type;
        }
    }
    return std::nullopt;
}

QString iceConnectionStateName(IceConnectionState state) {
    switch (state) {
    case IceConnectionState::New:
        return u"new"_s;
    case IceConnectionState::Checking:
        return u"checking"_s;
    case IceConnectionState::Connected:
        return u"connected"_s;
    case IceConnectionState::Completed:
        return u"completed"_s;
    case IceConnectionState::Failed:
        return u"failed"_s;
    case IceConnectionState::Disconnected:
        return u"disconnected"_s;
    case IceConnectionState::Closed:
        return u"closed"_s;
    }
    return u"new"_s;
}

QString peerConnectionStateName(PeerConnectionState state) {
    switch (state) {
    case PeerConnectionState::New:
        return u"new"_s;
    case PeerConnectionState::Connecting:
        return u"connecting"_s;
    case PeerConnectionState::Connected:
        return u"connected"_s;
    case PeerConnectionState::Disconnected:
        return u"disconnected"_s;
    case PeerConnectionState::Failed:
        return u"failed"_s;
    case PeerConnectionState::Closed:
        return u"closed"_s;
    }
    return u"new"_s;
}

} // namespace zephrin
