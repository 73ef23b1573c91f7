/*
 * Records voice to a file through a GStreamer pipeline running from the source over conversion,
 * optional clean-up, encoder and muxer to a file sink. Building only assembles and links the
 * elements; open() then starts them on a worker thread. Everything the streaming and worker
 * threads have to report is posted on the bus, whose descriptor wakes the owner's event loop, and
 * the signals are emitted from there. A recording ends either with finish(), the ended signal and
 * close(), which keeps the file, or with discard(), which removes it.
 */
#include "messaging/voice_pipeline.h"

#include "core/logging.h"

#include <QFile>
#include <QPointer>
#include <QSocketNotifier>
#include <gst/gst.h>
#include <mutex>

namespace zephrin {

namespace {

// These names link the messages posted from other threads to their handling in dispatch(), so both
// sides must use the same constants.
constexpr const char* kFirstAudioMessage = "zephrin-voice-first-audio";
constexpr const char* kOpenFailedMessage = "zephrin-voice-open-failed";

// Voice is mono; 48 kHz is what Opus codes natively and one of the rates webrtcdsp takes.
constexpr const char* kRawCaps = "audio/x-raw,rate=48000,channels=1";

void postApplicationMessage(GstElement* element, const char* name) {
    gst_element_post_message(element,
                             gst_message_new_application(GST_OBJECT(element), gst_structure_new_empty(name)));
}

// Runs on a streaming thread: says once that encoded audio exists.
GstPadProbeReturn announceFirstAudio(GstPad* pad, GstPadProbeInfo* info, gpointer) {
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (buffer && GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_HEADER)) {
        return GST_PAD_PROBE_OK; // codec headers are not audio
    }
    // The probe holds no pointer to the recorder; it reaches the bus through the encoder that owns
    // the pad, and does nothing if the pad has no parent any more.
    GstElement* encoder = gst_pad_get_parent_element(pad);
    if (encoder) {
        postApplicationMessage(encoder, kFirstAudioMessage);
        gst_object_unref(encoder);
    }
    // Removing the probe makes this a single announcement; header buffers returned earlier and
    // left it in place.
    return GST_PAD_PROBE_REMOVE;
}

// Takes over the error and frees it, so callers must not use or clear it afterwards. Null is
// accepted.
QString errorText(GError* error) {
    QString text = error ? QString::fromUtf8(error->message) : QStringLiteral("unknown error");
    g_clear_error(&error);
    return text;
}

// Returns null for a factory that is not installed and keeps the first such name in `missing`, so
// build() can create the whole chain and check once.
GstElement* makeElement(const char* factory, QString* missing) {
    GstElement* element = gst_element_factory_make(factory, nullptr);
    if (!element && missing->isEmpty()) {
        *missing = QString::fromLatin1(factory);
    }
    return element;
}

} // namespace

// What the owner and the GStreamer worker threads share. State changes that may block (opening a
// device, stopping a stuck stream) run on workers; the flags make sure that a discard during the
// opening stops the pipeline only after it, never before.
struct VoicePipeline::Workers {
    std::mutex mutex;
    bool opening = false;
    bool abandoned = false;
    QString outputPath;

    // `work` runs on a worker thread with `pipeline`, which stays alive until it returns.
    static void run(GstElement* pipeline, const std::shared_ptr<Workers>& workers,
                    void (*work)(GstElement*, Workers&)) {
        // Each call carries its own reference to the shared state, so the worker can still use it
        // after the VoicePipeline has been destroyed.
        struct Call {
            std::shared_ptr<Workers> workers;
            void (*work)(GstElement*, Workers&);
        };
        gst_element_call_async(
            pipeline,
            [](GstElement* element, gpointer data) {
                Call* call = static_cast<Call*>(data);
                call->work(element, *call->workers);
            },
            new Call{workers, work}, [](gpointer data) { delete static_cast<Call*>(data); });
    }

    static void stopAndRemove(GstElement* pipeline, Workers& workers) {
        // The stop comes first because it makes the sink close its file before the file is
        // removed.
        gst_element_set_state(pipeline, GST_STATE_NULL);
        QFile::remove(workers.outputPath);
    }

    static void open(GstElement* pipeline, Workers& workers) {
        // Runs without the lock, since opening a device may take long and discard() must be able
        // to take the mutex meanwhile to set `abandoned`.
        const GstStateChangeReturn result = gst_element_set_state(pipeline, GST_STATE_PLAYING);
        std::unique_lock lock(workers.mutex);
        workers.opening = false;
        if (workers.abandoned) {
            // The flags are settled by now, so the lock is released before a stop that may block;
            // otherwise the owner could wait on it.
            lock.unlock();
            stopAndRemove(pipeline, workers);
        } else if (result == GST_STATE_CHANGE_FAILURE) {
            // Usually the failing element has posted an error already; this covers silent ones.
            postApplicationMessage(pipeline, kOpenFailedMessage);
        }
    }
};

Result<std::unique_ptr<VoicePipeline>, VoicePipeline::Failure> VoicePipeline::build(const Setup& setup) {
    GError* parseError = nullptr;
    // TRUE gives the bin ghost pads for its unlinked ends, so a description of several elements
    // links like a single one. The fatal-errors flag makes a faulty description return null
    // instead of a partly built bin.
    GstElement* source = gst_parse_bin_from_description_full(setup.source.toUtf8().constData(), TRUE, nullptr,
                                                             GST_PARSE_FLAG_FATAL_ERRORS, &parseError);
    if (!source) {
        return Failure{Stage::Source, errorText(parseError)};
    }
    g_clear_error(&parseError);

    QString missing;
    GstElement* rawFormat = makeElement("capsfilter", &missing);
    QList<GstElement*> chain{source, makeElement("audioconvert", &missing),
                             makeElement("audioresample", &missing), rawFormat};
    if (setup.cleanUpVoice) {
        GstElement* dsp = makeElement("webrtcdsp", &missing);
        if (dsp) {
            // Echo cancellation needs the played signal through a webrtcechoprobe, which the
            // app's playback does not provide; without one webrtcdsp refuses to start.
            g_object_set(dsp, "echo-cancel", FALSE, "noise-suppression", TRUE, "gain-control", TRUE, nullptr);
        }
        // The second audioconvert adapts the clean-up's output format to what the encoder accepts.
        chain << dsp << makeElement("audioconvert", &missing);
    }
    GstElement* encoder = makeElement(setup.format.encoder.constData(), &missing);
    GstElement* sink = makeElement("filesink", &missing);
    chain << encoder << makeElement(setup.format.muxer.constData(), &missing) << sink;

    GstElement* pipeline = gst_pipeline_new("voice-message");
    for (GstElement* element : chain) {
        if (element) {
            gst_bin_add(GST_BIN(pipeline), element); // the pipeline owns it from here
        }
    }
    // Checked only after the elements that do exist were added, so releasing the pipeline frees
    // them all, the source included.
    if (!missing.isEmpty()) {
        gst_object_unref(pipeline);
        return Failure{Stage::Output, QStringLiteral("GStreamer element %1 is missing").arg(missing)};
    }

    GstCaps* caps = gst_caps_from_string(kRawCaps);
    g_object_set(rawFormat, "caps", caps, nullptr);
    gst_caps_unref(caps);
    g_object_set(sink, "location", QFile::encodeName(setup.outputPath).constData(), nullptr);

    for (qsizetype i = 1; i < chain.size(); ++i) {
        if (!gst_element_link(chain[i - 1], chain[i])) {
            // The first link joins the source to the converter, so its failure is put down to the
            // source and later ones to the output. The text is built before the pipeline is
            // released, as the names belong to its elements.
            const Failure failure{i == 1 ? Stage::Source : Stage::Output,
                                  QStringLiteral("%1 does not link to %2")
                                      .arg(QString::fromUtf8(GST_OBJECT_NAME(chain[i - 1])),
                                           QString::fromUtf8(GST_OBJECT_NAME(chain[i])))};
            gst_object_unref(pipeline);
            return failure;
        }
    }

    // Probing the encoder's output rather than the microphone side means the start is announced
    // only when encoded data is really flowing.
    GstPad* encoded = gst_element_get_static_pad(encoder, "src");
    gst_pad_add_probe(encoded, GST_PAD_PROBE_TYPE_BUFFER, &announceFirstAudio, nullptr, nullptr);
    gst_object_unref(encoded);

    return std::unique_ptr<VoicePipeline>(new VoicePipeline(pipeline, source, setup.outputPath));
}

VoicePipeline::VoicePipeline(GstElement* pipeline, GstElement* source, const QString& outputPath)
    : m_pipeline(pipeline)
    , m_source(source)
    , m_bus(gst_element_get_bus(pipeline))
    , m_workers(std::make_shared<Workers>()) {
    m_workers->outputPath = outputPath;
    GPollFD pollFd;
    gst_bus_get_pollfd(m_bus, &pollFd);
    // The notifier fires in the thread this object lives in, so bus messages are handled there and
    // not on GStreamer's threads.
    m_busNotifier = new QSocketNotifier(pollFd.fd, QSocketNotifier::Read, this);
    connect(m_busNotifier, &QSocketNotifier::activated, this, &VoicePipeline::drainBus);
}

VoicePipeline::~VoicePipeline() {
    // An object destroyed without close() or discard() counts as abandoned, and its file goes too.
    // The worker started for that keeps its own reference to the pipeline, so the release below
    // does not cut it short.
    if (!m_closed && !m_discarded) {
        discard();
    }
    delete m_busNotifier; // before the bus and its descriptor go
    gst_object_unref(m_bus);
    gst_object_unref(m_pipeline);
}

void VoicePipeline::open() {
    {
        std::lock_guard lock(m_workers->mutex);
        // Set before the worker is started: were it set inside the worker, an early discard()
        // could see no opening in progress and schedule its stop ahead of the start.
        m_workers->opening = true;
    }
    Workers::run(m_pipeline, m_workers, &Workers::open);
}

void VoicePipeline::finish() {
    // End-of-stream has to pass through the encoder and muxer so that they can flush and complete
    // the file. The ended signal follows once the message returns on the bus, and close() should
    // wait for it.
    gst_element_send_event(m_pipeline, gst_event_new_eos());
}

void VoicePipeline::close() {
    // Keeps the destructor from discarding, and so deleting, the finished recording.
    m_closed = true;
    m_busNotifier->setEnabled(false);
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
}

void VoicePipeline::discard() {
    // Once only: a later call must not delete a new file that has taken over the name.
    if (m_discarded) {
        return;
    }
    m_discarded = true;
    // Besides stopping new wake-ups, this ends a drainBus() loop that is running further up the
    // stack, so no more signals follow a discard.
    m_busNotifier->setEnabled(false);
    // Held while choosing, so the opening worker either sees `abandoned` or has already cleared
    // `opening`; exactly one of the two paths stops the pipeline.
    std::lock_guard lock(m_workers->mutex);
    if (m_workers->opening) {
        m_workers->abandoned = true; // the opening worker stops it when done
    } else {
        Workers::run(m_pipeline, m_workers, &Workers::stopAndRemove);
    }
}

void VoicePipeline::drainBus() {
    const QPointer<VoicePipeline> alive(this);
    // Both conditions are tested again after each message, because a slot connected to a signal
    // may have closed, discarded or deleted this object. The guard pointer is read first, before
    // any member.
    while (alive && m_busNotifier->isEnabled()) {
        GstMessage* message = gst_bus_pop(m_bus);
        if (!message) {
            return;
        }
        dispatch(message); // may shut this pipeline down or even delete it
        // The popped message is owned here and not by the bus, so releasing it is valid even after
        // the object is gone.
        gst_message_unref(message);
    }
}

void VoicePipeline::dispatch(GstMessage* message) {
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR: {
        GError* error = nullptr;
        gchar* debug = nullptr;
        gst_message_parse_error(message, &error, &debug);
        const QString detail = errorText(error);
        qCWarning(lcMessaging) << "voice recording:" << GST_OBJECT_NAME(GST_MESSAGE_SRC(message)) << detail
                               << (debug ? debug : "");
        g_free(debug);
        emit failed(fromSource(message) ? Stage::Source : Stage::Output, detail);
        break;
    }
    case GST_MESSAGE_WARNING: {
        GError* warning = nullptr;
        gst_message_parse_warning(message, &warning, nullptr);
        qCInfo(lcMessaging) << "voice recording:" << errorText(warning);
        break;
    }
    case GST_MESSAGE_EOS:
        emit ended();
        break;
    case GST_MESSAGE_STATE_CHANGED:
        // Elements inside the pipeline post their own state changes on the same bus; only the
        // pipeline's own tells that the whole chain is playing.
        if (GST_MESSAGE_SRC(message) == GST_OBJECT(m_pipeline)) {
            GstState state = GST_STATE_NULL;
            gst_message_parse_state_changed(message, nullptr, &state, nullptr);
            m_playing = state == GST_STATE_PLAYING;
            announceStart();
        }
        break;
    case GST_MESSAGE_APPLICATION: {
        const GstStructure* structure = gst_message_get_structure(message);
        if (gst_structure_has_name(structure, kFirstAudioMessage)) {
            m_heardAudio = true;
            announceStart();
        } else if (gst_structure_has_name(structure, kOpenFailedMessage)) {
            emit failed(Stage::Source, QStringLiteral("the audio source could not be opened"));
        }
        break;
    }
    default:
        break;
    }
}

void VoicePipeline::announceStart() {
    // The playing state and the first audio arrive as separate messages in either order, so both
    // handlers call this and the later one triggers the signal, once per object.
    if (m_playing && m_heardAudio && !m_started) {
        m_started = true;
        emit audioStarted();
    }
}

bool VoicePipeline::fromSource(GstMessage* message) const {
    GstObject* origin = GST_MESSAGE_SRC(message);
    // The source may be a bin, and an error is posted by the element inside it that failed, so its
    // ancestors are checked as well.
    return origin == GST_OBJECT(m_source) || gst_object_has_as_ancestor(origin, GST_OBJECT(m_source));
}

} // namespace zephrin
