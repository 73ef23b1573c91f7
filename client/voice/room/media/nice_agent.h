#pragma once

#include <QString>

typedef struct _GObject GObject;
typedef struct _GstElement GstElement;

namespace zephrin {

// webrtcbin's libnice agent (its "ice-agent" is a GstWebRTCNice whose "agent" is the NiceAgent),
// as a new reference; null when webrtcbin's ICE is something else.
GObject* niceAgentOf(GstElement* webrtc);

// Lets ICE gather on `address` ("127.0.0.1"). Once any address is added, libnice gathers on the
// added ones only.
bool addLocalAddress(GObject* agent, const QString& address);

// Whether `line` ("candidate:...") is a candidate libnice can read.
bool isCandidateLine(GObject* agent, const QString& line);

} // namespace zephrin
