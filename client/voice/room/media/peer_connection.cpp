/*
 * Runs one WebRTC peer connection on a GStreamer pipeline: webrtcbin negotiates and carries the
 * media, and a mixer plays the remote audio. webrtcbin calls back on GStreamer threads; those
 * handlers hold the shared Graph and post through its relay, so that tracks, candidates and states
 * are changed on the owner's thread. The last local and remote SDP are kept as text, because
 * candidates and remote tracks are matched to their media sections by it. create() must succeed
 * before anything else is called. close() stops the pipeline for good, and the destructor takes
 * the rest apart in a fixed order.
 */
#include "voice/room/media/peer_connection.h"

#include "core/logging.h"
#include "voice/room/media/gst_helpers.h"
#include "voice/room/media/ice_servers.h"
#include "voice/room/media/media_elements.h"
#include "voice/room/media/nice_agent.h"
#include "voice/room/media/promise_bridge.h"
#include "voice/room/media/sdp_sections.h"
#include "voice/room/media/webrtc_descriptions.h"

#include <QCoroFuture>
#include <QPointer>
#include <QSocketNotifier>
#include <algorithm>
#include <gst/webrtc/webrtc.h>

namespace zephrin {

using namespace Qt::StringLiterals;

namespace {

// A GStreamer object reference that a queued call can carry and drop on any thread.
template <typename T> std::shared_ptr<T> sharedRef(T* object) {
    // Takes a reference of its own, so the caller's is untouched; the deleter gives it back when
    // the last copy goes, on whichever thread that happens.
    g_object_ref(object);
    return std::shared_ptr<T>(object, [](T* dropped) { g_object_unref(dropped); });
}

// Our states mirror webrtcbin's, value for value.
static_assert(int(IceConnectionState::Closed) == GST_WEBRTC_ICE_CONNECTION_STATE_CLOSED);
// The two enums order failure differently: ICE has Failed (4) before Disconnected (5), the peer
// connection Disconnected (3) before Failed (4). A swapped pair would leave Closed matching, so
// one of each pair is checked as well.
static_assert(int(IceConnectionState::Disconnected) == GST_WEBRTC_ICE_CONNECTION_STATE_DISCONNECTED);
static_assert(int(PeerConnectionState::Closed) == GST_WEBRTC_PEER_CONNECTION_STATE_CLOSED);
static_assert(int(PeerConnectionState::Failed) == GST_WEBRTC_PEER_CONNECTION_STATE_FAILED);

// `last` is the enum's highest value and bounds the cast. A number outside 0 to `last`, say 7 for
// ICE where Closed is 6, becomes State{}, which is New in both enums.
template <typename State, typename GstState> State stateOf(GstState state, State last) {
    return int(state) >= 0 && int(state) <= int(last) ? State(state) : State{};
}

MediaError closedError() {
    return MediaError{u"the peer connection is closed"_s};
}

} // namespace

// The pipeline and what webrtcbin's callbacks need, shared with them: a callback still running
// on a GStreamer thread keeps it alive while the peer connection goes.
struct PeerConnection::Graph {
    explicit Graph(PeerConnection* owner)
        : relay(owner) {}
    // Runs when the last holder lets go, be it the peer connection or a handler's copy. The agent
    // is a reference separate from the pipeline's, so it is released on its own; `webrtc` and
    // `mixer` are only borrowed and must not be used after the pipeline is gone. The pipeline has
    // to be in the NULL state by now, which ~PeerConnection sees to.
    ~Graph() {
        if (agent) {
            g_object_unref(agent);
        }
        if (pipeline) {
            gst_object_unref(pipeline);
        }
    }

    GstElement* pipeline = nullptr;
    GstElement* webrtc = nullptr;
    GstElement* mixer = nullptr;
    GObject* agent = nullptr;
    // Carries calls from GStreamer threads to the owner. Detached first in ~PeerConnection, since
    // a Graph can outlive its owner.
    ThreadRelay<PeerConnection> relay;
    // Ids of the handlers on `webrtc`. Each handler holds this Graph, which holds the pipeline,
    // which holds webrtcbin: a cycle that is broken only by disconnecting them.
    std::vector<gulong> handlers;

    // The handler's data is a heap-allocated shared_ptr that GLib deletes with the closure. A
    // running call keeps its closure, so of() stays valid until the callback returns, even if the
    // handler is disconnected meanwhile. G_CALLBACK erases the type: the callback's parameters
    // must match the signal's, with the data pointer last, and the compiler cannot check it.
    template <typename Callback>
    void connect(const char* signal, Callback callback, std::shared_ptr<Graph> self) {
        handlers.push_back(g_signal_connect_data(
            webrtc, signal, G_CALLBACK(callback), new std::shared_ptr<Graph>(std::move(self)),
            [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<Graph>*>(data); },
            GConnectFlags(0)));
    }

    static Graph& of(gpointer data) { return **static_cast<std::shared_ptr<Graph>*>(data); }

    // --- webrtcbin's callbacks, on GStreamer threads ---

    static void onNegotiationNeeded(GstElement*, gpointer data) {
        // m_closed is read when the call is delivered, not when it is posted, so a request queued
        // before close() is not announced after it.
        of(data).relay.post([](PeerConnection& self) {
            if (!self.m_closed) {
                emit self.negotiationNeeded();
            }
        });
    }

    static void onIceCandidate(GstElement*, guint mlineIndex, gchar* candidate, gpointer data) {
        // The text is copied now, because webrtcbin's string is only good during the callback. The
        // mid is added later, on the owner's thread, where m_localSdp may be read.
        of(data).relay.post([mlineIndex, text = QString::fromUtf8(candidate)](PeerConnection& self) {
            self.announceCandidate(int(mlineIndex), text);
        });
    }

    // Read back on the owner's thread rather than inside webrtcbin's notification.
    static void onStateChanged(GstElement*, GParamSpec*, gpointer data) {
        of(data).relay.post([](PeerConnection& self) { self.readStates(); });
    }

    // Linked here, on the streaming thread, so that the first packets already have a way out.
    static void onPadAdded(GstElement*, GstPad* pad, gpointer data) {
        Graph& graph = of(data);
        // The sink pads that carry our own tracks raise "pad-added" too; only source pads bring
        // remote media.
        if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) {
            return;
        }
        QString mid;
        GstWebRTCRTPTransceiver* transceiver = nullptr;
        g_object_get(pad, "transceiver", &transceiver, nullptr);
        if (transceiver) {
            gchar* text = nullptr;
            g_object_get(transceiver, "mid", &text, nullptr);
            // `text` is null for a transceiver without a mid, and fromUtf8 then gives an empty
            // string.
            mid = QString::fromUtf8(text);
            g_free(text);
            gst_object_unref(transceiver);
        }
        // A pad has current caps only once a caps event has reached it. Until then the query tells
        // what it could carry, and the first structure decides.
        GstCaps* caps = gst_pad_get_current_caps(pad);
        if (!caps) {
            caps = gst_pad_query_caps(pad, nullptr);
        }
        const GstStructure* format =
            caps && !gst_caps_is_empty(caps) ? gst_caps_get_structure(caps, 0) : nullptr;
        const char* encoding = format ? gst_structure_get_string(format, "encoding-name") : nullptr;
        // Must be worked out before the caps are released: `encoding` and `format` point into
        // them. A null `format` leaves `encoding` null, so the second half never sees it.
        const bool opus = encoding && g_ascii_strcasecmp(encoding, "OPUS") == 0 &&
                          g_strcmp0(gst_structure_get_string(format, "media"), "audio") == 0;
        if (caps) {
            gst_caps_unref(caps);
        }
        if (opus) {
            // A branch that cannot be built falls through to the discarding sink below, so one
            // unplayable track does not end the others.
            MediaResult<std::unique_ptr<RemoteAudioBranch>> built =
                RemoteAudioBranch::build(graph.pipeline, pad, graph.mixer);
            if (built) {
                std::shared_ptr<RemoteAudioBranch> branch = std::move(built).value();
                // The branch is in the pipeline already; only the bookkeeping waits for the
                // owner's thread. The pad reference travels along because dropRemoteAudio() later
                // finds the entry by the pad's address.
                graph.relay.post([pad = sharedRef(pad), mid, branch](PeerConnection& self) {
                    self.adoptRemoteAudio(pad, mid, branch);
                });
                return;
            }
            qCWarning(lcVoice) << "media: remote audio" << mid << "is not played:" << built.error().message;
        } else {
            qCInfo(lcVoice) << "media: remote stream" << mid << "is not audio we play; discarding it";
        }
        // Discarded rather than left unlinked, which would stop webrtcbin's stream with an error.
        GstElement* discard = gst_element_factory_make("fakesink", nullptr);
        if (discard) {
            // With "sync" off the sink swallows buffers as they come instead of waiting for the
            // clock; with "async" off it does not hold up the pipeline's state change while it has
            // no data.
            g_object_set(discard, "async", FALSE, "sync", FALSE, nullptr);
            gst_bin_add(GST_BIN(graph.pipeline), discard);
            // An element added to a running pipeline stays in NULL until it is told to follow its
            // parent, and it would refuse the pad's data there.
            gst_element_sync_state_with_parent(discard);
            GstPad* sink = gst_element_get_static_pad(discard, "sink");
            gst_pad_link(pad, sink);
            gst_object_unref(sink);
        }
    }

    static void onPadRemoved(GstElement*, GstPad* pad, gpointer data) {
        if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) {
            return;
        }
        // Holding the pad keeps its address from being reused by a new pad before the owner has
        // compared it.
        of(data).relay.post(
            [pad = sharedRef(pad)](PeerConnection& self) { self.dropRemoteAudio(pad.get()); });
    }

    static void onDataChannel(GstElement*, GstWebRTCDataChannel* channel, gpointer data) {
        of(data).relay.post([channel = sharedRef(channel)](PeerConnection& self) {
            self.adoptRemoteDataChannel(channel.get());
        });
    }
};

MediaResult<std::unique_ptr<PeerConnection>> PeerConnection::create(const PeerConnectionSetup& setup) {
    // Owned before it is built, so every failure in build() runs the destructor. That is why the
    // destructor must cope with a missing graph, a missing notifier and only some of the handlers.
    std::unique_ptr<PeerConnection> connection(new PeerConnection);
    if (MediaStatus built = connection->build(setup); !built) {
        return built.error();
    }
    return connection;
}

MediaStatus PeerConnection::build(const PeerConnectionSetup& setup) {
    if (const QString error = initialiseMediaLibrary(); !error.isEmpty()) {
        return MediaError{error};
    }
    // From here on the order counts: elements, properties, local addresses and handlers are all in
    // place before the pipeline plays, so ICE gathers with its final settings and no early
    // callback is missed.
    m_graph = std::make_shared<Graph>(this);
    Graph& graph = *m_graph;
    // A new pipeline comes with a floating reference; sinking it makes it the Graph's own, which
    // ~Graph releases.
    graph.pipeline = GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new("peer-connection")));
    BinBuilder builder{graph.pipeline, {}};
    graph.webrtc = builder.make("webrtcbin");
    // The mixer always has one live input, so that it mixes at the clock's pace whether or not
    // anyone is heard.
    GstElement* silence = builder.make("audiotestsrc");
    graph.mixer = builder.make("audiomixer");
    GstElement* convert = builder.make("audioconvert");
    GstElement* resample = builder.make("audioresample");
    // One check covers all the elements made above, so none of them may be used before it.
    if (MediaStatus made = builder.status(); !made) {
        return made;
    }

    GstElement* output = nullptr;
    // A frame callback takes precedence: when it is set, setup.playbackSink is not even parsed.
    // The tap is kept in a member so that it lasts beyond this method.
    if (setup.playbackFrames) {
        auto playback = std::make_shared<FrameFanout>();
        output = makeFrameFanoutBin(playback, true);
        m_playbackTap = playback->attach(setup.playbackFrames);
    } else {
        MediaResult<GstElement*> sink = parseSinkBin(setup.playbackSink);
        if (!sink) {
            return sink.error();
        }
        output = sink.value();
    }
    if (!output) {
        return MediaError{u"the playback elements are missing"_s};
    }
    // Has to come before the linking, because elements link only inside a common parent.
    gst_bin_add(GST_BIN(graph.pipeline), output);
    // "is-live" holds the source to the clock instead of letting it run as fast as it is read. At
    // 48 kHz, 960 samples make buffers of 20 ms (960 / 48000).
    g_object_set(silence, "wave", 4 /* silence */, "is-live", TRUE, "samplesperbuffer", 960, nullptr);
    if (!gst_element_link_many(silence, graph.mixer, convert, resample, output, nullptr)) {
        return MediaError{u"the playback chain does not link"_s};
    }

    // The property is an enum, set here by its text name. "max-bundle" puts all media sections on
    // one transport.
    gst_util_set_object_arg(G_OBJECT(graph.webrtc), "bundle-policy", "max-bundle");
    // The property is unsigned: without the clamp, -1 would turn into a latency of 4294967295 ms.
    // Negative values therefore mean 0.
    g_object_set(graph.webrtc, "latency", guint(std::max(setup.latencyMs, 0)), nullptr);
    const WebrtcbinIceServers ice = webrtcbinIceServers(setup.iceServers);
    if (!ice.stunServer.isEmpty()) {
        g_object_set(graph.webrtc, "stun-server", ice.stunServer.toUtf8().constData(), nullptr);
    }
    // A refused server is not fatal, as the others may still do. The message leaves the URL out,
    // because webrtcbin's TURN URLs carry the user name and password.
    for (const QString& turn : ice.turnServers) {
        gboolean added = FALSE;
        g_signal_emit_by_name(graph.webrtc, "add-turn-server", turn.toUtf8().constData(), &added);
        if (!added) {
            qCWarning(lcVoice) << "media: webrtcbin refused a TURN server";
        }
    }
    if (!ice.ignored.isEmpty()) {
        qCInfo(lcVoice) << "media: ICE server URLs not understood:" << ice.ignored;
    }

    // Needed beyond the local addresses: addIceCandidate() checks every candidate with this agent.
    // A webrtcbin without one therefore fails the build.
    graph.agent = niceAgentOf(graph.webrtc);
    if (!graph.agent) {
        return MediaError{u"webrtcbin's ICE agent is not libnice's"_s};
    }
    for (const QString& address : setup.localAddresses) {
        if (!addLocalAddress(graph.agent, address)) {
            return MediaError{u"\"%1\" is not a local address ICE can use"_s.arg(address)};
        }
    }

    graph.connect("on-negotiation-needed", &Graph::onNegotiationNeeded, m_graph);
    graph.connect("on-ice-candidate", &Graph::onIceCandidate, m_graph);
    graph.connect("notify::ice-connection-state", &Graph::onStateChanged, m_graph);
    graph.connect("notify::connection-state", &Graph::onStateChanged, m_graph);
    graph.connect("pad-added", &Graph::onPadAdded, m_graph);
    graph.connect("pad-removed", &Graph::onPadRemoved, m_graph);
    graph.connect("on-data-channel", &Graph::onDataChannel, m_graph);

    // The bus's descriptor becomes readable when a message is queued, which lets Qt's event loop
    // serve the bus without a GLib main loop. Our bus reference can go at once, since the pipeline
    // keeps its bus.
    GstBus* bus = gst_element_get_bus(graph.pipeline);
    GPollFD pollFd;
    gst_bus_get_pollfd(bus, &pollFd);
    gst_object_unref(bus);
    m_busNotifier = new QSocketNotifier(pollFd.fd, QSocketNotifier::Read, this);
    QObject::connect(m_busNotifier, &QSocketNotifier::activated, this, &PeerConnection::drainBus);

    // Only FAILURE counts. A live pipeline normally answers "async" or "no preroll" here and
    // reports real trouble later, on the bus.
    if (gst_element_set_state(graph.pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        return MediaError{u"the peer connection's pipeline does not start"_s};
    }
    return {};
}

PeerConnection::~PeerConnection() {
    // Null when build() gave up before making the graph, because GStreamer did not start.
    if (!m_graph) {
        return;
    }
    // First of all, so that a callback still running on a GStreamer thread can no longer reach an
    // object that is going.
    m_graph->relay.detach();
    delete m_busNotifier; // before the bus and its descriptor go
    if (m_graph->pipeline) {
        // Ends the streaming threads before the tracks and branches they run through are taken
        // away below.
        gst_element_set_state(m_graph->pipeline, GST_STATE_NULL);
    }
    for (gulong handler : m_graph->handlers) {
        g_signal_handler_disconnect(m_graph->webrtc, handler); // they hold the graph
    }
    // While webrtcbin still lives: the channels belong to it.
    qDeleteAll(findChildren<DataChannel*>(Qt::FindDirectChildrenOnly));
    // Cleared here rather than left to the members' own destruction, so that both go while m_graph
    // surely still holds the pipeline they sit in.
    m_localTracks.clear();
    m_remoteAudio.clear();
}

void PeerConnection::close() {
    if (m_closed) {
        return;
    }
    // Set before anything is emitted, so that a slot that calls back in finds the connection
    // closed, a second close() included. It also silences the offers, candidates and states still
    // queued from GStreamer threads.
    m_closed = true;
    m_pendingCandidates.clear();
    m_busNotifier->setEnabled(false);
    gst_element_set_state(m_graph->pipeline, GST_STATE_NULL);
    // Announced from here because readStates() reports nothing once m_closed is set. A state that
    // is Closed already is not announced twice.
    if (m_iceState != IceConnectionState::Closed) {
        m_iceState = IceConnectionState::Closed;
        emit iceConnectionStateChanged(m_iceState);
    }
    if (m_connectionState != PeerConnectionState::Closed) {
        m_connectionState = PeerConnectionState::Closed;
        emit connectionStateChanged(m_connectionState);
    }
}

// --- negotiation ---

QCoro::Task<MediaResult<SessionDescription>> PeerConnection::createOffer() {
    return describe(SdpType::Offer);
}

QCoro::Task<MediaResult<SessionDescription>> PeerConnection::createAnswer() {
    return describe(SdpType::Answer);
}

// Asks webrtcbin through a promise: the second lambda starts the action, the first reads the
// reply's field, named "offer" or "answer" to match. Nothing is applied; the caller passes the
// result to setLocalDescription(). No member is touched after the wait, so the object may be gone
// by then.
QCoro::Task<MediaResult<SessionDescription>> PeerConnection::describe(SdpType type) {
    if (m_closed) {
        co_return closedError();
    }
    const bool offer = type == SdpType::Offer;
    const char* action = offer ? "create-offer" : "create-answer";
    const char* field = offer ? "offer" : "answer";
    GstElement* webrtc = m_graph->webrtc;
    QFuture<MediaResult<SessionDescription>> future = PromiseBridge<SessionDescription>::run(
        [field](const GstStructure* reply) -> MediaResult<SessionDescription> {
            GstWebRTCSessionDescription* description = nullptr;
            // gst_structure_get hands out a copy of the boxed description, which is why it is
            // freed once converted.
            if (!reply || !gst_structure_get(reply, field, GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &description,
                                             nullptr)) {
                return MediaError{u"webrtcbin made no %1"_s.arg(QLatin1StringView(field))};
            }
            SessionDescription result = fromWebrtcDescription(description);
            gst_webrtc_session_description_free(description);
            return result;
        },
        [webrtc, action](GstPromise* promise) { g_signal_emit_by_name(webrtc, action, nullptr, promise); });
    MediaResult<SessionDescription> outcome = co_await future;
    co_return outcome;
}

QCoro::Task<MediaStatus> PeerConnection::setLocalDescription(SessionDescription description) {
    return applyDescription(std::move(description), true);
}

QCoro::Task<MediaStatus> PeerConnection::setRemoteDescription(SessionDescription description) {
    return applyDescription(std::move(description), false);
}

// Common path of both setters. A description that does not parse changes nothing; one that
// webrtcbin refuses puts the previous SDP text back, so later candidates are not matched against
// sections that never took effect.
QCoro::Task<MediaStatus> PeerConnection::applyDescription(SessionDescription description, bool local) {
    if (m_closed) {
        co_return closedError();
    }
    MediaResult<WebrtcDescriptionPtr> parsed = toWebrtcDescription(description);
    if (!parsed) {
        co_return parsed.error();
    }
    WebrtcDescriptionPtr webrtcDescription = std::move(parsed).value();
    // Kept at once: webrtcbin's candidates (local) and the signalling's (remote) may arrive before
    // the outcome, and both are read against it.
    const QString previous = local ? m_localSdp : m_remoteSdp;
    (local ? m_localSdp : m_remoteSdp) = description.sdp;
    const char* action = local ? "set-local-description" : "set-remote-description";
    GstElement* webrtc = m_graph->webrtc;
    // The starting lambda captures locals by reference, and the description is released straight
    // after, so run() has to call it before returning.
    QFuture<MediaStatus> future = PromiseBridge<std::monostate>::run(
        [](const GstStructure*) { return MediaStatus(); },
        [&](GstPromise* promise) {
            g_signal_emit_by_name(webrtc, action, webrtcDescription.get(), promise);
        });
    webrtcDescription.reset();

    // The connection may be destroyed while this coroutine waits. `outcome` and `previous` live in
    // the coroutine's own frame, but members may be used only after the check below.
    const QPointer<PeerConnection> alive(this);
    MediaStatus outcome = co_await future;
    if (!alive) {
        co_return outcome;
    }
    if (!outcome) {
        (local ? m_localSdp : m_remoteSdp) = previous;
        co_return outcome;
    }
    // webrtcbin makes the transceivers of a remote offer's sections when it answers.
    pinReceiveCodecs();
    // Only a remote description can change what the other side sends or give waiting candidates
    // their sections, so a local one skips both.
    if (!local) {
        refreshRemoteTracks();
        flushPendingCandidates();
    }
    co_return outcome;
}

MediaStatus PeerConnection::addIceCandidate(const IceCandidate& candidate) {
    if (m_closed) {
        return closedError();
    }
    QString line = candidate.candidate.trimmed();
    if (line.isEmpty()) {
        return {}; // the end of candidates: libnice needs no word of it
    }
    // Both spellings are taken: "a=candidate:1 1 UDP ..." loses its first two characters and goes
    // on as "candidate:1 1 UDP ...".
    if (line.startsWith(u"a=")) {
        line.remove(0, 2);
    }
    if (!isCandidateLine(m_graph->agent, line)) {
        return MediaError{u"not an ICE candidate: %1"_s.arg(line.left(80))};
    }
    const IceCandidate normalised{line, candidate.sdpMLineIndex, candidate.sdpMid};
    // Success for a queued candidate means only that it could be read; whether its section exists
    // shows at the flush, in the log. m_remoteSdp is filled as soon as setRemoteDescription() has
    // parsed its input, so candidates arriving during its wait are not queued but go straight to
    // webrtcbin.
    if (m_remoteSdp.isEmpty()) {
        m_pendingCandidates << normalised;
        return {};
    }
    return applyCandidate(normalised);
}

MediaStatus PeerConnection::applyCandidate(const IceCandidate& candidate) {
    const SdpSections sections(m_remoteSdp);
    // As in browsers, the mid decides when there is one.
    const int index =
        candidate.sdpMid.isEmpty() ? candidate.sdpMLineIndex : sections.indexOfMid(candidate.sdpMid);
    // With three sections, 0 to 2 are valid. An unknown mid fails even if the candidate also has a
    // usable index, as the index is read only when the mid is empty. The check also keeps -1 from
    // becoming a huge number in the cast below.
    if (index < 0 || index >= sections.sections().size()) {
        return MediaError{u"the ICE candidate names no media section (mid \"%1\", index %2)"_s.arg(
            candidate.sdpMid, QString::number(candidate.sdpMLineIndex))};
    }
    g_signal_emit_by_name(m_graph->webrtc, "add-ice-candidate", guint(index),
                          candidate.candidate.toUtf8().constData());
    return {};
}

// Gives each transceiver that has no codec preferences yet the Opus payload type the remote SDP
// uses in the section with the same index. With payload type 111 the caps end in
// "payload=(int)111". Running it after every description is harmless, because a transceiver that
// has preferences is passed over.
void PeerConnection::pinReceiveCodecs() {
    GArray* transceivers = nullptr;
    g_signal_emit_by_name(m_graph->webrtc, "get-transceivers", &transceivers);
    if (!transceivers) {
        return;
    }
    const SdpSections sections(m_remoteSdp);
    for (guint i = 0; i < transceivers->len; ++i) {
        GstWebRTCRTPTransceiver* transceiver = g_array_index(transceivers, GstWebRTCRTPTransceiver*, i);
        GstCaps* preferences = nullptr;
        guint mlineIndex = 0;
        g_object_get(transceiver, "codec-preferences", &preferences, "mlineindex", &mlineIndex, nullptr);
        if (preferences) {
            gst_caps_unref(preferences); // ours, or pinned before
            continue;
        }
        // Passes over transceivers whose index lies outside the remote sections, and sections
        // without Opus, whose payload type is negative. The range test must come first, as it
        // guards the lookup.
        if (mlineIndex >= guint(sections.sections().size()) ||
            sections.sections()[int(mlineIndex)].opusPayloadType < 0) {
            continue;
        }
        const QByteArray opus =
            QStringLiteral("application/x-rtp,media=audio,encoding-name=OPUS,clock-rate=48000,"
                           "encoding-params=(string)2,payload=(int)%1")
                .arg(sections.sections()[int(mlineIndex)].opusPayloadType)
                .toUtf8();
        preferences = gst_caps_from_string(opus.constData());
        g_object_set(transceiver, "codec-preferences", preferences, nullptr);
        gst_caps_unref(preferences);
    }
    g_array_unref(transceivers);
}

void PeerConnection::flushPendingCandidates() {
    // The list is emptied before any candidate is applied, so none can be applied twice.
    const QList<IceCandidate> pending = std::exchange(m_pendingCandidates, {});
    for (const IceCandidate& candidate : pending) {
        // A candidate that fits no section is logged and dropped, and the rest still go through;
        // the caller was told "done" when it was queued.
        if (MediaStatus applied = applyCandidate(candidate); !applied) {
            qCWarning(lcVoice) << "media: a candidate that came before the remote description is dropped:"
                               << applied.error().message;
        }
    }
}

void PeerConnection::announceCandidate(int mlineIndex, const QString& candidate) {
    if (m_closed) {
        return;
    }
    // applyDescription() keeps the local SDP before webrtcbin answers, so the mid can be found
    // even for candidates that come that early. Index and mid both go out, and the receiver may
    // use either.
    emit localIceCandidate(IceCandidate{candidate, mlineIndex, SdpSections(m_localSdp).midAt(mlineIndex)});
}

// Either property's notification reads both, so the second often finds nothing new and stays
// silent. States passed through before the queued read are not announced: new, checking, connected
// in quick succession may give just "connected".
void PeerConnection::readStates() {
    if (m_closed) {
        return; // close() has said "closed" already
    }
    GstWebRTCICEConnectionState ice = GST_WEBRTC_ICE_CONNECTION_STATE_NEW;
    GstWebRTCPeerConnectionState connection = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
    g_object_get(m_graph->webrtc, "ice-connection-state", &ice, "connection-state", &connection, nullptr);
    if (const auto now = stateOf(ice, IceConnectionState::Closed); now != m_iceState) {
        m_iceState = now;
        qCDebug(lcVoice) << "media: ICE" << iceConnectionStateName(now);
        emit iceConnectionStateChanged(now);
    }
    if (const auto now = stateOf(connection, PeerConnectionState::Closed); now != m_connectionState) {
        m_connectionState = now;
        qCDebug(lcVoice) << "media: connection" << peerConnectionStateName(now);
        emit connectionStateChanged(now);
    }
}

// --- data channels ---

MediaResult<DataChannel*> PeerConnection::createDataChannel(const DataChannelOptions& options) {
    if (m_closed) {
        return closedError();
    }
    GstStructure* settings = gst_structure_new("data-channel-options", "ordered", G_TYPE_BOOLEAN,
                                               gboolean(options.ordered), nullptr);
    // Left out when unset, which keeps webrtcbin's default of retransmitting without limit.
    if (options.maxRetransmits) {
        gst_structure_set(settings, "max-retransmits", G_TYPE_INT, *options.maxRetransmits, nullptr);
    }
    GstWebRTCDataChannel* channel = nullptr;
    g_signal_emit_by_name(m_graph->webrtc, "create-data-channel", options.label.toUtf8().constData(),
                          settings, &channel);
    gst_structure_free(settings);
    if (!channel) {
        return MediaError{u"webrtcbin made no data channel \"%1\""_s.arg(options.label)};
    }
    // The wrapper is a child of this object, so the destructor deletes it if nobody has before.
    // The reference returned by the signal is dropped right after, so DataChannel needs one of its
    // own; adoptRemoteDataChannel() relies on the same.
    auto* wrapped = new DataChannel(channel, this);
    g_object_unref(channel);
    return wrapped;
}

void PeerConnection::adoptRemoteDataChannel(GstWebRTCDataChannel* channel) {
    emit remoteDataChannelAdded(new DataChannel(channel, this));
}

// --- our tracks ---

MediaResult<LocalTrack*> PeerConnection::addLocalTrack(const LocalTrackSetup& setup) {
    if (m_closed) {
        return closedError();
    }
    MediaResult<std::unique_ptr<LocalTrack>> built =
        LocalTrack::build(m_graph->pipeline, m_graph->webrtc, setup);
    if (!built) {
        return built.error();
    }
    // The vector holds pointers, so the address handed to the caller stays good while the vector
    // grows, until removeLocalTrack() or the destructor.
    m_localTracks.push_back(std::move(built).value());
    return m_localTracks.back().get();
}

void PeerConnection::removeLocalTrack(LocalTrack* track) {
    // Only addresses are compared, so a null pointer or a track already removed is simply not
    // found.
    const auto found =
        std::find_if(m_localTracks.begin(), m_localTracks.end(),
                     [track](const std::unique_ptr<LocalTrack>& kept) { return kept.get() == track; });
    if (found == m_localTracks.end()) {
        return;
    }
    m_localTracks.erase(found); // its transceiver goes inactive
    // webrtcbin 1.22 does not notice a changed direction; said later, like webrtcbin's own.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!m_closed) {
                emit negotiationNeeded();
            }
        },
        Qt::QueuedConnection);
}

QList<LocalTrack*> PeerConnection::localTracks() const {
    QList<LocalTrack*> tracks;
    for (const auto& track : m_localTracks) {
        tracks << track.get();
    }
    return tracks;
}

// --- remote audio ---

void PeerConnection::adoptRemoteAudio(std::shared_ptr<GstPad> pad, const QString& mid,
                                      std::shared_ptr<RemoteAudioBranch> branch) {
    // The ids stay empty when the remote SDP has no section with this mid; refreshRemoteTracks()
    // catches up at the next remote description.
    RemoteAudioTrack track{mid, {}, {}};
    const SdpSections sections(m_remoteSdp);
    if (const SdpSections::Section* section = sections.sectionWithMid(mid)) {
        track.trackId = section->trackId;
        track.streamId = section->streamId;
    }
    m_remoteAudio.push_back(RemoteEntry{track, std::move(pad), std::move(branch)});
    // The mixer must learn the new input's latency, or it mixes before the input's audio arrives.
    gst_bin_recalculate_latency(GST_BIN(m_graph->pipeline));
    emit remoteAudioTrackAdded(track);
}

// Compares every known branch with the new remote SDP. A section that stops sending gives a
// removal, one that resumes an addition, and one whose ids change, say track "a" to "b", gives a
// removal of "a" and then an addition of "b". The branch stays in place while inactive, so
// resuming needs no new pad.
void PeerConnection::refreshRemoteTracks() {
    const SdpSections sections(m_remoteSdp);
    for (RemoteEntry& entry : m_remoteAudio) {
        const SdpSections::Section* section = sections.sectionWithMid(entry.track.mid);
        const bool sends = section && section->authorSends;
        const RemoteAudioTrack now{entry.track.mid, section ? section->trackId : QString(),
                                   section ? section->streamId : QString()};
        if (entry.active && (!sends || now != entry.track)) {
            entry.active = false;
            emit remoteAudioTrackRemoved(entry.track);
        }
        if (!entry.active && sends) {
            entry.active = true;
            // Only now, because the removal above has to carry the old ids.
            entry.track = now;
            emit remoteAudioTrackAdded(entry.track);
        }
    }
}

void PeerConnection::dropRemoteAudio(GstPad* pad) {
    const auto found = std::find_if(m_remoteAudio.begin(), m_remoteAudio.end(),
                                    [pad](const RemoteEntry& entry) { return entry.pad.get() == pad; });
    // Normal for pads whose stream went to the discarding sink: they never got an entry.
    if (found == m_remoteAudio.end()) {
        return;
    }
    // Copied out because the entry is erased before the signal, so that a slot asking
    // remoteAudioTracks() no longer sees the track. An inactive entry was announced as removed
    // when it became so, and is not announced again.
    const RemoteAudioTrack track = found->track;
    const bool wasActive = found->active;
    found->branch->remove();
    m_remoteAudio.erase(found);
    if (wasActive) {
        emit remoteAudioTrackRemoved(track);
    }
}

QList<RemoteAudioTrack> PeerConnection::remoteAudioTracks() const {
    QList<RemoteAudioTrack> tracks;
    for (const RemoteEntry& entry : m_remoteAudio) {
        if (entry.active) {
            tracks << entry.track;
        }
    }
    return tracks;
}

MediaStatus PeerConnection::setRemoteVolume(const QString& mid, double volume) {
    for (const RemoteEntry& entry : m_remoteAudio) {
        // Inactive entries match too, as their branch still exists and may be heard again.
        if (entry.track.mid == mid) {
            entry.branch->setVolume(volume);
            return {};
        }
    }
    return MediaError{u"no remote audio with mid \"%1\""_s.arg(mid)};
}

std::unique_ptr<AudioLevelTap> PeerConnection::tapRemoteAudio(const QString& mid, AudioFrameSink sink) {
    for (const RemoteEntry& entry : m_remoteAudio) {
        if (entry.track.mid == mid) {
            return entry.branch->tapLevels(std::move(sink));
        }
    }
    return nullptr;
}

// --- the bus ---

void PeerConnection::drainBus() {
    const QPointer<PeerConnection> alive(this);
    GstBus* bus = gst_element_get_bus(m_graph->pipeline);
    // One wake-up may stand for several messages, so the bus is read until empty. The message and
    // the bus are references of our own and can be released even after a slot has deleted this
    // object.
    while (alive) {
        GstMessage* message = gst_bus_pop(bus);
        if (!message) {
            break;
        }
        dispatch(message); // may delete this
        gst_message_unref(message);
    }
    gst_object_unref(bus);
}

void PeerConnection::dispatch(GstMessage* message) {
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR: {
        GError* error = nullptr;
        gchar* debug = nullptr;
        gst_message_parse_error(message, &error, &debug);
        const QString detail = takeErrorText(error);
        qCWarning(lcVoice) << "media:" << GST_OBJECT_NAME(GST_MESSAGE_SRC(message)) << detail
                           << (debug ? debug : "");
        g_free(debug);
        // Comes last, after the text is logged and `debug` is freed: a slot may delete this
        // object, so no member may be used afterwards.
        emit mediaFailed(detail);
        break;
    }
    case GST_MESSAGE_WARNING: {
        GError* warning = nullptr;
        gst_message_parse_warning(message, &warning, nullptr);
        qCInfo(lcVoice) << "media:" << GST_OBJECT_NAME(GST_MESSAGE_SRC(message)) << takeErrorText(warning);
        break;
    }
    case GST_MESSAGE_LATENCY:
        // Some element's latency has changed. Without working it out again, the pipeline would go
        // on with the old figure and play buffers too early or too late.
        gst_bin_recalculate_latency(GST_BIN(m_graph->pipeline));
        break;
    default:
        break;
    }
}

} // namespace zephrin
