#pragma once

#include "voice/room/media/media_types.h"

namespace zephrin {

// ICE servers in webrtcbin's own form: one STUN server ("stun://host:port") and any number of
// TURN servers ("turn://user:password@host:port?transport=udp", "turns://...").
struct WebrtcbinIceServers {
    QString stunServer;
    QStringList turnServers;
    // URLs that are neither STUN nor TURN, for the log.
    QStringList ignored;

    bool operator==(const WebrtcbinIceServers&) const = default;
};

// webrtcbin takes one STUN server: the first wins. Credentials are percent-encoded into the URI.
WebrtcbinIceServers webrtcbinIceServers(const QList<IceServer>& servers);

} // namespace zephrin
