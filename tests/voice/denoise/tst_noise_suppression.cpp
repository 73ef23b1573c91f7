#include "fake_rnnoise.h"
#include "voice/denoise/noise_suppression.h"
#include "wav_file.h"

#include <QTest>
#include <cmath>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <limits>
#include <mutex>

using namespace zephrin;
using namespace zephrin::testing;

namespace {

constexpr std::size_t kFrame = 480;
const char* const kMicrophoneCaps = "audio/x-raw,format=F32LE,rate=48000,channels=1,layout=interleaved";

// What a build loaded and started, counted by a backend around the real or a fake library.
struct Counters {
    std::atomic<int> loads{0};
    std::atomic<int> threadsStarted{0};
    // Started and not yet finished.
    std::atomic<int> threadsRunning{0};
};

using LibraryLoader = std::function<Result<std::unique_ptr<RnnoiseLibrary>, QString>()>;

NoiseSuppressionBackend countingBackend(const std::shared_ptr<Counters>& counters,
                                        LibraryLoader load = loadRnnoise, ThreadStarter start = startThread) {
    NoiseSuppressionBackend backend;
    backend.loadLibrary = [counters, load] {
        ++counters->loads;
        return load();
    };
    backend.startThread = [counters, start](std::function<void()> body) {
        ++counters->threadsStarted;
        ++counters->threadsRunning;
        auto thread = start([counters, body] {
            body();
            --counters->threadsRunning;
        });
        if (!thread) {
            --counters->threadsRunning;
        }
        return thread;
    };
    return backend;
}

// RNNoise replaced by a library that negates every frame: a denoised frame is the input frame
// with its sign turned.
LibraryLoader negatingLibrary(std::function<void(FakeRnnoise&)> setUp = {}) {
    return [setUp]() -> Result<std::unique_ptr<RnnoiseLibrary>, QString> {
        auto library = std::make_unique<FakeRnnoise>(std::make_shared<FakeRnnoise::Log>());
        library->outputGain = -1.0f;
        if (setUp) {
            setUp(*library);
        }
        return std::unique_ptr<RnnoiseLibrary>(std::move(library));
    };
}

// How fast the sink takes audio: as fast as it comes, or at the clock's pace like a live one.
enum class Pace { AsFastAsPossible, RealTime };

// A microphone pipeline: `source` ending in a capsfilter named "mic" (48 kHz mono F32), and an
// application sink that collects everything it receives.
class MicrophonePipeline {
public:
    explicit MicrophonePipeline(const QString& source, Pace pace = Pace::AsFastAsPossible) {
        GError* error = nullptr;
        const QString description = source + QStringLiteral(" ! capsfilter name=mic caps=") + kMicrophoneCaps;
        m_pipeline = gst_parse_launch(description.toUtf8().constData(), &error);
        if (error) {
            qWarning("%s", error->message);
            g_clear_error(&error);
        }
        microphone = gst_bin_get_by_name(bin(), "mic");
        sink = gst_element_factory_make("appsink", "published");
        g_object_set(sink, "sync", pace == Pace::RealTime, "emit-signals", FALSE, nullptr);
        GstCaps* caps = gst_caps_from_string(kMicrophoneCaps);
        gst_app_sink_set_caps(GST_APP_SINK(sink), caps);
        gst_caps_unref(caps);
        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = &MicrophonePipeline::onSample;
        gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, this, nullptr);
        gst_bin_add(bin(), sink);
    }

    ~MicrophonePipeline() {
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        gst_object_unref(microphone);
        gst_object_unref(m_pipeline);
    }

    GstBin* bin() const { return GST_BIN(m_pipeline); }

    bool linkToSink(GstElement* published) { return gst_element_link(published, sink); }

    bool play() { return gst_element_set_state(m_pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE; }

    // True at the end of the stream; false on an error or after a minute.
    bool waitForEnd() {
        GstBus* bus = gst_element_get_bus(m_pipeline);
        GstMessage* message = gst_bus_timed_pop_filtered(
            bus, 60 * GST_SECOND, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        const bool ended = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
        if (message) {
            gst_message_unref(message);
        }
        gst_object_unref(bus);
        return ended;
    }

    std::vector<float> received() {
        std::lock_guard lock(m_mutex);
        return m_samples;
    }

    std::size_t receivedCount() {
        std::lock_guard lock(m_mutex);
        return m_samples.size();
    }

    int denoiseElements() const {
        int count = 0;
        GstIterator* elements = gst_bin_iterate_elements(bin());
        GValue item = G_VALUE_INIT;
        while (gst_iterator_next(elements, &item) == GST_ITERATOR_OK) {
            auto* element = GST_ELEMENT(g_value_get_object(&item));
            count += QByteArray(G_OBJECT_TYPE_NAME(element)) == "ZephrinDenoise";
            g_value_reset(&item);
        }
        g_value_unset(&item);
        gst_iterator_free(elements);
        return count;
    }

    GstElement* microphone = nullptr;
    GstElement* sink = nullptr;

private:
    static GstFlowReturn onSample(GstAppSink* appSink, gpointer data) {
        auto* self = static_cast<MicrophonePipeline*>(data);
        GstSample* sample = gst_app_sink_pull_sample(appSink);
        GstMapInfo map;
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            const auto* samples = reinterpret_cast<const float*>(map.data);
            std::lock_guard lock(self->m_mutex);
            self->m_samples.insert(self->m_samples.end(), samples, samples + map.size / sizeof(float));
            gst_buffer_unmap(buffer, &map);
        }
        gst_sample_unref(sample);
        return GST_FLOW_OK;
    }

    GstElement* m_pipeline = nullptr;
    std::mutex m_mutex;
    std::vector<float> m_samples;
};

QString fixture(const char* name) {
    return QStringLiteral(ZEPHRIN_DENOISE_FIXTURES "/") + QString::fromLatin1(name);
}

QString noisyFileSource() {
    return QStringLiteral("filesrc location=%1 ! wavparse ! audioconvert")
        .arg(fixture("noisy_white_5db.wav"));
}

// The fixture as the pipeline's F32 samples.
std::vector<float> noisyInput() {
    std::vector<float> samples = readWavSamples(fixture("noisy_white_5db.wav"));
    for (float& sample : samples) {
        sample /= 32768.0f;
    }
    return samples;
}

// Every whole frame of `input` plays in `output`, unprocessed or negated, each at a delay no
// smaller than the one before and no larger than three frames; the counts of each, or a fault.
struct FrameMatch {
    int unprocessed = 0;
    int negated = 0;
    QString fault;
};

FrameMatch matchFrames(const std::vector<float>& input, const std::vector<float>& output) {
    FrameMatch match;
    std::size_t lag = 0;
    for (std::size_t n = 0; kFrame * (n + 4) <= std::min(input.size(), output.size()); ++n) {
        bool found = false;
        for (std::size_t candidate = std::max(lag, kFrame); candidate <= 3 * kFrame && !found; ++candidate) {
            for (const float sign : {1.0f, -1.0f}) {
                bool same = true;
                for (std::size_t i = 0; i < kFrame && same; ++i) {
                    same = output[kFrame * n + candidate + i] == sign * input[kFrame * n + i];
                }
                if (same) {
                    (sign > 0 ? match.unprocessed : match.negated) += 1;
                    lag = candidate;
                    found = true;
                    break;
                }
            }
        }
        if (!found) {
            match.fault = QStringLiteral("frame %1 does not play whole at a delay from %2 to %3")
                              .arg(n)
                              .arg(lag)
                              .arg(3 * kFrame);
            return match;
        }
    }
    return match;
}

// Nothing of a build is left, no thread, no element, and the microphone (linked to the sink)
// plays the fixture to the sink unchanged.
void verifyNothingLeft(const NoiseSuppression& suppression, const Counters& counters,
                       MicrophonePipeline& pipeline) {
    QVERIFY(!suppression.isActive());
    QCOMPARE(counters.threadsRunning.load(), 0);
    QCOMPARE(pipeline.denoiseElements(), 0);
    QVERIFY(pipeline.play());
    QVERIFY(pipeline.waitForEnd());
    QCOMPARE(pipeline.received(), noisyInput());
}

// Catches this process's log lines.
class LogCapture {
public:
    LogCapture() {
        s_capture = this;
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() {
        qInstallMessageHandler(m_previous);
        s_capture = nullptr;
    }

    QStringList lines() {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

private:
    static void handle(QtMsgType, const QMessageLogContext& context, const QString& message) {
        std::lock_guard lock(s_capture->m_mutex);
        s_capture->m_lines << QStringLiteral("%1: %2").arg(QString::fromLatin1(context.category), message);
    }

    static inline LogCapture* s_capture = nullptr;
    QtMessageHandler m_previous = nullptr;
    std::mutex m_mutex;
    QStringList m_lines;
};

} // namespace

class TestNoiseSuppression : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(gst_init_check(nullptr, nullptr, nullptr)); }

    // Off: the very input, and nothing loaded, started or added.
    void offReturnsTheInputAndMakesNothing() {
        auto counters = std::make_shared<Counters>();
        NoiseSuppression suppression(countingBackend(counters));
        MicrophonePipeline pipeline(noisyFileSource());
        QCOMPARE(suppression.build(pipeline.bin(), pipeline.microphone, false), pipeline.microphone);
        QVERIFY(!suppression.isActive());
        QCOMPARE(counters->loads.load(), 0);
        QCOMPARE(counters->threadsStarted.load(), 0);
        QCOMPARE(pipeline.denoiseElements(), 0);
    }

    // A failed load, allocation or thread start: the input comes back, the line is logged under
    // the noise suppression category, nothing is left behind, and the raw audio flows.
    void failureFallsBackToTheInput_data() {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QString>("reason");
        QTest::newRow("load") << "load"
                              << "no module";
        QTest::newRow("allocation") << "allocation"
                                    << "Failed to allocate DenoiseState or PCM buffers.";
        QTest::newRow("thread start") << "thread"
                                      << "no threads left";
        QTest::newRow("frame size") << "frame size"
                                    << "RNNoise's frame is 512 samples; the stage cuts frames of 480.";
    }

    void failureFallsBackToTheInput() {
        QFETCH(QString, failing);
        QFETCH(QString, reason);
        auto counters = std::make_shared<Counters>();
        LibraryLoader load = negatingLibrary();
        if (failing == "load") {
            load = [] {
                return Result<std::unique_ptr<RnnoiseLibrary>, QString>(QStringLiteral("no module"));
            };
        } else if (failing == "allocation") {
            load = negatingLibrary([](FakeRnnoise& library) { library.failAllocation = 2; });
        } else if (failing == "frame size") {
            load = negatingLibrary([](FakeRnnoise& library) { library.reportedFrameSize = 512; });
        }
        ThreadStarter start = startThread;
        if (failing == "thread") {
            start = [](std::function<void()>) {
                return Result<std::thread, QString>(QStringLiteral("no threads left"));
            };
        }
        NoiseSuppression suppression(countingBackend(counters, load, start));
        MicrophonePipeline pipeline(noisyFileSource());
        QStringList logged;
        {
            LogCapture log;
            QCOMPARE(suppression.build(pipeline.bin(), pipeline.microphone, true), pipeline.microphone);
            logged = log.lines();
        }
        QCOMPARE(logged, QStringList{"zephrin.voice.denoise: [RNNoise] AudioWorklet başlatılamadı, bypass: " +
                                     reason});
        QVERIFY(pipeline.linkToSink(pipeline.microphone));
        verifyNothingLeft(suppression, *counters, pipeline);
    }

    // File → stage → sink with a library that negates, the file read as fast as it goes: the
    // audio comes through whole, every frame either denoised or unprocessed (how many of each
    // depends on how the threads run), at most three frames late.
    void stageSitsInThePublishedPath() {
        auto counters = std::make_shared<Counters>();
        NoiseSuppression suppression(countingBackend(counters, negatingLibrary()));
        MicrophonePipeline pipeline(noisyFileSource());
        GstElement* published = suppression.build(pipeline.bin(), pipeline.microphone, true);
        QVERIFY(published != pipeline.microphone);
        QVERIFY(suppression.isActive());
        QVERIFY(pipeline.linkToSink(published));
        QVERIFY(pipeline.play());
        QVERIFY(pipeline.waitForEnd());

        const std::vector<float> input = noisyInput();
        const std::vector<float> output = pipeline.received();
        QCOMPARE(output.size(), input.size());
        QVERIFY(std::all_of(output.begin(), output.begin() + kFrame,
                            [](float sample) { return sample == 0.0f; }));
        const FrameMatch match = matchFrames(input, output);
        QVERIFY2(match.fault.isEmpty(), qPrintable(match.fault));
        qInfo("%d frames denoised, %d unprocessed", match.negated, match.unprocessed);
    }

    // With RNNoise itself, in 10 ms buffers at the pace of a microphone: the worker keeps up, so
    // the published audio has much less noise than the input (5 dB below the speech).
    void rnnoiseDenoisesAtMicrophonePace() {
        NoiseSuppression suppression;
        MicrophonePipeline pipeline(noisyFileSource() + " ! audiobuffersplit output-buffer-duration=1/100",
                                    Pace::RealTime);
        GstElement* published = suppression.build(pipeline.bin(), pipeline.microphone, true);
        QVERIFY(published != pipeline.microphone);
        QVERIFY(pipeline.linkToSink(published));
        QVERIFY(pipeline.play());
        QVERIFY(pipeline.waitForEnd());
        const std::vector<float> output = pipeline.received();
        QCOMPARE(output.size(), noisyInput().size());

        // The second half, past RNNoise's first frames. In 10 ms blocks every frame lands on the
        // 480-sample grid, one to three frames late, and a denoised one a frame later still
        // (RNNoise's own delay); each frame is held against the clean speech at the delay that
        // fits it best, so an unprocessed frame counts with its noise and the delay may grow.
        const std::vector<float> clean = readWavSamples(fixture("clean.wav"));
        double signal = 0;
        double error = 0;
        for (std::size_t start = output.size() / 2 / kFrame * kFrame; start + kFrame <= output.size();
             start += kFrame) {
            double frameError = std::numeric_limits<double>::max();
            for (std::size_t lag = kFrame; lag <= 4 * kFrame; lag += kFrame) {
                double sum = 0;
                for (std::size_t i = start; i < start + kFrame; ++i) {
                    const double wanted = clean[i - lag] / 32768.0;
                    sum += (output[i] - wanted) * (output[i] - wanted);
                }
                frameError = std::min(frameError, sum);
            }
            for (std::size_t i = start; i < start + kFrame; ++i) {
                signal += double(clean[i - 2 * kFrame]) * clean[i - 2 * kFrame] / (32768.0 * 32768.0);
            }
            error += frameError;
        }
        const double snr = 10 * std::log10(signal / error);
        qInfo("signal-to-noise ratio after the published path: %.1f dB", snr);
        QVERIFY(snr > 9.0);
    }

    // A second build tears the first down: one element in the pipeline, one worker thread.
    void secondBuildReplacesTheFirst() {
        auto counters = std::make_shared<Counters>();
        NoiseSuppression suppression(countingBackend(counters, negatingLibrary()));
        MicrophonePipeline pipeline(noisyFileSource());
        GstElement* first = suppression.build(pipeline.bin(), pipeline.microphone, true);
        QVERIFY(pipeline.linkToSink(first));
        GstElement* second = suppression.build(pipeline.bin(), pipeline.microphone, true);
        QVERIFY(second != first && second != pipeline.microphone);
        QCOMPARE(pipeline.denoiseElements(), 1);
        QCOMPARE(counters->threadsStarted.load(), 2);
        QCOMPARE(counters->threadsRunning.load(), 1);
        // The second sits where the first was: microphone → second → sink.
        QVERIFY(pipeline.play());
        QVERIFY(pipeline.waitForEnd());
        QCOMPARE(pipeline.received().size(), noisyInput().size());
        QVERIFY(matchFrames(noisyInput(), pipeline.received()).fault.isEmpty());
    }

    // Tear-down before any build and twice in a row does nothing; after one it stops the thread
    // and puts the microphone back in front of the sink.
    void tearDownIsSafeAtAnyTime() {
        auto counters = std::make_shared<Counters>();
        NoiseSuppression suppression(countingBackend(counters, negatingLibrary()));
        suppression.tearDown();
        MicrophonePipeline pipeline(noisyFileSource());
        QVERIFY(pipeline.linkToSink(suppression.build(pipeline.bin(), pipeline.microphone, true)));
        suppression.tearDown();
        suppression.tearDown();
        verifyNothingLeft(suppression, *counters, pipeline);
    }

    // Built and torn down while a live source plays: the element goes in and out of the running
    // path and the audio never stops.
    void buildAndTearDownWhilePlaying() {
        auto counters = std::make_shared<Counters>();
        NoiseSuppression suppression(countingBackend(counters, negatingLibrary()));
        MicrophonePipeline pipeline(
            QStringLiteral("audiotestsrc is-live=true wave=white-noise samplesperbuffer=480"));
        QVERIFY(pipeline.linkToSink(pipeline.microphone));
        QVERIFY(pipeline.play());
        QTRY_VERIFY_WITH_TIMEOUT(pipeline.receivedCount() > 10 * kFrame, 10000);

        GstElement* published = suppression.build(pipeline.bin(), pipeline.microphone, true);
        QVERIFY(published != pipeline.microphone);
        QCOMPARE(pipeline.denoiseElements(), 1);
        const std::size_t atBuild = pipeline.receivedCount();
        QTRY_VERIFY_WITH_TIMEOUT(pipeline.receivedCount() > atBuild + 20 * kFrame, 10000);
        std::vector<float> sinceBuild = pipeline.received();
        sinceBuild.erase(sinceBuild.begin(), sinceBuild.begin() + atBuild);
        QVERIFY2(
            std::any_of(sinceBuild.begin(), sinceBuild.end(), [](float sample) { return sample != 0.0f; }),
            "audio after the build");

        suppression.tearDown();
        QCOMPARE(counters->threadsRunning.load(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(pipeline.denoiseElements(), 0, 10000);
        const std::size_t atTearDown = pipeline.receivedCount();
        QTRY_VERIFY_WITH_TIMEOUT(pipeline.receivedCount() > atTearDown + 20 * kFrame, 10000);

        // Builds and tear-downs in quick turns, each element going in and out while buffers pass:
        // the last build's element is the only one left, and audio still flows.
        for (int turn = 0; turn < 10; ++turn) {
            suppression.build(pipeline.bin(), pipeline.microphone, true);
            if (turn % 2) {
                suppression.tearDown();
            }
        }
        suppression.build(pipeline.bin(), pipeline.microphone, true);
        QCOMPARE(counters->threadsRunning.load(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(pipeline.denoiseElements(), 1, 10000);
        const std::size_t atLastBuild = pipeline.receivedCount();
        QTRY_VERIFY_WITH_TIMEOUT(pipeline.receivedCount() > atLastBuild + 20 * kFrame, 10000);
        suppression.tearDown();
        QTRY_COMPARE_WITH_TIMEOUT(pipeline.denoiseElements(), 0, 10000);
    }
};

QTEST_GUILESS_MAIN(TestNoiseSuppression)
#include "tst_noise_suppression.moc"
