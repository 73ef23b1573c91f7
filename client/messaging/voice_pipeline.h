#pragma once

#include "core/result.h"
#include "messaging/voice_format.h"

#include <QObject>
#include <memory>

class QSocketNotifier;
typedef struct _GstBus GstBus;
typedef struct _GstElement GstElement;
typedef struct _GstMessage GstMessage;

namespace zephrin {

// One recording's GStreamer pipeline: source → (voice clean-up) → encoder → muxer → file.
//
// Bus messages arrive through a socket notifier on the bus's poll descriptor: they reach the
// owner's thread with any Qt event dispatcher (GLib or not), without polling and without
// callbacks from GStreamer threads into Qt objects.
class VoicePipeline : public QObject {
    Q_OBJECT

public:
    // Where a failure began: at the microphone, or in encoding and writing the file.
    enum class Stage { Source, Output };

    struct Failure {
        Stage stage;
        QString detail;
    };

    struct Setup {
        // A gst-launch description of the audio source, e.g. "autoaudiosrc".
        QString source;
        VoiceFormat format;
        // Noise suppression and gain control (webrtcdsp) between source and encoder.
        bool cleanUpVoice = false;
        QString outputPath;
    };

    static Result<std::unique_ptr<VoicePipeline>, Failure> build(const Setup& setup);
    // Discards, unless `close` or `discard` already decided what becomes of the file.
    ~VoicePipeline() override;

    // Starts recording. Opening a device may block, so the state change runs on a GStreamer
    // worker thread; the outcome comes back as `audioStarted` or `failed`.
    void open();
    // Ends the stream; `ended` follows once the muxer has completed the file.
    void finish();
    // After `ended`: releases the source and closes the file, which stays; the owner takes it over.
    void close();
    // Releases the source and deletes the file, both on a worker thread a moment later: a stream
    // that is stuck or still opening must not hold up the caller.
    void discard();

signals:
    // Encoded audio flows and the pipeline is playing: from here on there is something to keep,
    // and `finish` is safe (an end of stream sent during the change to playing can deadlock).
    void audioStarted();
    void ended();
    void failed(zephrin::VoicePipeline::Stage stage, const QString& detail);

private:
    struct Workers;

    VoicePipeline(GstElement* pipeline, GstElement* source, const QString& outputPath);
    void drainBus();
    // Emits what the message means for the owner.
    void dispatch(GstMessage* message);
    bool fromSource(GstMessage* message) const;
    void announceStart();

    GstElement* m_pipeline;
    GstElement* m_source;
    GstBus* m_bus;
    QSocketNotifier* m_busNotifier = nullptr;
    std::shared_ptr<Workers> m_workers;
    bool m_playing = false;
    bool m_heardAudio = false;
    bool m_started = false;
    bool m_closed = false;
    bool m_discarded = false;
};

} // namespace zephrin
