/*
 * Checks Denoiser, its audio scaling and its use by a worker, first over a fake library that logs
 * its calls and then over the real RNNoise. The fake makes allocation order, frees and the exact
 * samples passed in visible, and can be told to fail. The RNNoise tests feed seeded noise and take
 * a run through a fresh denoiser as their baseline, so interleaved or concurrent use must give
 * identical samples. Tests share helpers but no state.
 */
#include "answer_counter.h"
#include "fake_rnnoise.h"
#include "stage_playback.h"
#include "voice/denoise/denoise_worker.h"
#include "voice/denoise/denoiser.h"
#include "voice/denoise/realtime_stage.h"

#include <QTest>
#include <atomic>
#include <cmath>
#include <random>
#include <thread>

using namespace zephrin;
using namespace zephrin::testing;

namespace {

constexpr int kFrameSize = 480;

// The log is held here as well as given to the library, so it can still be read once the denoiser
// is gone.
struct FakeDenoiser {
    std::shared_ptr<FakeRnnoise::Log> log = std::make_shared<FakeRnnoise::Log>();
    std::unique_ptr<Denoiser> denoiser;
};

// setUp has to run before create, which takes the library over and already allocates through it.
// An empty function is skipped because calling one throws. If create fails, the denoiser stays
// null.
FakeDenoiser fakeDenoiser(std::function<void(FakeRnnoise&)> setUp = {}) {
    FakeDenoiser fake;
    auto library = std::make_unique<FakeRnnoise>(fake.log);
    if (setUp) {
        setUp(*library);
    }
    auto created = Denoiser::create(std::move(library));
    if (created) {
        fake.denoiser = std::move(created).value();
    }
    return fake;
}

// A sine of amplitude 8000 with noise on top, rounded to whole numbers on the 16-bit scale RNNoise
// works in. The same seed gives the same samples again, which lets runs be compared.
std::vector<float> noiseFrames(std::size_t frames, unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<float> noise(0.0f, 3000.0f);
    std::vector<float> samples(frames * kFrameSize);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = std::round(8000.0f * std::sin(static_cast<float>(i) * 0.05f) + noise(random));
    }
    return samples;
}

// Runs the frames through a new RNNoise denoiser, frame by frame.
std::vector<float> denoiseAll(std::vector<float> samples) {
    auto denoiser = Denoiser::create(std::move(loadRnnoise()).value());
    for (std::size_t at = 0; at < samples.size(); at += kFrameSize) {
        // An engaged result is an error message; the caller then gets an empty vector.
        if (denoiser.value()->processFrame(std::span(samples).subspan(at, kFrameSize))) {
            return {};
        }
    }
    return samples;
}

} // namespace

class TestDenoiser : public QObject {
    Q_OBJECT

private slots:
    // Whatever step fails, what was made before it is freed and the error is the allocation one.
    void allocationFailureFreesWhatWasMade_data() {
        // The number of the allocation that fails, counted from 1: state, input buffer, output
        // buffer. A buffer is 480 floats of 4 bytes, hence 1920. The expected calls show the
        // clean-up running backwards, buffer first and state last.
        QTest::addColumn<int>("failing");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("the state") << 1 << QStringList{"no state"};
        QTest::newRow("the input buffer")
            << 2 << QStringList{"state at 1000", "no buffer of 1920", "destroy 1000"};
        QTest::newRow("the output buffer")
            << 3
            << QStringList{"state at 1000", "buffer of 1920 at 2000", "no buffer of 1920", "release 2000",
                           "destroy 1000"};
    }

    void allocationFailureFreesWhatWasMade() {
        QFETCH(int, failing);
        QFETCH(QStringList, calls);
        auto log = std::make_shared<FakeRnnoise::Log>();
        auto library = std::make_unique<FakeRnnoise>(log);
        // Set before create, which takes ownership of the library; afterwards the test can observe
        // it only through the log.
        library->failAllocation = failing;
        const auto denoiser = Denoiser::create(std::move(library));
        QVERIFY(!denoiser);
        QCOMPARE(denoiser.error(), QStringLiteral("Failed to allocate DenoiseState or PCM buffers."));
        QCOMPARE(log->calls, calls);
    }

    void wrongFrameSizeIsRefused_data() {
        QTest::addColumn<int>("size");
        QTest::newRow("empty") << 0;
        QTest::newRow("one short") << 479;
        QTest::newRow("one over") << 481;
        QTest::newRow("two frames") << 960;
    }

    void wrongFrameSizeIsRefused() {
        QFETCH(int, size);
        FakeDenoiser fake = fakeDenoiser();
        std::vector<float> frame(size, 3.0f);
        QCOMPARE(fake.denoiser->processFrame(frame),
                 QStringLiteral("Expected frame size 480, but got %1").arg(size));
        QCOMPARE(frame, std::vector<float>(size, 3.0f));
        // The fake has seen no input, so the size is checked before the library is called.
        QVERIFY(fake.log->lastInput.empty());
    }

    // Destroying frees the state and both buffers once; a frame after it is refused.
    void destroyFreesOnce() {
        FakeDenoiser fake = fakeDenoiser();
        fake.denoiser->destroy();
        fake.denoiser->destroy();
        std::vector<float> frame(kFrameSize, 1.0f);
        QCOMPARE(fake.denoiser->processFrame(frame),
                 QStringLiteral("This denoise state has already been destroyed."));
        // The destructor gets its chance to free again before the log is read. After two explicit
        // calls the log must still hold one set of frees, here with the state ahead of the
        // buffers.
        fake.denoiser.reset();
        QCOMPARE(fake.log->calls.filter(QRegularExpression("^(destroy|release)")),
                 (QStringList{"destroy 1000", "release 2000", "release 4000"}));
    }

    // A failing call comes back as the error, with the frame as it was.
    void processingErrorIsReturned() {
        FakeDenoiser fake = fakeDenoiser([](FakeRnnoise& library) { library.processError = "stopped"; });
        std::vector<float> frame(kFrameSize, 5.0f);
        QCOMPARE(fake.denoiser->processFrame(frame), QStringLiteral("stopped"));
        // An untouched frame matters because the stage plays the original samples when denoising
        // fails.
        QCOMPARE(frame, std::vector<float>(kFrameSize, 5.0f));
    }

    // The worker's step: ×32768 clamped to RNNoise's range on the way in, ÷32768 clamped to −1…1
    // on the way out.
    void audioFrameScaling_data() {
        // The columns follow one sample through: the input, the fake's gain, the value the library
        // sees and the value that comes out. For 0.75 at gain 2, the library sees 24576 and
        // returns 49152, which is 1.5 after division and is clamped to 1. Full scale gives 32768,
        // clamped to 32767, so it comes back slightly below 1.
        QTest::addColumn<float>("sample");
        QTest::addColumn<float>("gain");
        QTest::addColumn<float>("seen");
        QTest::addColumn<float>("result");
        QTest::newRow("half") << 0.5f << 1.0f << 16384.0f << 0.5f;
        QTest::newRow("negative full scale") << -1.0f << 1.0f << -32768.0f << -1.0f;
        QTest::newRow("positive full scale is clamped in") << 1.0f << 1.0f << 32767.0f << 32767.0f / 32768.0f;
        QTest::newRow("over full scale") << 1.5f << 1.0f << 32767.0f << 32767.0f / 32768.0f;
        QTest::newRow("under full scale") << -1.5f << 1.0f << -32768.0f << -1.0f;
        QTest::newRow("louder out than in is clamped out") << 0.75f << 2.0f << 24576.0f << 1.0f;
        QTest::newRow("silence") << 0.0f << 1.0f << 0.0f << 0.0f;
    }

    void audioFrameScaling() {
        QFETCH(float, sample);
        QFETCH(float, gain);
        QFETCH(float, seen);
        QFETCH(float, result);
        FakeDenoiser fake = fakeDenoiser([gain](FakeRnnoise& library) { library.outputGain = gain; });
        std::vector<float> frame(kFrameSize, sample);
        QCOMPARE(denoiseAudioFrame(*fake.denoiser, frame), std::nullopt);
        QCOMPARE(fake.log->lastInput, std::vector<float>(kFrameSize, seen));
        QCOMPARE(frame, std::vector<float>(kFrameSize, result));
    }

    // The worker over a destroyed denoiser answers every frame with an error: each slot comes
    // free again, every frame plays unprocessed and every later frame is still lent.
    void workerAnswersFramesItCannotDenoise() {
        FakeDenoiser fake = fakeDenoiser();
        fake.denoiser->destroy();
        Denoiser* destroyed = fake.denoiser.get();
        RealtimeStage stage;
        AnswerCounter counter;
        // The callback returns false here, since denoiseAudioFrame reports an error for each
        // frame. The raw pointer stays valid because fake is declared before the worker and
        // outlives it.
        auto worker = DenoiseWorker::start(
            stage.port(), [destroyed](DenoiseFrame& frame) { return !denoiseAudioFrame(*destroyed, frame); },
            startThread, [&counter] { counter.answered(); });
        QVERIFY(worker);
        const std::size_t frames = 60;
        std::vector<float> audio = taggedInput(frames * kFrame);
        for (std::size_t at = 0; at < audio.size(); at += 128) {
            const std::size_t count = std::min<std::size_t>(128, audio.size() - at);
            stage.process(audio.data() + at, audio.data() + at, count);
            // Keeps stage and worker in step, so the result does not depend on how the threads are
            // scheduled.
            QVERIFY(counter.waitFor((at + count) / kFrame));
        }
        // The last block completes frame 59, whose answer comes only after that process call has
        // returned. A call with no samples lets the stage take it back without moving audio, so
        // pending can reach 0.
        float none = 0;
        stage.process(&none, &none, 0);
        QCOMPARE(stage.pending(), 0);
        const Playback playback = readPlayback(audio);
        QVERIFY2(playback.fault.isEmpty(), qPrintable(playback.fault));
        // An unprocessed frame n starts at 480(n+3), so of 60 frames those up to 56 start within
        // the output: 57 frames, just over the limit of 56.
        QVERIFY(playback.frames.size() > frames - 4);
        QVERIFY(std::none_of(playback.frames.begin(), playback.frames.end(),
                             [](const PlayedFrame& frame) { return frame.denoised; }));
        QVERIFY(counter.waitFor(frames));
    }

    // The tests' own frame constants and the stage's 480-sample frames rely on this value.
    void rnnoiseFrameSizeIs480() {
        auto library = loadRnnoise();
        QVERIFY(library);
        QCOMPARE(library.value()->frameSize(), 480);
    }

    // Each denoiser has its own module instance: two used in turn give what each gives alone.
    void denoisersDoNotShareState() {
        const std::vector<float> first = noiseFrames(40, 1);
        const std::vector<float> second = noiseFrames(40, 2);
        auto a = Denoiser::create(std::move(loadRnnoise()).value());
        auto b = Denoiser::create(std::move(loadRnnoise()).value());
        QVERIFY(a && b);
        std::vector<float> outA = first;
        std::vector<float> outB = second;
        // Alternating after each frame means that any state common to both would carry one
        // signal's history into the other.
        for (std::size_t at = 0; at < first.size(); at += kFrameSize) {
            QCOMPARE(a.value()->processFrame(std::span(outA).subspan(at, kFrameSize)), std::nullopt);
            QCOMPARE(b.value()->processFrame(std::span(outB).subspan(at, kFrameSize)), std::nullopt);
        }
        // Guards against a denoiser that passes its input through, for which the comparisons below
        // would hold trivially.
        QVERIFY(outA != first);
        QCOMPARE(outA, denoiseAll(first));
        QCOMPARE(outB, denoiseAll(second));
    }

    // A trap ends only the call that caused it, on its own thread, as an error: another thread
    // denoising at the same time goes on undisturbed.
    void trapIsAnErrorOnItsOwnThread() {
        const std::vector<float> input = noiseFrames(200, 3);
        // Computed before the second thread starts, so the baseline comes from a run with no traps
        // around it.
        const std::vector<float> expected = denoiseAll(input);
        std::vector<float> output;
        std::atomic<bool> done{false};
        std::thread denoising([&] {
            output = denoiseAll(input);
            done = true;
        });
        auto library = loadRnnoise();
        QVERIFY(library);
        int traps = 0;
        QString error;
        // Goes on until the other thread is done, so traps keep happening while it denoises, and
        // until at least one trap has occurred in case that thread finishes first. The same
        // library is called again after each trap.
        while (!done || traps == 0) {
            // A state far outside the module's memory.
            const auto result = library.value()->processFrame(0xfffff000u, 0x10000u, 0x10000u);
            if (!result) {
                ++traps;
                error = result.error();
            }
        }
        // output is a plain vector written by the other thread; joining first is what makes
        // reading it below well defined.
        denoising.join();
        QVERIFY(traps > 0);
        QCOMPARE(error, QStringLiteral("RNNoise stopped: Out-of-bounds access in linear memory or a table"));
        QCOMPARE(output, expected);
    }
};

QTEST_GUILESS_MAIN(TestDenoiser)
#include "tst_denoiser.moc"
