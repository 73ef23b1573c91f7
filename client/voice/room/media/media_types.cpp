/*
 * Translates media enum values into text through tables indexed by the value's number, and finds
 * an SDP type by searching its table. The order of each table is the contract: entry i must name
 * value i.
 */
#include "voice/room/media/media_types.h"

#include <array>

namespace zephrin {

using namespace Qt::StringLiterals;

namespace {

// The names of an enum's values, in the enum's order.
template <typename Enum, std::size_t Count>
QString nameIn(const std::array<QStringView, Count>& names, Enum value) {
    // A negative value wraps to a huge index here, so it also falls back to the first name; an ICE
    // state of 9 reads "new".
    const auto index = std::size_t(value);
    return index < Count ? names[index].toString() : names[0].toString();
}

constexpr std::array<QStringView, 3> kSdpTypes{u"offer", u"answer", u"pranswer"};
constexpr std::array<QStringView, 7> kIceConnectionStates{
    u"new", u"checking", u"connected", u"completed", u"failed", u"disconnected", u"closed"};
constexpr std::array<QStringView, 6> kPeerConnectionStates{u"new",          u"connecting", u"connected",
                                                           u"disconnected", u"failed",     u"closed"};

} // namespace

QString sdpTypeName(SdpType type) {
    return nameIn(kSdpTypes, type);
}

// The match is exact: "pranswer", at index 2, gives ProvisionalAnswer, while "Offer" or "rollback"
// gives nullopt.
std::optional<SdpType> sdpTypeFromName(const QString& name) {
    for (std::size_t i = 0; i < kSdpTypes.size(); ++i) {
        if (kSdpTypes[i] == name) {
            return SdpType(i);
        }
    }
    return std::nullopt;
}

QString iceConnectionStateName(IceConnectionState state) {
    return nameIn(kIceConnectionStates, state);
}

QString peerConnectionStateName(PeerConnectionState state) {
    return nameIn(kPeerConnectionStates, state);
}

} // namespace zephrin
