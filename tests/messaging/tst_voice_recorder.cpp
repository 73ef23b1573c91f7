/*
 * Drives a voice recorder through real GStreamer pipelines, fed by a synthetic tone or by a source
 * that breaks on purpose, and checks the states it passes, the outcomes it reports and the files
 * it leaves in a temporary folder. A recording test fills in Options, moves them into the
 * recorder, attaches an Outcomes before start() and then waits on the event loop, because results
 * arrive later. Where the length matters, a clock moved by hand replaces real time; where the
 * installed elements matter, a filter hides some of them. Formatting and format choice are checked
 * without a recorder object.
 */
#include "messaging/gstreamer_library.h"
#include "messaging/recording_clock.h"
#include "messaging/voice_format.h"
#include "messaging/voice_recorder.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <gst/gst.h>

using namespace zephrin;
using namespace std::chrono_literals;
using std::chrono::milliseconds;

namespace {

// A live source hands out buffers at the pace of real time, as a microphone does, so a second of
// audio takes about a second to record.
const QString kSineSource = QStringLiteral("audiotestsrc is-live=true wave=sine");

// Time moved by the test: beats and the limit fire in order as the clock passes them.
class ManualClock : public RecordingClock {
public:
    // A limit timer that never fires, so that only the backstop can end the recording.
    bool loseLimit = false;

    // Goes back to zero and arms the limit again, so the same clock can serve a second recording.
    // The interval must be above zero, because advance() divides by it.
    void start(milliseconds beatInterval, milliseconds limit) override {
        m_running = true;
        m_limitDue = true;
        m_now = 0ms;
        m_beat = beatInterval;
        m_limit = limit;
    }
    // Leaves m_now alone, so elapsed() still gives the moment of the stop.
    void stop() override { m_running = false; }
    milliseconds elapsed() const override { return m_now; }

    // Walks from beat to beat instead of jumping to the target. With a 250 ms interval,
    // advance(600ms) from 0 beats at 250 and 500 and ends at 600. The signals are emitted from
    // inside the loop, so a slot may call stop(); the walk then ends and the time stays at that
    // beat.
    void advance(milliseconds by) {
        const milliseconds target = m_now + by;
        while (m_running) {
            // The division drops the remainder, so the result lies strictly after m_now: with 250
            // ms, both 500 and 600 lead to 750. A beat reached by one call is therefore not
            // repeated by the next.
            const milliseconds next = (m_now / m_beat + 1) * m_beat;
            if (next > target)
                break;
            // Set before the signals go out, so that a slot reading elapsed() sees the time of
            // this beat.
            m_now = next;
            // The limit is looked at only on beats: a limit of 600 ms with a 250 ms interval would
            // fire at 750.
            if (m_limitDue && m_now >= m_limit) {
                // Cleared before the signal, because a slot that calls start() arms the limit
                // again, and clearing it afterwards would lose that.
                m_limitDue = false;
                if (!loseLimit)
                    emit limitReached();
            }
            // Asked again because a slot of limitReached() may have stopped the clock, and a
            // stopped clock must not beat.
            if (m_running)
                emit beat();
        }
        if (m_running)
            m_now = target;
    }

private:
    bool m_running = false;
    bool m_limitDue = false;
    milliseconds m_now{0};
    milliseconds m_beat{250};
    milliseconds m_limit{60'000};
};

// The lambda owns its GStreamerLibrary, so the check stays usable after this function returns,
// wherever the options carry it. A hidden name is refused without asking the library; other names
// depend on what the machine has.
ElementCheck installedExcept(const QStringList& hidden) {
    return [hidden, gstreamer = GStreamerLibrary()](const QByteArray& name) {
        return !hidden.contains(QString::fromLatin1(name)) && gstreamer.hasElement(name);
    };
}

// "voice-" and a time stamp in milliseconds since the epoch.
bool isVoiceMessageName(const QString& name, const QString& extension) {
    // The extension enters the pattern unescaped, so it must hold no characters with a meaning in
    // regular expressions. Millisecond stamps have had thirteen digits since 2001.
    return QRegularExpression("^voice-\\d{13,}\\." + extension + "$").match(name).hasMatch();
}

// What a recorder reported, in order.
struct Outcomes {
    QList<LocalFile> files;
    QList<VoiceRecorder::Reason> reasons;

    // Both lambdas keep `this`, so the object must stay at its address for as long as the recorder
    // can emit. Attach it before start(), or an early failure would go uncounted.
    explicit Outcomes(VoiceRecorder& recorder) {
        QObject::connect(&recorder, &VoiceRecorder::finished,
                         [this](const LocalFile& file) { files << file; });
        QObject::connect(&recorder, &VoiceRecorder::failed,
                         [this](VoiceRecorder::Reason reason) { reasons << reason; });
    }
    int count() const { return int(files.size() + reasons.size()); }
};

// Plays the file to its end through `decoder`; the error text, or empty with the duration found.
QString decode(const QString& path, const QString& decoder, milliseconds* duration) {
    // The quotes keep a path with spaces in one piece for the launch parser. With sync=false the
    // sink does not wait for each buffer's time, so decoding runs faster than playback.
    const QString description =
        QStringLiteral("filesrc location=\"%1\" ! %2 ! audioconvert ! fakesink sync=false")
            .arg(path, decoder);
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.toUtf8().constData(), &error);
    if (!pipeline) {
        // Copied before the error is cleared, since clearing frees the message.
        const QString text = QString::fromUtf8(error->message);
        g_clear_error(&error);
        return text;
    }
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    // Blocks until the first error or end of stream, for 20 s at most. Null means that neither
    // came, which is reported as a failure of its own.
    GstMessage* message =
        gst_bus_timed_pop_filtered(bus, 20 * GST_SECOND, GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_EOS));
    QString outcome;
    if (!message) {
        outcome = QStringLiteral("no end of stream");
    } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        gst_message_parse_error(message, &error, nullptr);
        outcome = QString::fromUtf8(error->message);
        g_clear_error(&error);
    } else {
        gint64 position = 0;
        // At the end of the stream the position tells how much audio was really played, so a wrong
        // duration in the file's header would not hide a short recording. If the query fails, the
        // position stays 0, which the caller's lower bound rejects.
        gst_element_query_position(pipeline, GST_FORMAT_TIME, &position);
        *duration = milliseconds(position / GST_MSECOND);
    }
    if (message)
        gst_message_unref(message);
    gst_object_unref(bus);
    // GStreamer requires an element to be back in the NULL state before its last reference is
    // dropped.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return outcome;
}

// A missing file gives an empty array and a short file fewer bytes than asked for, so the
// comparison in the caller fails instead of reading past the end.
QByteArray head(const QString& path, int bytes) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(bytes) : QByteArray();
}

} // namespace

class TestVoiceRecorder : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_folder;

    QString folder() const { return m_folder->path(); }
    // Hidden files are listed too, so a temporary file whose name begins with a dot is also
    // noticed.
    QStringList leftovers() const { return QDir(folder()).entryList(QDir::Files | QDir::Hidden); }

    // Sets only the folder and the source. Tests change the clock, the element check or the
    // timeout afterwards, before the options are moved into a recorder.
    VoiceRecorder::Options optionsFor(const QString& source) const {
        VoiceRecorder::Options options;
        options.folder = folder();
        options.source = source;
        return options;
    }

    // The options own the clock and pass it on when they are moved into the recorder. The returned
    // pointer only observes it, so it must not be deleted or used after the recorder is gone.
    static ManualClock* useManualClock(VoiceRecorder::Options& options) {
        auto clock = std::make_unique<ManualClock>();
        ManualClock* handle = clock.get();
        options.clock = std::move(clock);
        return handle;
    }

    // Runs the event loop while it waits. False means that the recorder was not seen recording
    // within 15 s, for example because it failed first.
    static bool reachRecording(VoiceRecorder& recorder) {
        recorder.start();
        return QTest::qWaitFor([&] { return recorder.state() == VoiceRecorder::State::Recording; }, 15000);
    }

private slots:
    // QTest calls this before every row, so no row sees files of another. Replacing the pointer
    // also deletes the previous row's folder with its contents.
    void init() {
        m_folder = std::make_unique<QTemporaryDir>();
        QVERIFY(m_folder->isValid());
    }

    void elapsedText_data() {
        QTest::addColumn<int>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("start") << 0 << "0:00";
        QTest::newRow("just under a second") << 999 << "0:00";
        QTest::newRow("one second") << 1000 << "0:01";
        QTest::newRow("seconds keep two digits") << 9250 << "0:09";
        QTest::newRow("last second of the first minute") << 59999 << "0:59";
        QTest::newRow("the limit") << 60000 << "1:00";
        // Parts of a second are dropped: 60250 ms are 60 whole seconds, so a recording ended by
        // the backstop shows the same text as one ended by the limit.
        QTest::newRow("past the backstop") << 60250 << "1:00";
        QTest::newRow("ten minutes") << 600000 << "10:00";
    }
    void elapsedText() {
        QFETCH(int, ms);
        QFETCH(QString, text);
        QCOMPARE(VoiceRecorder::formatElapsed(milliseconds(ms)), text);
    }

    void formatChoice_data() {
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QString>("extension"); // empty: none
        QTest::addColumn<QString>("mimeType");
        QTest::addColumn<QString>("encoder");
        const QStringList common{"audioconvert", "audioresample", "capsfilter", "filesink"};
        const QStringList everything = common + QStringList{"opusenc", "webmmux", "voaacenc", "mp4mux"};
        QTest::newRow("webm first") << everything << "webm"
                                    << "audio/webm"
                                    << "opusenc";
        QTest::newRow("no opus encoder") << common + QStringList{"webmmux", "voaacenc", "mp4mux"} << "m4a"
                                         << "audio/mp4"
                                         << "voaacenc";
        QTest::newRow("no webm muxer") << common + QStringList{"opusenc", "voaacenc", "mp4mux"} << "m4a"
                                       << "audio/mp4"
                                       << "voaacenc";
        // The row lists faac ahead of avenc_aac, yet avenc_aac must win: the order of preference
        // belongs to the chooser, not to the list of installed elements.
        QTest::newRow("the first aac encoder installed")
            << common + QStringList{"faac", "avenc_aac", "mp4mux"} << "m4a"
            << "audio/mp4"
            << "avenc_aac";
        // The installed webmmux does not help here, because AAC goes only with mp4mux.
        QTest::newRow("aac without mp4 muxer") << common + QStringList{"voaacenc", "webmmux"} << ""
                                               << ""
                                               << "";
        QTest::newRow("no encoders") << common + QStringList{"webmmux", "mp4mux"} << ""
                                     << ""
                                     << "";
        // The pattern keeps each name that does not begin with filesink. Both encoders and both
        // muxers remain, so this row shows that a missing shared element rules out both formats.
        QTest::newRow("no file sink")
            << QStringList(everything).filter(QRegularExpression("^(?!filesink)")) << ""
            << ""
            << "";
        QTest::newRow("nothing") << QStringList() << ""
                                 << ""
                                 << "";
    }
    void formatChoice() {
        QFETCH(QStringList, installed);
        QFETCH(QString, extension);
        QFETCH(QString, mimeType);
        QFETCH(QString, encoder);
        // The check answers from the row's list, so the result does not depend on the elements
        // installed on the machine.
        const std::optional<VoiceFormat> format = chooseVoiceFormat(
            [&](const QByteArray& name) { return installed.contains(QString::fromLatin1(name)); });
        QCOMPARE(format.has_value(), !extension.isEmpty());
        if (format) {
            QCOMPARE(format->extension, extension);
            QCOMPARE(format->mimeType, mimeType);
            QCOMPARE(QString::fromLatin1(format->encoder), encoder);
        }
    }

    // A real recording of about a second, read back by a decoder.
    void recordsPlayableFile_data() {
        QTest::addColumn<QStringList>("hidden");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("mimeType");
        QTest::addColumn<int>("magicOffset");
        QTest::addColumn<QByteArray>("magic");
        QTest::addColumn<QString>("decoder");
        QTest::newRow("webm") << QStringList() << "webm"
                              << "audio/webm" << 0 << QByteArray("\x1A\x45\xDF\xA3")
                              << "matroskademux ! opusdec";
        // Hiding opusenc rules out webm and makes the chooser fall back to m4a. An MP4 file opens
        // with a four-byte box size, so its type mark is looked for at offset 4.
        QTest::newRow("m4a without opus") << QStringList{"opusenc"} << "m4a"
                                          << "audio/mp4" << 4 << QByteArray("ftyp") << "qtdemux ! decodebin";
    }
    void recordsPlayableFile() {
        QFETCH(QStringList, hidden);
        QFETCH(QString, extension);
        QFETCH(QString, mimeType);
        QFETCH(int, magicOffset);
        QFETCH(QByteArray, magic);
        QFETCH(QString, decoder);
        const ElementCheck installed = installedExcept(hidden);
        const std::optional<VoiceFormat> format = chooseVoiceFormat(installed);
        // With the row's elements missing, the chooser returns the other format or none. That says
        // nothing about the recorder, so the row is skipped rather than failed.
        if (!format || format->extension != extension)
            QSKIP("no encoder for this format is installed");

        VoiceRecorder::Options options = optionsFor(kSineSource);
        options.installed = installed;
        auto recorder = std::make_unique<VoiceRecorder>(std::move(options));
        Outcomes outcomes(*recorder);
        QVERIFY(reachRecording(*recorder));
        QVERIFY(recorder->recording());
        // No clock is injected here, so this waits for a second of real time, which gives the file
        // enough audio for the size and duration checks below.
        QTRY_COMPARE_WITH_TIMEOUT(recorder->elapsedText(), QStringLiteral("0:01"), 15000);
        recorder->stop();
        QTRY_COMPARE_WITH_TIMEOUT(outcomes.count(), 1, 15000);
        QVERIFY(outcomes.reasons.isEmpty());

        const LocalFile file = outcomes.files.value(0);
        QVERIFY2(isVoiceMessageName(file.name, extension), qPrintable(file.name));
        QCOMPARE(file.path, QDir(folder()).filePath(file.name));
        QCOMPARE(file.mimeType, mimeType);
        QCOMPARE(file.size, QFileInfo(file.path).size());
        QVERIFY2(file.size > 2000, qPrintable(QString::number(file.size)));
        // For m4a this reads 4 + 4 bytes and drops the first four, leaving the mark alone; for
        // webm the offset is 0 and the four bytes read are compared as they are.
        QCOMPARE(head(file.path, magicOffset + magic.size()).mid(magicOffset), magic);
        // The finished file must be the only entry, so a temporary file left beside it fails the
        // test.
        QCOMPARE(leftovers(), QStringList{file.name});
        QCOMPARE(recorder->state(), VoiceRecorder::State::Idle);
        QCOMPARE(recorder->elapsedText(), QStringLiteral("0:00"));

        milliseconds duration{0};
        QCOMPARE(decode(file.path, decoder, &duration), QString());
        // The bounds are loose on purpose: the audio may be slightly shorter than the second
        // shown, and a busy machine may record for longer before stop() takes effect.
        QVERIFY2(duration >= 900ms && duration < 10s, qPrintable(QString::number(duration.count())));
    }

    // The recording ends by itself at 60 s; the backstop ends it by 60.25 s if the limit is missed.
    void stopsAtTheLimit_data() {
        QTest::addColumn<bool>("loseLimit");
        QTest::addColumn<int>("stopsAt");
        QTest::newRow("limit") << false << 60000;
        QTest::newRow("backstop") << true << 60250;
    }
    void stopsAtTheLimit() {
        QFETCH(bool, loseLimit);
        QFETCH(int, stopsAt);
        VoiceRecorder::Options options = optionsFor(kSineSource);
        ManualClock* clock = useManualClock(options);
        clock->loseLimit = loseLimit;
        auto recorder = std::make_unique<VoiceRecorder>(std::move(options));
        Outcomes outcomes(*recorder);
        QVERIFY(reachRecording(*recorder));

        clock->advance(1250ms);
        QCOMPARE(recorder->elapsedText(), QStringLiteral("0:01"));
        // Goes to one beat before the expected end. In the limit row that is 59750 - 1250 = 58500
        // ms forward; in the backstop row the clock reaches 60000, where the recorder must still
        // be recording because the limit signal was withheld.
        clock->advance(milliseconds(stopsAt - 250) - clock->elapsed());
        QCOMPARE(recorder->state(), VoiceRecorder::State::Recording);
        // This single beat has to end the recording, at 60000 or at 60250. The slots run inside
        // advance(), so the new state can be checked without waiting.
        clock->advance(250ms);
        QCOMPARE(recorder->state(), VoiceRecorder::State::Stopping);
        QCOMPARE(recorder->elapsedText(), QStringLiteral("1:00"));

        // Only the recording time is simulated. The pipeline completes the file in real time, so
        // this step needs the event loop.
        QTRY_COMPARE_WITH_TIMEOUT(outcomes.count(), 1, 15000);
        QVERIFY(outcomes.reasons.isEmpty());
        // The name must end in webm, so this test needs opusenc and webmmux on the machine.
        QVERIFY2(isVoiceMessageName(outcomes.files.value(0).name, "webm"),
                 qPrintable(outcomes.files.value(0).name));
    }

    // Whatever ends a recording early, and however far it got, nothing is reported and no file
    // or temporary file stays behind.
    void endsWithoutFile_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("phase"); // how far the recording gets: starting, recording, stopping
        QTest::addColumn<QString>("action");
        QTest::newRow("cancel while starting") << kSineSource << "starting"
                                               << "cancel";
        QTest::newRow("cancel while recording") << kSineSource << "recording"
                                                << "cancel";
        QTest::newRow("cancel while completing the file") << kSineSource << "stopping"
                                                          << "cancel";
        // Stopping before any recording has begun must end like a cancel: no file and no failure.
        QTest::newRow("stop while starting") << kSineSource << "starting"
                                             << "stop";
        QTest::newRow("destroyed while starting") << kSineSource << "starting"
                                                  << "destroy";
        QTest::newRow("destroyed while recording") << kSineSource << "recording"
                                                   << "destroy";
        QTest::newRow("destroyed while completing the file") << kSineSource << "stopping"
                                                             << "destroy";
        // With num-buffers=0 the source ends the stream without sending a buffer, so the recorder
        // has to return to idle without any action from the test.
        QTest::newRow("source ends before any audio")
            << QStringLiteral("audiotestsrc is-live=true num-buffers=0") << "starting"
            << "none";
    }
    void endsWithoutFile() {
        QFETCH(QString, source);
        QFETCH(QString, phase);
        QFETCH(QString, action);
        auto recorder = std::make_unique<VoiceRecorder>(optionsFor(source));
        Outcomes outcomes(*recorder);
        if (phase == "starting") {
            recorder->start();
            // No events are processed between start() and the action below, so the action meets
            // the recorder while it is still starting.
            QCOMPARE(recorder->state(), VoiceRecorder::State::Starting);
            QVERIFY(recorder->recording());
        } else {
            QVERIFY(reachRecording(*recorder));
        }
        if (phase == "stopping") {
            recorder->stop();
            // Here too the action follows without a turn of the event loop, so it arrives before
            // the file can be reported as finished.
            QCOMPARE(recorder->state(), VoiceRecorder::State::Stopping);
        }

        // Outcomes outlives the reset, so anything the recorder reports while being destroyed is
        // counted as well.
        if (action == "cancel")
            recorder->cancel();
        else if (action == "stop")
            recorder->stop();
        else if (action == "destroy")
            recorder.reset();
        // After "destroy" there is no recorder left to ask; only the folder and the outcomes can
        // be checked.
        if (recorder) {
            QTRY_COMPARE_WITH_TIMEOUT(recorder->state(), VoiceRecorder::State::Idle, 15000);
            QVERIFY(!recorder->recording());
        }

        // Removal may take a moment longer than the change to idle, or than the destructor, so the
        // folder is given time to empty.
        QTRY_COMPARE_WITH_TIMEOUT(leftovers(), QStringList(), 15000);
        QTest::qWait(200); // room for late bus messages that must not turn into outcomes
        QCOMPARE(outcomes.count(), 0);
        // Checked a second time because a file could still appear during the wait above.
        QCOMPARE(leftovers(), QStringList());
    }

    // A microphone that will not open is the refusal: Linux has no microphone permission.
    void refusedSource_data() {
        QTest::addColumn<QString>("source");
        QTest::newRow("opening fails") << "pulsesrc server=/nonexistent/socket";
        // The source opens without trouble here; identity then raises the error once the first
        // buffer reaches it.
        QTest::newRow("error before any audio") << "audiotestsrc is-live=true ! identity error-after=1";
        QTest::newRow("no such element") << "nonexistentelement";
        // The element exists but has no output pad, so nothing can be linked behind it.
        QTest::newRow("not a source") << "fakesink";
    }
    // The rows fail at different points, from building the pipeline to the first buffer, yet the
    // caller must get the same reason once and find the recorder idle.
    void refusedSource() {
        QFETCH(QString, source);
        auto recorder = std::make_unique<VoiceRecorder>(optionsFor(source));
        Outcomes outcomes(*recorder);
        recorder->start();
        QTRY_COMPARE_WITH_TIMEOUT(outcomes.count(), 1, 15000);
        QCOMPARE(outcomes.reasons, QList<VoiceRecorder::Reason>{VoiceRecorder::Reason::PermissionDenied});
        QCOMPARE(recorder->state(), VoiceRecorder::State::Idle);
        QTRY_COMPARE_WITH_TIMEOUT(leftovers(), QStringList(), 15000);
    }

    // A stream that does not end in time fails the recording instead of leaving the user waiting,
    // and leaves no file. Here every buffer takes a second, and the end of the stream queues up
    // behind dozens of them.
    void failsWhenTheFileIsNotCompletedInTime() {
        // The sleep time is in microseconds. The queue puts identity on a thread of its own, so
        // the source keeps producing while identity sleeps and the backlog grows.
        VoiceRecorder::Options options =
            optionsFor(QStringLiteral("audiotestsrc is-live=true ! queue ! identity sleep-time=1000000"));
        // Far less than the second that one buffer needs, so the time runs out before the end of
        // the stream can get through.
        options.finishTimeout = 50ms;
        VoiceRecorder recorder(std::move(options));
        Outcomes outcomes(recorder);
        QVERIFY(reachRecording(recorder));
        recorder.stop();
        QTRY_COMPARE_WITH_TIMEOUT(outcomes.count(), 1, 15000);
        QCOMPARE(outcomes.reasons, QList<VoiceRecorder::Reason>{VoiceRecorder::Reason::WriteFailed});
        QCOMPARE(recorder.state(), VoiceRecorder::State::Idle);
        // Waited for separately, as the file may disappear only after the failure has been
        // reported.
        QTRY_COMPARE_WITH_TIMEOUT(leftovers(), QStringList(), 15000);
    }

    void failsBeforeRecording_data() {
        QTest::addColumn<bool>("folderIsFile");
        QTest::addColumn<QStringList>("hidden");
        QTest::addColumn<VoiceRecorder::Reason>("reason");
        QTest::newRow("folder is a file") << true << QStringList() << VoiceRecorder::Reason::WriteFailed;
        QTest::newRow("no muxer") << false << QStringList{"webmmux", "mp4mux"}
                                  << VoiceRecorder::Reason::Unsupported;
        // The list must name each AAC encoder the chooser accepts. If one were left out and
        // happened to be installed, the recorder would choose m4a and start.
        QTest::newRow("no encoder") << false
                                    << QStringList{"opusenc", "avenc_aac", "fdkaacenc", "voaacenc", "faac"}
                                    << VoiceRecorder::Reason::Unsupported;
    }
    void failsBeforeRecording() {
        QFETCH(bool, folderIsFile);
        QFETCH(QStringList, hidden);
        QFETCH(VoiceRecorder::Reason, reason);
        VoiceRecorder::Options options = optionsFor(kSineSource);
        if (folderIsFile) {
            // A plain file in place of the folder cannot hold a recording, whatever rights the
            // user running the test has. Taking away write permission would not stop root.
            QFile blocker(QDir(folder()).filePath("cache"));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            options.folder = blocker.fileName();
        }
        options.installed = installedExcept(hidden);
        VoiceRecorder recorder(std::move(options));
        Outcomes outcomes(recorder);
        recorder.start();
        QTRY_COMPARE(outcomes.count(), 1);
        QCOMPARE(outcomes.reasons, QList<VoiceRecorder::Reason>{reason});
        QCOMPARE(recorder.state(), VoiceRecorder::State::Idle);
        // The blocking file must survive the failed start, so it is the one entry expected in that
        // row.
        QCOMPARE(leftovers(), folderIsFile ? QStringList{"cache"} : QStringList());
    }

    // A new recording started from the finished handler is not disturbed by the previous one's
    // clean-up, and gets its own name.
    void startsAgainFromFinished() {
        VoiceRecorder::Options options = optionsFor(kSineSource);
        useManualClock(options); // no real timers between the two recordings
        auto recorder = std::make_unique<VoiceRecorder>(std::move(options));
        Outcomes outcomes(*recorder);
        // Slots run in the order they were connected, so Outcomes has noted the first file before
        // the next recording starts. That start happens inside the signal, while the recorder is
        // still handling the end of the first recording.
        connect(recorder.get(), &VoiceRecorder::finished, recorder.get(), &VoiceRecorder::start);
        QVERIFY(reachRecording(*recorder));
        recorder->stop();
        // stop() has already left the Recording state, so seeing it again means that the second
        // recording is running.
        QTRY_COMPARE_WITH_TIMEOUT(recorder->state(), VoiceRecorder::State::Recording, 15000);
        // Without this, the end of the second recording would start a third.
        disconnect(recorder.get(), &VoiceRecorder::finished, recorder.get(), &VoiceRecorder::start);
        recorder->stop();
        QTRY_COMPARE_WITH_TIMEOUT(outcomes.count(), 2, 15000);
        QVERIFY(outcomes.reasons.isEmpty());
        QVERIFY(outcomes.files[0].name != outcomes.files[1].name);
        QStringList expected{outcomes.files[0].name, outcomes.files[1].name};
        // QDir lists entries by name unless told otherwise, so the expected names are put in the
        // same order.
        expected.sort();
        QCOMPARE(leftovers(), expected);
    }
};

QTEST_GUILESS_MAIN(TestVoiceRecorder)
#include "tst_voice_recorder.moc"
