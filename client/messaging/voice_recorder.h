#pragma once

#include "core/local_file.h"
#include "messaging/gstreamer_library.h"
#include "messaging/recording_clock.h"
#include "messaging/voice_format.h"
#include "messaging/voice_pipeline.h"

#include <QObject>
#include <QTimer>
#include <chrono>
#include <memory>

namespace zephrin {

// Records one short voice message at a time into a file of a given folder, for the composer to
// attach. The file is written under a temporary ".part" name and renamed to
// "voice-<ms since epoch>.<ext>" only once the muxer has completed it; a cancelled, empty or
// failed recording leaves nothing behind.
class VoiceRecorder : public QObject {
    Q_OBJECT
    // "idle", "starting" (opening the microphone), "recording" or "stopping" (completing the file).
    Q_PROPERTY(QString state READ stateName NOTIFY stateChanged)
    // A recording is under way (any state but idle): stop and cancel replace the microphone button.
    Q_PROPERTY(bool recording READ recording NOTIFY stateChanged)
    // Time recorded as "m:ss", updated every 250 ms.
    Q_PROPERTY(QString elapsedText READ elapsedText NOTIFY elapsedTextChanged)

public:
    enum class State { Idle, Starting, Recording, Stopping };
    Q_ENUM(State)
    enum class Reason { Unsupported, PermissionDenied, WriteFailed };
    Q_ENUM(Reason)

    static constexpr std::chrono::milliseconds kBeatInterval{250};
    static constexpr std::chrono::milliseconds kLimit{60'000};
    // Backstop should the limit's timer come late.
    static constexpr std::chrono::milliseconds kLatestStop{60'250};

    struct Options {
        // Where recordings are written, e.g. the app's cache folder; created when missing.
        QString folder;
        // A gst-launch description of the audio source; tests use "audiotestsrc is-live=true".
        QString source = QStringLiteral("autoaudiosrc");
        // Which GStreamer elements are installed; the real registry when empty.
        ElementCheck installed;
        // The time of a recording; the real clock when empty.
        std::unique_ptr<RecordingClock> clock;
        // How long completing the file may take after a stop before the recording counts as failed.
        std::chrono::milliseconds finishTimeout{5'000};
    };

    explicit VoiceRecorder(Options options, QObject* parent = nullptr);
    // Emits nothing; the microphone is released and the unfinished file deleted a moment later,
    // off this thread.
    ~VoiceRecorder() override;

    State state() const { return m_state; }
    QString stateName() const;
    bool recording() const { return m_state != State::Idle; }
    QString elapsedText() const { return formatElapsed(m_elapsed); }

    // "m:ss": whole minutes, then seconds with two digits.
    static QString formatElapsed(std::chrono::milliseconds elapsed);

    // Opens the microphone and records; nothing while a recording is under way. Ends in `finished`,
    // in `failed`, or silently back in idle when cancelled or when nothing was recorded.
    Q_INVOKABLE void start();
    // Keeps what was recorded; before any audio arrived there is nothing to keep.
    Q_INVOKABLE void stop();
    // Drops the recording.
    Q_INVOKABLE void cancel();

signals:
    void stateChanged();
    void elapsedTextChanged();
    // A complete recording, ready to be added to the pending attachments.
    void finished(const zephrin::LocalFile& file);
    // The caller shows chat.voiceMessage.unsupported or .permissionDenied; a failed write has no
    // text of its own.
    void failed(zephrin::VoiceRecorder::Reason reason);

private:
    void onAudioStarted();
    void onBeat();
    void onEnded();
    void onFailed(VoicePipeline::Stage stage, const QString& detail);
    void keepRecording();
    void fail(Reason reason);
    void stopTimers();
    // Stops the pipeline and deletes its file.
    void dropPipeline();
    // Lets go of a pipeline that has been stopped.
    void retirePipeline();
    void setState(State state);
    void setElapsed(std::chrono::milliseconds elapsed);

    GStreamerLibrary m_gstreamer;
    QString m_folder;
    QString m_source;
    ElementCheck m_installed;
    std::unique_ptr<RecordingClock> m_clock;
    QTimer m_finishTimeout;
    std::unique_ptr<VoicePipeline> m_pipeline;
    VoiceFormat m_format;
    QString m_partPath;
    State m_state = State::Idle;
    std::chrono::milliseconds m_elapsed{0};
};

} // namespace zephrin
