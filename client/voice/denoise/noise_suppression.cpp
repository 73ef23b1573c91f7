#include "voice/denoise/noise_suppression.h"

#include "core/logging.h"
#include "voice/denoise/denoise_element.h"
#include "voice/denoise/denoiser.h"
#include "voice/denoise/realtime_stage.h"

#include <atomic>
#include <gst/gst.h>
#include <memory>

namespace zephrin {

namespace {

// Who settles an insertion's outcome: the probe, having finished before build looked, or build,
// having stopped waiting for a probe that runs later (which then logs its own failure).
enum InsertionState { Pending, Finished, Abandoned };

struct InsertionOutcome {
    std::atomic<int> state{Pending};
    // Written by the probe before it settles.
    QString error;
};

// The pad and element a probe callback works on, with references of its own: the callback may
// run later, on the streaming thread.
struct Relink {
    GstPad* upstream = nullptr;
    GstElement* element = nullptr;
    std::shared_ptr<InsertionOutcome> outcome = std::make_shared<InsertionOutcome>();

    Relink(GstPad* pad, GstElement* denoise)
        : upstream(GST_PAD(gst_object_ref(pad)))
        , element(GST_ELEMENT(gst_object_ref(denoise))) {}
    ~Relink() {
        gst_object_unref(upstream);
        gst_object_unref(element);
    }
};

void deleteRelink(gpointer data) {
    delete static_cast<Relink*>(data);
}

GstPad* staticPad(GstElement* element, const char* name) {
    return gst_element_get_static_pad(element, name);
}

QString insert(GstPad* upstream, GstElement* element) {
    GstPad* sink = staticPad(element, "sink");
    GstPad* source = staticPad(element, "src");
    GstPad* downstream = gst_pad_get_peer(upstream);
    QString error;
    if (downstream) {
        gst_pad_unlink(upstream, downstream);
    }
    if (gst_pad_link(upstream, sink) != GST_PAD_LINK_OK) {
        error = QStringLiteral("The denoise element does not fit the microphone's output (48 kHz mono F32).");
        if (downstream) {
            gst_pad_link(upstream, downstream);
        }
    } else if (downstream && gst_pad_link(source, downstream) != GST_PAD_LINK_OK) {
        error = QStringLiteral("The denoise element does not fit what the microphone fed.");
        gst_pad_unlink(upstream, sink);
        gst_pad_link(upstream, downstream);
    }
    if (downstream) {
        gst_object_unref(downstream);
    }
    gst_object_unref(sink);
    gst_object_unref(source);
    return error;
}

// upstream → (what it fed) becomes upstream → element → (what it fed).
GstPadProbeReturn insertElement(GstPad*, GstPadProbeInfo*, gpointer data) {
    auto* relink = static_cast<Relink*>(data);
    InsertionOutcome& outcome = *relink->outcome;
    outcome.error = insert(relink->upstream, relink->element);
    int pending = Pending;
    if (!outcome.state.compare_exchange_strong(pending, Finished) && !outcome.error.isEmpty()) {
        qCWarning(lcDenoise).noquote() << outcome.error;
    }
    return GST_PAD_PROBE_REMOVE;
}

void removeFromBin(GstElement* element) {
    gst_element_set_state(element, GST_STATE_NULL);
    if (GstObject* parent = gst_object_get_parent(GST_OBJECT(element))) {
        gst_bin_remove(GST_BIN(parent), element);
        gst_object_unref(parent);
    }
}

// (what fed the element) → element → (what it fed) becomes (what fed it) → (what it fed), and the
// element leaves its bin. Runs after any insertion still waiting on the same pad.
GstPadProbeReturn removeElement(GstPad*, GstPadProbeInfo*, gpointer data) {
    auto* relink = static_cast<Relink*>(data);
    GstPad* sink = staticPad(relink->element, "sink");
    GstPad* source = staticPad(relink->element, "src");
    GstPad* feeding = gst_pad_get_peer(sink);
    GstPad* fed = gst_pad_get_peer(source);
    if (feeding) {
        gst_pad_unlink(feeding, sink);
    }
    if (fed) {
        gst_pad_unlink(source, fed);
    }
    if (feeding && fed) {
        gst_pad_link(feeding, fed);
    }
    for (GstPad* pad : {feeding, fed, sink, source}) {
        if (pad) {
            gst_object_unref(pad);
        }
    }
    removeFromBin(relink->element);
    return GST_PAD_PROBE_REMOVE;
}

void logBypass(const QString& error) {
    qCWarning(lcDenoise).noquote() << "[RNNoise] AudioWorklet başlatılamadı, bypass:" << error;
}

} // namespace

struct NoiseSuppression::Pipeline {
    std::unique_ptr<Denoiser> denoiser;
    std::unique_ptr<RealtimeStage> stage;
    std::unique_ptr<DenoiseWorker> worker;
    // Our references; the bin holds its own while the element is in it.
    GstElement* element = nullptr;
    // The microphone's source pad, where the element goes in and comes out.
    GstPad* upstream = nullptr;

    ~Pipeline() {
        if (element) {
            attachDenoiseStage(element, nullptr);
        }
        // The thread first: it uses the denoiser and the stage's frames.
        worker.reset();
        stage.reset();
        if (denoiser) {
            denoiser->destroy();
        }
        if (element && upstream) {
            // At once when no buffer is passing, else right after the one that is.
            gst_pad_add_probe(upstream, GST_PAD_PROBE_TYPE_IDLE, removeElement, new Relink(upstream, element),
                              deleteRelink);
        } else if (element) {
            removeFromBin(element);
        }
        if (upstream) {
            gst_object_unref(upstream);
        }
        if (element) {
            gst_object_unref(element);
        }
    }
};

NoiseSuppression::NoiseSuppression(NoiseSuppressionBackend backend)
    : m_backend(std::move(backend)) {}

NoiseSuppression::~NoiseSuppression() {
    tearDown();
}

GstElement* NoiseSuppression::build(GstBin* bin, GstElement* input, bool enabled) {
    if (!enabled) {
        return input;
    }
    tearDown();
    Result<std::unique_ptr<Pipeline>, QString> started = start(bin, input);
    if (!started) {
        logBypass(started.error());
        tearDown();
        return input;
    }
    m_pipeline = std::move(started).value();
    m_pipeline->stage->toggle(true);
    return m_pipeline->element;
}

void NoiseSuppression::tearDown() {
    m_pipeline.reset();
}

bool NoiseSuppression::isActive() const {
    return m_pipeline != nullptr;
}

Result<std::unique_ptr<NoiseSuppression::Pipeline>, QString> NoiseSuppression::start(GstBin* bin,
                                                                                     GstElement* input) {
    if (!bin || !input) {
        return QStringLiteral("There is no microphone pipeline to put the denoiser in.");
    }
    if (!gst_is_initialized()) {
        return QStringLiteral("GStreamer is not initialised.");
    }
    Result<std::unique_ptr<RnnoiseLibrary>, QString> library = m_backend.loadLibrary();
    if (!library) {
        return library.error();
    }
    Result<std::unique_ptr<Denoiser>, QString> denoiser = Denoiser::create(std::move(library).value());
    if (!denoiser) {
        return denoiser.error();
    }

    if (denoiser.value()->frameSize() != RealtimeStage::FRAME_SIZE) {
        return QStringLiteral("RNNoise's frame is %1 samples; the stage cuts frames of %2.")
            .arg(denoiser.value()->frameSize())
            .arg(RealtimeStage::FRAME_SIZE);
    }
    auto pipeline = std::make_unique<Pipeline>();
    pipeline->denoiser = std::move(denoiser).value();
    pipeline->stage = std::make_unique<RealtimeStage>();
    Denoiser* frames = pipeline->denoiser.get();
    Result<std::unique_ptr<DenoiseWorker>, QString> worker = DenoiseWorker::start(
        pipeline->stage->port(),
        [frames, reported = false](DenoiseFrame& frame) mutable {
            const std::optional<QString> error = denoiseAudioFrame(*frames, frame);
            if (error && !reported) {
                // Once per build: the stage plays the unprocessed copy of every such frame.
                qCWarning(lcDenoise).noquote() << "A frame could not be denoised:" << *error;
                reported = true;
            }
            return !error;
        },
        m_backend.startThread);
    if (!worker) {
        return worker.error();
    }
    pipeline->worker = std::move(worker).value();

    pipeline->upstream = staticPad(input, "src");
    if (!pipeline->upstream) {
        return QStringLiteral("The microphone element has no source pad.");
    }
    pipeline->element = GST_ELEMENT(gst_object_ref_sink(createDenoiseElement()));
    attachDenoiseStage(pipeline->element, pipeline->stage.get());
    if (!gst_bin_add(bin, pipeline->element)) {
        return QStringLiteral("The denoise element could not join the microphone pipeline.");
    }
    if (!gst_element_sync_state_with_parent(pipeline->element)) {
        return QStringLiteral("The denoise element could not start with the microphone pipeline.");
    }
    auto* relink = new Relink(pipeline->upstream, pipeline->element);
    const std::shared_ptr<InsertionOutcome> outcome = relink->outcome;
    // At once when no buffer is passing (always so before the pipeline plays), else right after
    // the one that is.
    gst_pad_add_probe(pipeline->upstream, GST_PAD_PROBE_TYPE_IDLE, insertElement, relink, deleteRelink);
    int pending = Pending;
    if (!outcome->state.compare_exchange_strong(pending, Abandoned) && !outcome->error.isEmpty()) {
        return outcome->error;
    }
    return pipeline;
}

} // namespace zephrin
