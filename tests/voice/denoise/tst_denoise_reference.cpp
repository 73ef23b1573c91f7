/*
 * Denoises one noisy fixture twice, here and in a Node child process, and demands the same bits
 * from both. The setup fills m_input and m_reference once, and the tests only read them
 * afterwards. One test drives a Denoiser directly; the other sends the samples through
 * RealtimeStage and a worker thread, then compares the audio with a timeline laid out by
 * expectedPlayback. That second comparison depends on waiting for the worker after each block,
 * which makes the threaded timing repeatable.
 */
#include "answer_counter.h"
#include "stage_playback.h"
#include "voice/denoise/denoise_worker.h"
#include "voice/denoise/denoiser.h"
#include "voice/denoise/realtime_stage.h"
#include "wav_file.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>

using namespace zephrin;
using namespace zephrin::testing;

namespace {

// Compares bit patterns, not values, so 0.0 and −0.0 count as different. The index is relative to
// the pointers passed in, which is why the frame-by-frame test puts its own frame number in front.
// Nine significant digits tell any two distinct floats apart. An empty string means no difference.
QString firstDifference(const float* actual, const float* expected, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (std::memcmp(actual + i, expected + i, sizeof(float)) != 0) {
            return QStringLiteral("sample %1 (frame %2): %3, expected %4")
                .arg(i)
                .arg(i / kFrame)
                .arg(double(actual[i]), 0, 'g', 9)
                .arg(double(expected[i]), 0, 'g', 9);
        }
    }
    return {};
}

} // namespace

// The translated RNNoise against the same pinned WebAssembly module run by Node's own engine,
// over the noisy fixture: bit for bit, frame by frame, and through the threaded stage.
class TestDenoiseReference : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        m_input = readWavSamples(QStringLiteral(ZEPHRIN_DENOISE_FIXTURES "/noisy_white_5db.wav"));
        // Drops a trailing partial frame, since processFrame takes exactly 480 samples: 1000
        // samples would become 960.
        m_input.resize(m_input.size() / kFrame * kFrame);
        QVERIFY(m_input.size() > 100 * kFrame);

        // The directory is deleted when this function returns, so Node's output has to be read
        // into m_reference before then.
        QTemporaryDir work;
        QVERIFY(work.isValid());
        QFile input(work.filePath("input.f32"));
        QVERIFY(input.open(QIODevice::WriteOnly));
        input.write(reinterpret_cast<const char*>(m_input.data()), qint64(m_input.size() * sizeof(float)));
        // Closing flushes the buffered samples to disk before Node opens the file.
        input.close();

        QProcess node;
        node.start(QStringLiteral(ZEPHRIN_NODE),
                   {QStringLiteral(ZEPHRIN_DENOISE_REFERENCE_SCRIPT), QStringLiteral(ZEPHRIN_RNNOISE_WASM),
                    input.fileName(), work.filePath("output.f32")});
        // Also false when Node could not be started at all.
        QVERIFY(node.waitForFinished(120000));
        QVERIFY2(node.exitStatus() == QProcess::NormalExit && node.exitCode() == 0,
                 node.readAllStandardError().constData());
        QFile output(work.filePath("output.f32"));
        QVERIFY(output.open(QIODevice::ReadOnly));
        const QByteArray bytes = output.readAll();
        m_reference.resize(bytes.size() / sizeof(float));
        std::memcpy(m_reference.data(), bytes.constData(), m_reference.size() * sizeof(float));
        // With equal sizes in whole frames, both tests can index m_reference by positions in
        // m_input without a bounds check.
        QCOMPARE(m_reference.size(), m_input.size());
    }

    void denoiserMatchesNodeFrameByFrame() {
        auto library = loadRnnoise();
        QVERIFY(library);
        auto denoiser = Denoiser::create(std::move(library).value());
        QVERIFY(denoiser);
        std::vector<float> frame(kFrame);
        for (std::size_t at = 0; at < m_input.size(); at += kFrame) {
            // processFrame overwrites its argument, so it works on a copy and m_input stays intact
            // for the next test. One denoiser takes all frames in order because RNNoise carries
            // state from frame to frame.
            std::copy_n(m_input.begin() + at, kFrame, frame.begin());
            QCOMPARE(denoiser.value()->processFrame(frame), std::nullopt);
            const QString difference = firstDifference(frame.data(), m_reference.data() + at, kFrame);
            QVERIFY2(difference.isEmpty(),
                     qPrintable(QStringLiteral("frame %1, ").arg(at / kFrame) + difference));
        }
    }

    // The stage with a worker thread that answers before the next block: every frame plays
    // denoised, as Node denoised it (scaled to −1…1), each at the prompt worker's delay: a frame
    // rounded up to the block, growing only where a frame ends inside a block.
    void threadedStageMatchesNodeShifted_data() { addBlockLengthRows(); }

    void threadedStageMatchesNodeShifted() {
        QFETCH(int, block);
        auto library = loadRnnoise();
        QVERIFY(library);
        auto denoiser = Denoiser::create(std::move(library).value());
        QVERIFY(denoiser);
        Denoiser* frames = denoiser.value().get();
        RealtimeStage stage;
        AnswerCounter counter;
        // The callback holds a raw pointer to the denoiser and a reference to the counter. Both,
        // like the stage, are declared before the worker and so are destroyed after it.
        auto worker = DenoiseWorker::start(
            stage.port(), [frames](DenoiseFrame& frame) { return !denoiseAudioFrame(*frames, frame); },
            startThread, [&counter] { counter.answered(); });
        QVERIFY(worker);

        std::vector<float> audio(m_input.size());
        for (std::size_t i = 0; i < audio.size(); ++i) {
            // Dividing by a power of two loses no bits, so the bitwise comparison still holds
            // after scaling.
            audio[i] = m_input[i] / 32768.0f;
        }
        for (std::size_t at = 0; at < audio.size(); at += block) {
            const std::size_t count = std::min<std::size_t>(block, audio.size() - at);
            stage.process(audio.data() + at, audio.data() + at, count);
            // Waits for every frame completed so far: 512 samples in, that is 512 / 480 = 1
            // answer. The next block then finds all of them back.
            QVERIFY(counter.waitFor((at + count) / kFrame));
        }

        std::vector<FrameFate> fates(m_input.size() / kFrame);
        for (std::size_t n = 0; n < fates.size(); ++n) {
            // A frame completed inside a block can only play from the next block. With blocks of
            // 128, frame 0 is complete at 480 and back at 512; frame 1 is complete at 960 and back
            // at 1024.
            fates[n].denoisedFrom = roundUp(kFrame * (n + 1), block);
        }
        std::vector<float> expected(audio.size(), 0.0f);
        const std::vector<PlayedFrame> played = expectedPlayback(fates, audio.size());
        for (const PlayedFrame& frame : played) {
            QVERIFY(frame.denoised);
            // The last frame may run past the end of the audio, so only its beginning is expected.
            for (std::size_t i = 0; i < kFrame && frame.start + i < expected.size(); ++i) {
                expected[frame.start + i] =
                    std::clamp(m_reference[frame.id * kFrame + i] / 32768.0f, -1.0f, 1.0f);
            }
        }
        const QString difference = firstDifference(audio.data(), expected.data(), audio.size());
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        // A frame's delay is its start minus 480 × its id. Blocks of 128 give 512, 544 and then
        // 576 from frame 2 on: frame 3 is back at 1920, but frame 2 plays until 2016.
        qInfo("delay %zu samples at the first frame, %zu from frame %zu on", played.front().start,
              played.back().start - kFrame * played.back().id,
              std::size_t(std::find_if(played.begin(), played.end(),
                                       [&](const PlayedFrame& frame) {
                                           return frame.start - kFrame * frame.id ==
                                                  played.back().start - kFrame * played.back().id;
                                       }) -
                          played.begin()));
    }

private:
    // Samples on the 16-bit scale, not −1…1, cut to whole frames.
    std::vector<float> m_input;
    std::vector<float> m_reference;
};

QTEST_GUILESS_MAIN(TestDenoiseReference)
#include "tst_denoise_reference.moc"
