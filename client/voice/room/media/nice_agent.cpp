#include "voice/room/media/nice_agent.h"

// gio's headers name a field "signals", which Qt defines as a keyword.
#undef signals
#include <gst/gst.h>
#include <nice/agent.h>

namespace zephrin {

GObject* niceAgentOf(GstElement* webrtc) {
    GObject* ice = nullptr;
    g_object_get(webrtc, "ice-agent", &ice, nullptr);
    if (!ice) {
        return nullptr;
    }
    GObject* agent = nullptr;
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(ice), "agent")) {
        g_object_get(ice, "agent", &agent, nullptr);
    }
    g_object_unref(ice);
    if (agent && !NICE_IS_AGENT(agent)) {
        g_object_unref(agent);
        return nullptr;
    }
    return agent;
}

bool addLocalAddress(GObject* agent, const QString& address) {
    NiceAddress local;
    nice_address_init(&local);
    return nice_address_set_from_string(&local, address.toUtf8().constData()) &&
           nice_agent_add_local_address(NICE_AGENT(agent), &local);
}

bool isCandidateLine(GObject* agent, const QString& line) {
    if (!line.startsWith(QLatin1StringView("candidate:"))) {
        return false;
    }
    // The parser wants the attribute's "a=" too; the stream id only labels the result.
    NiceCandidate* candidate =
        nice_agent_parse_remote_candidate_sdp(NICE_AGENT(agent), 1, ("a=" + line).toUtf8().constData());
    if (!candidate) {
        return false;
    }
    nice_candidate_free(candidate);
    return true;
}

} // namespace zephrin
