/*
 * Checks when a stream of audio frames counts as speech: the loudness limit, the 180 ms hold after
 * the last loud frame, and muting. The detector takes its time from a callback, so the tests set
 * the clock and never sleep. Feeding a frame, checking without one and muting each return a value
 * only when the speaking state changes, and the tests collect those values. The last test feeds
 * from a second thread and mutes from the test's own.
 */
#include "voice/room_client.h"
#include "voice/speaking_detector.h"

#include <QTest>
#include <QThread>
#include <cmath>
#include <vector>

using namespace zephrin;
using namespace std::chrono_literals;

namespace {

// With every sample equal, the root mean square is simply the absolute value, so a row can name
// the exact level it tests.
std::vector<float> constantFrame(float value) {
    return std::vector<float>(kLevelFrameSamples, value);
}

// Silence with one sample of `peak`: loud or quiet by its mean energy, not by its peak.
std::vector<float> spikeFrame(float peak) {
    // One sample among zeros has a root mean square of its peak divided by the square root of the
    // frame length. That turns 0.5 into 0.0221, above the limit, and 0.4 into 0.0177, below it.
    std::vector<float> frame(kLevelFrameSamples, 0.0f);
    frame[100] = peak;
    return frame;
}

// A detector on a clock the test moves.
struct Timeline {
    // The detector's callback reads this field through the captured object, so a Timeline must
    // stay where it was created.
    SpeakingDetector::TimePoint now{};
    SpeakingDetector detector{[this] { return now; }};

    // Sets the time counted from zero and does not add to the current one, so steps give absolute
    // times.
    void at(int ms) { now = SpeakingDetector::TimePoint{} + std::chrono::milliseconds(ms); }
};

} // namespace

class TestSpeakingDetector : public QObject {
    Q_OBJECT

private slots:
    // Loud is a root mean square above 0.018, whatever the sign, and the mean counts, not a peak.
    void loudnessThreshold_data() {
        QTest::addColumn<std::vector<float>>("frame");
        QTest::addColumn<bool>("loud");
        QTest::newRow("silence") << constantFrame(0) << false;
        // This row and the next lie 0.0001 to either side of the limit of 0.018.
        QTest::newRow("just below") << constantFrame(0.0179f) << false;
        QTest::newRow("just above") << constantFrame(0.0181f) << true;
        QTest::newRow("just above, negative") << constantFrame(-0.0181f) << true;
        QTest::newRow("full scale") << constantFrame(1.0f) << true;
        QTest::newRow("one spike of 0.5 (rms 0.0221)") << spikeFrame(0.5f) << true;
        QTest::newRow("one spike of 0.4 (rms 0.0177)") << spikeFrame(0.4f) << false;
        // An empty frame has no mean to compute and must count as quiet, as must the frame of NaN
        // samples below.
        QTest::newRow("no samples") << std::vector<float>() << false;
        QTest::newRow("not a number") << constantFrame(std::nanf("")) << false;
    }

    void loudnessThreshold() {
        QFETCH(std::vector<float>, frame);
        QFETCH(bool, loud);
        Timeline t;
        // A quiet first frame reports nothing rather than false, because the detector was not
        // speaking before it.
        QCOMPARE(t.detector.feed(frame), loud ? std::optional<bool>(true) : std::nullopt);
        QCOMPARE(t.detector.isSpeaking(), loud);
    }

    // A script of moments on the clock: L loud frame, Q quiet frame, E a check without a frame,
    // M mute, U unmute, each with its time in ms. Expected: every reported change, "time:on" or
    // "time:off", and nothing else.
    void timings_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("changes");
        QTest::newRow("speaking from the first loud frame") << "L0"
                                                            << "0:on";
        QTest::newRow("loud frames in a row report once") << "L0 L10 L20 L30"
                                                          << "0:on";
        QTest::newRow("held for 179 ms") << "L0 Q100 Q179"
                                         << "0:on";
        // The hold runs from the last loud frame and its end is exclusive: still speaking at 179
        // ms, over at 180 ms.
        QTest::newRow("over at 180 ms") << "L0 Q179 Q180"
                                        << "0:on 180:off";
        // The loud frame at 100 ms moves the end from 180 to 280 ms, so the quiet frame at 279 ms
        // changes nothing.
        QTest::newRow("each loud frame starts the hold again") << "L0 L100 Q279 Q280"
                                                               << "0:on 280:off";
        QTest::newRow("quiet frames never speak") << "Q0 Q10 Q500"
                                                  << "";
        QTest::newRow("over without frames, when checked") << "L0 E179 E180"
                                                           << "0:on 180:off";
        // The end is reported by the first step that notices it, at 200 ms here, although the hold
        // ran out at 180 ms.
        QTest::newRow("speaking again after a pause") << "L0 Q200 L300 Q480"
                                                      << "0:on 200:off 300:on 480:off";
        QTest::newRow("muted never speaks") << "M0 L10 L20 Q30"
                                            << "";
        QTest::newRow("muting ends speaking at once") << "L0 M50"
                                                      << "0:on 50:off";
        // Muting ends speaking but does not forget the loud frame at 0 ms: its hold lasts until
        // 180 ms, so unmuting at 100 ms turns speaking on again without a new frame. At 200 ms, in
        // the next row, it is too late.
        QTest::newRow("unmuting inside the hold of a loud frame") << "L0 M50 U100"
                                                                  << "0:on 50:off 100:on";
        QTest::newRow("unmuting after the hold") << "L0 M50 U200"
                                                 << "0:on 50:off";
        QTest::newRow("unmuting when not muted") << "U0 L10"
                                                 << "10:on";
    }

    void timings() {
        QFETCH(QString, script);
        QFETCH(QString, changes);
        Timeline t;
        QStringList reported;
        // Both levels are far from the limit of 0.018, so these rows depend on timing alone.
        const std::vector<float> loud = constantFrame(0.1f);
        const std::vector<float> quiet = constantFrame(0.001f);
        for (const QString& step : script.split(u' ', Qt::SkipEmptyParts)) {
            // The first character is the action and the rest its time: "Q179" is a quiet frame at
            // 179 ms.
            const int ms = step.mid(1).toInt();
            t.at(ms);
            std::optional<bool> change;
            switch (step.front().toLatin1()) {
            case 'L':
                change = t.detector.feed(loud);
                break;
            case 'Q':
                change = t.detector.feed(quiet);
                break;
            case 'E':
                change = t.detector.evaluate();
                break;
            case 'M':
                change = t.detector.setMuted(true);
                break;
            case 'U':
                change = t.detector.setMuted(false);
                break;
            default:
                // A mistyped letter fails the row instead of being passed over as a step without a
                // change.
                QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
            }
            // The outer test asks whether anything changed; the value inside says which way.
            if (change)
                reported.append(QString::number(ms) + QLatin1StringView(*change ? ":on" : ":off"));
        }
        QCOMPARE(reported.join(u' '), changes);
    }

    // Frames from a media thread, mute from the store's: each change is reported exactly once.
    void framesFromAnotherThread() {
        Timeline t;
        const std::vector<float> loud = constantFrame(0.1f);
        std::optional<bool> fromWorker;
        QThread* worker = QThread::create([&] { fromWorker = t.detector.feed(loud); });
        worker->start();
        // The worker writes to a local variable by reference, so it must have finished before the
        // result is read and the thread object deleted.
        QVERIFY(worker->wait(10000));
        delete worker;
        QCOMPARE(fromWorker, std::optional<bool>(true));
        // The mute sees the speaking state set by the worker and reports its end to this caller.
        QCOMPARE(t.detector.setMuted(true), std::optional<bool>(false));
        QVERIFY(!t.detector.isSpeaking());
    }
};

// The detector needs no window or event loop of a GUI, so a core application is enough.
QTEST_GUILESS_MAIN(TestSpeakingDetector)
#include "tst_speaking_detector.moc"
