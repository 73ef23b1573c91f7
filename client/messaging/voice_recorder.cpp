/*
 * Runs one recording at a time as a state machine that ties a pipeline, a clock and a finish
 * timeout together. start() builds the pipeline on a temporary file and opens it, and the first
 * audio moves the state to Recording and starts the clock. stop() asks for the end of the stream,
 * and once audio has flowed the pipeline's `ended` signal leads to keepRecording(), which renames
 * the file and reports it. cancel() and fail() share dropPipeline(), which stops the timers and
 * discards the pipeline before the state returns to Idle.
 */
#include "messaging/voice_recorder.h"

#include "core/logging.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

namespace zephrin {

VoiceRecorder::VoiceRecorder(Options options, QObject* parent)
    : QObject(parent)
    , m_folder(std::move(options.folder))
    , m_source(std::move(options.source))
    , m_installed(std::move(options.installed))
    , m_clock(std::move(options.clock)) {
    if (!m_gstreamer.ready()) {
        qCWarning(lcMessaging) << m_gstreamer.error();
    }
    if (!m_installed) {
        // The lambda reaches m_gstreamer through `this`, so it must not outlive the recorder.
        m_installed = [this](const QByteArray& name) { return m_gstreamer.hasElement(name); };
    }
    if (!m_clock) {
        m_clock = std::make_unique<SteadyRecordingClock>();
    }
    connect(m_clock.get(), &RecordingClock::beat, this, &VoiceRecorder::onBeat);
    // The limit and the late check in onBeat() can both ask for a stop; the second request finds
    // Stopping or Idle and does nothing.
    connect(m_clock.get(), &RecordingClock::limitReached, this, &VoiceRecorder::stop);
    m_finishTimeout.setSingleShot(true);
    m_finishTimeout.setInterval(options.finishTimeout);
    connect(&m_finishTimeout, &QTimer::timeout, this, [this] {
        qCWarning(lcMessaging) << "voice recording: the file was not completed in time";
        fail(Reason::WriteFailed);
    });
}

VoiceRecorder::~VoiceRecorder() {
    // Disconnected first, so that nothing the pipeline signals while it is destroyed can reach a
    // half-destroyed recorder. m_gstreamer is declared before the pipeline and is therefore
    // destroyed after it.
    if (m_pipeline) {
        m_pipeline->disconnect(this);
    }
}

QString VoiceRecorder::stateName() const {
    switch (m_state) {
    case State::Idle:
        return QStringLiteral("idle");
    case State::Starting:
        return QStringLiteral("starting");
    case State::Recording:
        return QStringLiteral("recording");
    case State::Stopping:
        return QStringLiteral("stopping");
    }
    return {};
}

QString VoiceRecorder::formatElapsed(std::chrono::milliseconds elapsed) {
    const qint64 seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
    // Fractions of a second are cut off, not rounded: 65,900 ms gives 65 seconds and thus "1:05".
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

void VoiceRecorder::start() {
    if (m_state != State::Idle) {
        return;
    }
    const std::optional<VoiceFormat> format = chooseVoiceFormat(m_installed);
    if (!format) {
        qCWarning(lcMessaging) << "voice recording: no format can be written here";
        emit failed(Reason::Unsupported);
        return;
    }
    QTemporaryFile part(QDir(m_folder).filePath(QStringLiteral("voice-XXXXXX.part")));
    // The temporary file only reserves a unique name. The pipeline writes to that path after
    // `part` has gone out of scope, so automatic removal is off and a failed build has to delete
    // the file by hand.
    part.setAutoRemove(false);
    // The folder must exist before open() can create the file in it, so the order of these two
    // conditions matters.
    if (!QDir().mkpath(m_folder) || !part.open()) {
        qCWarning(lcMessaging) << "voice recording: cannot write into" << m_folder;
        emit failed(Reason::WriteFailed);
        return;
    }
    part.close();

    auto built = VoicePipeline::build({m_source, *format, m_installed("webrtcdsp"), part.fileName()});
    if (!built) {
        qCWarning(lcMessaging) << "voice recording:" << built.error().detail;
        QFile::remove(part.fileName());
        emit failed(built.error().stage == VoicePipeline::Stage::Source ? Reason::PermissionDenied
                                                                        : Reason::WriteFailed);
        return;
    }
    m_pipeline = std::move(built).value();
    m_format = *format;
    m_partPath = part.fileName();
    connect(m_pipeline.get(), &VoicePipeline::audioStarted, this, &VoiceRecorder::onAudioStarted);
    connect(m_pipeline.get(), &VoicePipeline::ended, this, &VoiceRecorder::onEnded);
    connect(m_pipeline.get(), &VoicePipeline::failed, this, &VoiceRecorder::onFailed);
    // Starting is set before open() because onAudioStarted() ignores audio in any other state, and
    // onFailed() needs it to recognise a refused microphone.
    setState(State::Starting);
    m_pipeline->open();
}

void VoiceRecorder::stop() {
    switch (m_state) {
    case State::Starting:
        cancel(); // nothing recorded yet
        break;
    case State::Recording:
        setElapsed(m_clock->elapsed()); // the time shown is where the recording ended
        m_clock->stop();
        setState(State::Stopping);
        // Armed before the end of stream is requested: if `ended` does not arrive within the
        // timeout, 5 seconds by default, the recording is dropped as WriteFailed.
        m_finishTimeout.start();
        m_pipeline->finish();
        break;
    case State::Idle:
    case State::Stopping:
        break;
    }
}

void VoiceRecorder::cancel() {
    if (m_state == State::Idle) {
        return;
    }
    dropPipeline();
    setState(State::Idle);
}

void VoiceRecorder::onAudioStarted() {
    if (m_state != State::Starting) {
        return;
    }
    setState(State::Recording);
    m_clock->start(kBeatInterval, kLimit);
}

void VoiceRecorder::onBeat() {
    setElapsed(m_clock->elapsed());
    // Normally limitReached has stopped the recording at 60,000 ms. A beat that still reads 60,000
    // ms here changes nothing, while one at 60,250 ms or later forces the stop.
    if (m_clock->elapsed() >= kLatestStop) {
        stop();
    }
}

void VoiceRecorder::onEnded() {
    if (m_state == State::Starting) {
        cancel(); // the source ended before giving any audio
        return;
    }
    // Stopping, or a source that ended by itself while recording: either way the file is complete.
    keepRecording();
}

void VoiceRecorder::onFailed(VoicePipeline::Stage stage, const QString& detail) {
    Q_UNUSED(detail); // logged where it arose
    // Before any audio, a failing source is a microphone that will not open; Linux has no
    // microphone permission, so this is the refusal.
    const bool refused = m_state == State::Starting && stage == VoicePipeline::Stage::Source;
    fail(refused ? Reason::PermissionDenied : Reason::WriteFailed);
}

void VoiceRecorder::keepRecording() {
    m_pipeline->close();
    if (QFileInfo(m_partPath).size() <= 0) {
        cancel();
        return;
    }
    const QDir folder(m_folder);
    QString name;
    // Two recordings finished within one millisecond must not overwrite each other.
    for (qint64 stamp = QDateTime::currentMSecsSinceEpoch(); name.isEmpty() || folder.exists(name); ++stamp) {
        name = QStringLiteral("voice-%1.%2").arg(stamp).arg(m_format.extension);
    }
    const QString path = folder.filePath(name);
    if (!QFile::rename(m_partPath, path)) {
        qCWarning(lcMessaging) << "voice recording: cannot rename the finished file to" << name;
        fail(Reason::WriteFailed);
        return;
    }
    const LocalFile file{path, name, QFileInfo(path).size(), m_format.mimeType};
    stopTimers();
    retirePipeline();
    // The pipeline is gone and the state is Idle before `finished` goes out, so a slot can call
    // start() straight away. fail() keeps the same order for `failed`.
    setState(State::Idle);
    qCInfo(lcMessaging) << "voice recording finished:" << file.size << "bytes";
    emit finished(file);
}

void VoiceRecorder::fail(Reason reason) {
    dropPipeline();
    setState(State::Idle);
    emit failed(reason);
}

void VoiceRecorder::stopTimers() {
    m_clock->stop();
    m_finishTimeout.stop();
}

void VoiceRecorder::dropPipeline() {
    stopTimers();
    if (m_pipeline) {
        m_pipeline->discard();
        retirePipeline();
    }
}

void VoiceRecorder::retirePipeline() {
    // A late signal from the retired pipeline must not act on the next recording. release() then
    // leaves m_pipeline null, which the destructor and dropPipeline() check for.
    m_pipeline->disconnect(this);
    // Deleted later: this may run inside one of the pipeline's own signals.
    m_pipeline.release()->deleteLater();
    m_partPath.clear();
}

void VoiceRecorder::setState(State state) {
    // Stopping is left out so that the final time stays visible while the file is completed.
    if (state == State::Idle || state == State::Starting) {
        setElapsed(std::chrono::milliseconds(0));
    }
    if (m_state != state) {
        m_state = state;
        emit stateChanged();
    }
}

void VoiceRecorder::setElapsed(std::chrono::milliseconds elapsed) {
    // Listeners hear only of a changed text: going from 1,000 to 1,250 ms keeps "0:01" and emits
    // nothing, while reaching 2,000 ms does.
    const QString before = elapsedText();
    m_elapsed = elapsed;
    if (elapsedText() != before) {
        emit elapsedTextChanged();
    }
}

} // namespace zephrin
