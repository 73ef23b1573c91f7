#include "answer_counter.h"
#include "stage_playback.h"
#include "voice/denoise/denoise_worker.h"
#include "voice/denoise/realtime_stage.h"

#include <QTest>
#include <deque>
#include <random>

using namespace zephrin;
using namespace zephrin::testing;

namespace {

constexpr std::size_t kFrames = 40;

// How the scripted worker answers.
enum class Policy {
    Prompt,       // every frame, before the block after the one that cut it
    Late,         // frame n once frame n+k has come
    Never,        // not at all
    OutOfOrder,   // in pairs, the later frame first
    Twice,        // promptly, and each answer a second time
    AfterItsSlot, // only once the stage has played the frame's fallback
    FailFirst,    // promptly, the first k frames with an error
    StopAfter,    // promptly for the first k frames, then never
};

struct Script {
    Policy policy = Policy::Prompt;
    std::size_t k = 0;
};

// What the oracle expects of each frame under a script.
std::vector<FrameFate> fatesOf(Script script, std::size_t block, std::size_t frames) {
    std::vector<FrameFate> fates(frames);
    for (std::size_t n = 0; n < frames; ++n) {
        const auto backAfterCutOf = [&](std::size_t frame) { return roundUp(kFrame * (frame + 1), block); };
        switch (script.policy) {
        case Policy::Prompt:
        case Policy::Twice:
            fates[n].denoisedFrom = backAfterCutOf(n);
            break;
        case Policy::Late:
            fates[n].denoisedFrom = backAfterCutOf(n + script.k);
            break;
        case Policy::Never:
            fates[n].lent = n < RealtimeStage::MAX_PENDING_FRAMES;
            break;
        case Policy::OutOfOrder:
            fates[n].denoisedFrom = backAfterCutOf(n | 1);
            break;
        case Policy::AfterItsSlot:
            break;
        case Policy::FailFirst:
            if (n >= script.k) {
                fates[n].denoisedFrom = backAfterCutOf(n);
            }
            break;
        case Policy::StopAfter:
            if (n < script.k) {
                fates[n].denoisedFrom = backAfterCutOf(n);
            }
            fates[n].lent = n < script.k + RealtimeStage::MAX_PENDING_FRAMES;
            break;
        }
    }
    return fates;
}

// Plays the worker between blocks, on the test's thread: takes what the stage lent and answers
// what its script says is due. Denoising negates the samples.
class ScriptedWorker {
public:
    ScriptedWorker(RealtimeStage& stage, Script script)
        : m_stage(stage)
        , m_script(script) {}

    void betweenBlocks() {
        while (const std::optional<FrameRequest> request = m_stage.port().requests.pop()) {
            m_held.push_back(*request);
            ++requestsSeen;
        }
        maxOutstanding = std::max(maxOutstanding, m_held.size());
        // The stage has taken every earlier answer at the start of the block just played.
        countsAgreed = countsAgreed && m_stage.pending() == static_cast<int>(m_held.size());
        if (m_script.policy == Policy::OutOfOrder) {
            while (m_held.size() >= 2 && m_held[1].id == (m_held[0].id | 1)) {
                answer(m_held[1], true);
                answer(m_held[0], true);
                m_held.erase(m_held.begin(), m_held.begin() + 2);
            }
            return;
        }
        for (auto it = m_held.begin(); it != m_held.end();) {
            if (!due(it->id)) {
                ++it;
                continue;
            }
            answer(*it, m_script.policy != Policy::FailFirst || it->id >= m_script.k);
            it = m_held.erase(it);
        }
    }

    std::size_t outstanding() const { return m_held.size(); }

    std::size_t requestsSeen = 0;
    std::size_t maxOutstanding = 0;
    // Whether the stage's pending count always matched the frames held here.
    bool countsAgreed = true;

private:
    bool due(std::uint64_t id) const {
        switch (m_script.policy) {
        case Policy::Prompt:
        case Policy::Twice:
        case Policy::FailFirst:
            return true;
        case Policy::Late:
            return id + m_script.k < requestsSeen;
        case Policy::AfterItsSlot:
            return id < m_stage.nextOutputFrameId();
        case Policy::StopAfter:
            return id < m_script.k;
        case Policy::Never:
        case Policy::OutOfOrder:
            return false;
        }
        return false;
    }

    void answer(const FrameRequest& request, bool denoised) {
        if (denoised) {
            for (float& sample : *request.frame) {
                sample = -sample;
            }
        }
        m_stage.port().answers.push(FrameAnswer{request.id, request.frame, denoised});
        if (m_script.policy == Policy::Twice) {
            m_stage.port().answers.push(FrameAnswer{request.id, request.frame, denoised});
        }
    }

    RealtimeStage& m_stage;
    Script m_script;
    std::vector<FrameRequest> m_held;
};

// Runs tagged input through a stage block by block, in place, with `betweenBlocks` after each
// block (given the position reached).
template <typename BetweenBlocks>
std::vector<float> runBlocks(RealtimeStage& stage, std::size_t length, std::size_t block,
                             BetweenBlocks betweenBlocks) {
    std::vector<float> audio = taggedInput(length);
    for (std::size_t at = 0; at < length; at += block) {
        const std::size_t count = std::min(block, length - at);
        stage.process(audio.data() + at, audio.data() + at, count);
        betweenBlocks(at + count);
    }
    return audio;
}

QString name(Policy policy) {
    switch (policy) {
    case Policy::Prompt:
        return "prompt";
    case Policy::Late:
        return "late";
    case Policy::Never:
        return "never";
    case Policy::OutOfOrder:
        return "out of order";
    case Policy::Twice:
        return "twice";
    case Policy::AfterItsSlot:
        return "after its slot";
    case Policy::FailFirst:
        return "errors first";
    case Policy::StopAfter:
        return "stops";
    }
    return {};
}

void negate(DenoiseFrame& frame) {
    for (float& sample : frame) {
        sample = -sample;
    }
}

} // namespace

Q_DECLARE_METATYPE(Policy)

class TestRealtimeStage : public QObject {
    Q_OBJECT

private slots:
    // Which frames play denoised or unprocessed, and where, for each way a worker can answer and
    // for blocks of any length; silence everywhere else. The worker never holds more than six
    // frames, and the stage's count of them is always the worker's own.
    void schedule_data() {
        QTest::addColumn<Policy>("policy");
        QTest::addColumn<int>("k");
        QTest::addColumn<int>("block");
        const struct {
            Policy policy;
            int k;
        } scripts[] = {{Policy::Prompt, 0},    {Policy::Late, 1},         {Policy::Late, 2},
                       {Policy::Late, 3},      {Policy::Never, 0},        {Policy::OutOfOrder, 0},
                       {Policy::Twice, 0},     {Policy::AfterItsSlot, 0}, {Policy::FailFirst, 10},
                       {Policy::StopAfter, 10}};
        for (const auto& script : scripts) {
            for (int block : kBlockLengths) {
                QTest::addRow("%s%s, blocks of %d", qPrintable(name(script.policy)),
                              script.k ? qPrintable(QStringLiteral(" %1").arg(script.k)) : "", block)
                    << script.policy << script.k << block;
            }
        }
    }

    void schedule() {
        QFETCH(Policy, policy);
        QFETCH(int, k);
        QFETCH(int, block);
        const Script script{policy, static_cast<std::size_t>(k)};
        RealtimeStage stage;
        ScriptedWorker worker(stage, script);
        const std::size_t length = kFrames * kFrame;
        const std::vector<float> output =
            runBlocks(stage, length, block, [&](std::size_t) { worker.betweenBlocks(); });

        const Playback playback = readPlayback(output);
        QVERIFY2(playback.fault.isEmpty(), qPrintable(playback.fault));
        QCOMPARE(describe(playback.frames),
                 describe(expectedPlayback(fatesOf(script, block, kFrames), length)));
        QVERIFY(worker.countsAgreed);
        QVERIFY(worker.maxOutstanding <= static_cast<std::size_t>(RealtimeStage::MAX_PENDING_FRAMES));
        if (policy == Policy::Never || policy == Policy::StopAfter) {
            QCOMPARE(worker.maxOutstanding, static_cast<std::size_t>(RealtimeStage::MAX_PENDING_FRAMES));
        }
    }

    // When the worker stops answering, the output goes on unprocessed and its delay grows only
    // until it is three frames (30 ms); six frames stay with the worker.
    void stoppedWorkerSettlesThreeFramesBehind_data() { addBlockLengthRows(); }

    void stoppedWorkerSettlesThreeFramesBehind() {
        QFETCH(int, block);
        RealtimeStage stage;
        ScriptedWorker worker(stage, {Policy::StopAfter, 5});
        const std::vector<float> output =
            runBlocks(stage, 60 * kFrame, block, [&](std::size_t) { worker.betweenBlocks(); });
        const Playback playback = readPlayback(output);
        QVERIFY2(playback.fault.isEmpty(), qPrintable(playback.fault));
        QVERIFY(playback.frames.size() > 50);
        std::size_t lag = 0;
        for (const PlayedFrame& frame : playback.frames) {
            const std::size_t frameLag = frame.start - kFrame * frame.id;
            QVERIFY2(frameLag >= lag, "the delay only grows");
            lag = frameLag;
            QCOMPARE(frame.denoised, frame.id < 5);
        }
        QCOMPARE(lag, static_cast<std::size_t>(RealtimeStage::TARGET_DELAY_FRAMES + 1) * kFrame);
        QCOMPARE(stage.pending(), RealtimeStage::MAX_PENDING_FRAMES);
        QCOMPARE(worker.outstanding(), static_cast<std::size_t>(RealtimeStage::MAX_PENDING_FRAMES));
    }

    // Switched off, every frame cut from then on plays unprocessed right after the one before,
    // and none goes to the worker; switched on again, denoised frames follow without a gap.
    void toggleOffPassesThroughWithoutGaps_data() { addBlockLengthRows(); }

    void toggleOffPassesThroughWithoutGaps() {
        QFETCH(int, block);
        RealtimeStage stage;
        ScriptedWorker worker(stage, {Policy::Prompt, 0});
        const std::size_t offAt = roundUp(10 * kFrame, block);
        const std::size_t onAt = roundUp(25 * kFrame, block);
        std::size_t requestsWhenOff = 0;
        std::size_t requestsWhenOn = 0;
        const std::vector<float> output =
            runBlocks(stage, kFrames * kFrame, block, [&](std::size_t position) {
                worker.betweenBlocks();
                if (position == offAt) {
                    stage.toggle(false);
                    requestsWhenOff = worker.requestsSeen;
                } else if (position == onAt) {
                    stage.toggle(true);
                    requestsWhenOn = worker.requestsSeen;
                }
            });
        QCOMPARE(requestsWhenOn, requestsWhenOff);

        const Playback playback = readPlayback(output);
        QVERIFY2(playback.fault.isEmpty(), qPrintable(playback.fault));
        // The first frames whose last sample comes at or after each switch.
        const std::uint64_t firstOff = offAt / kFrame;
        const std::uint64_t firstOnAgain = onAt / kFrame;
        for (std::size_t i = 1; i < playback.frames.size(); ++i) {
            const PlayedFrame& frame = playback.frames[i];
            if (frame.id < firstOff) {
                continue;
            }
            if (frame.id < firstOnAgain) {
                QVERIFY2(frame.start == playback.frames[i - 1].start + kFrame,
                         qPrintable(QStringLiteral("a gap before frame %1").arg(frame.id)));
            }
            QCOMPARE(frame.denoised, frame.id >= firstOnAgain);
        }
        QCOMPARE(worker.requestsSeen, kFrames - (firstOnAgain - firstOff));
    }

    // A denoised frame that comes back after its fallback played is dropped, and its buffer is
    // lent again: over many frames every frame still goes to the worker.
    void lateAnswersAreDroppedAndTheirBuffersReused() {
        RealtimeStage stage;
        ScriptedWorker worker(stage, {Policy::AfterItsSlot, 0});
        const std::size_t frames = 400;
        const std::vector<float> output =
            runBlocks(stage, frames * kFrame, 128, [&](std::size_t) { worker.betweenBlocks(); });
        QVERIFY(std::none_of(output.begin(), output.end(), [](float sample) { return sample < 0; }));
        QCOMPARE(worker.requestsSeen, frames);
        float none = 0;
        stage.process(&none, &none, 0);
        QCOMPARE(stage.pending(), static_cast<int>(worker.outstanding()));
    }

    // A worker that cannot denoise answers with an error: the slot is free again at once, the
    // fallback plays, and once it can denoise again frames are denoised again (a frame dropped
    // without an answer would keep its slot for the rest of the call).
    void errorAnswersReleaseTheirSlots() {
        RealtimeStage stage;
        ScriptedWorker worker(stage, {Policy::FailFirst, 30});
        const std::vector<float> output =
            runBlocks(stage, 60 * kFrame, 128, [&](std::size_t) { worker.betweenBlocks(); });
        const Playback playback = readPlayback(output);
        QVERIFY2(playback.fault.isEmpty(), qPrintable(playback.fault));
        QCOMPARE(worker.requestsSeen, std::size_t{60});
        for (const PlayedFrame& frame : playback.frames) {
            QCOMPARE(frame.denoised, frame.id >= 30);
        }
        QVERIFY(playback.frames.back().id > 50);
    }

    // Separate input and output buffers play the same as one buffer in place.
    void separateBuffersPlayAsInPlace() {
        const std::size_t length = kFrames * kFrame;
        RealtimeStage inPlace;
        ScriptedWorker inPlaceWorker(inPlace, {Policy::Late, 1});
        const std::vector<float> expected =
            runBlocks(inPlace, length, 128, [&](std::size_t) { inPlaceWorker.betweenBlocks(); });

        RealtimeStage stage;
        ScriptedWorker worker(stage, {Policy::Late, 1});
        const std::vector<float> input = taggedInput(length);
        std::vector<float> output(length, 99.0f);
        for (std::size_t at = 0; at < length; at += 128) {
            stage.process(input.data() + at, output.data() + at, std::min<std::size_t>(128, length - at));
            worker.betweenBlocks();
        }
        QCOMPARE(output, expected);
    }

    // A block without its input or output is left alone and does not count.
    void missingChannelLeavesTheBlockAlone() {
        RealtimeStage stage;
        std::vector<float> block(1000, 7.0f);
        stage.process(nullptr, block.data(), block.size());
        stage.process(block.data(), nullptr, block.size());
        QCOMPARE(block, std::vector<float>(1000, 7.0f));
        QCOMPARE(stage.nextFrameId(), std::uint64_t{0});
    }

    void workerStartFailureIsAnError() {
        RealtimeStage stage;
        const ThreadStarter failing = [](std::function<void()>) -> Result<std::thread, QString> {
            return QStringLiteral("no threads left");
        };
        const auto worker = DenoiseWorker::start(
            stage.port(), [](DenoiseFrame&) { return true; }, failing);
        QVERIFY(!worker);
        QCOMPARE(worker.error(), QStringLiteral("no threads left"));
    }

    // The worker on its own thread, answering before each next block: the schedule of a prompt
    // worker, exactly.
    void threadedWorkerPlaysThePromptSchedule_data() { addBlockLengthRows(); }

    void threadedWorkerPlaysThePromptSchedule() {
        QFETCH(int, block);
        RealtimeStage stage;
        AnswerCounter counter;
        auto worker = DenoiseWorker::start(
            stage.port(),
            [](DenoiseFrame& frame) {
                negate(frame);
                return true;
            },
            startThread, [&counter] { counter.answered(); });
        QVERIFY(worker);
        const std::size_t length = kFrames * kFrame;
        bool answeredInTime = true;
        const std::vector<float> output = runBlocks(stage, length, block, [&](std::size_t position) {
            answeredInTime = counter.waitFor(position / kFrame) && answeredInTime;
        });
        QVERIFY(answeredInTime);
        const Playback playback = readPlayback(output);
        QVERIFY2(playback.fault.isEmpty(), qPrintable(playback.fault));
        QCOMPARE(describe(playback.frames), describe(expectedPlayback(fatesOf({}, block, kFrames), length)));
    }

    // The audio thread as fast as it goes against a slower worker that fails now and then: the
    // output is still whole frames in order, never more than three frames behind, and never more
    // than six frames are out.
    void threadedWorkerUnderLoad() {
        const auto seed = static_cast<unsigned>(std::random_device{}());
        qInfo("seed %u", seed);
        std::mt19937 random(seed);
        RealtimeStage stage;
        std::atomic<int> answered{0};
        auto started = DenoiseWorker::start(stage.port(), [&answered](DenoiseFrame& frame) {
            const int count = answered.fetch_add(1);
            volatile float sink = 0;
            for (int i = 0; i < (count % 5) * 2000; ++i) {
                sink = sink + frame[i % kFrame];
            }
            if (count % 7 == 3) {
                return false;
            }
            negate(frame);
            return true;
        });
        QVERIFY(started);
        std::unique_ptr<DenoiseWorker> worker = std::move(started).value();
        const std::size_t length = 1500 * kFrame;
        std::vector<float> audio = taggedInput(length);
        std::uniform_int_distribution<std::size_t> blockLength(1, 1000);
        int maxPending = 0;
        for (std::size_t at = 0; at < length;) {
            const std::size_t count = std::min(blockLength(random), length - at);
            stage.process(audio.data() + at, audio.data() + at, count);
            maxPending = std::max(maxPending, stage.pending());
            at += count;
        }
        worker.reset();

        const Playback playback = readPlayback(audio);
        QVERIFY2(playback.fault.isEmpty(), qPrintable(playback.fault));
        QVERIFY(playback.frames.size() > 1400);
        std::size_t lag = 0;
        for (const PlayedFrame& frame : playback.frames) {
            const std::size_t frameLag = frame.start - kFrame * frame.id;
            QVERIFY(frameLag >= lag);
            QVERIFY(frameLag <= 3 * kFrame);
            lag = frameLag;
        }
        QVERIFY(maxPending <= RealtimeStage::MAX_PENDING_FRAMES);
        QVERIFY(answered.load() > 0);
    }
};

QTEST_GUILESS_MAIN(TestRealtimeStage)
#include "tst_realtime_stage.moc"
