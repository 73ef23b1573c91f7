#pragma once

#include <QMetaType>
#include <QString>

namespace zephrin {

// One participant's screen share in the room. Its tracks stay inside the room client; the entry
// says whether they are there yet.
struct VoiceScreenShare {
    QString userId;
    QString displayName;
    QString label;        // "Window share"
    QString surfaceLabel; // "Window"
    bool isLocal = false;
    bool hasVideoTrack = false;
    bool hasAudioTrack = false;

    bool operator==(const VoiceScreenShare&) const = default;
};

// One camera picture in the room.
struct VoiceCameraTile {
    QString userId;
    bool isLocal = false;
    bool hasVideoTrack = false;

    bool operator==(const VoiceCameraTile&) const = default;
};

// How the own screen share is captured; back to the defaults at the end of every session.
struct ScreenSharePreferences {
    Q_GADGET
    Q_PROPERTY(QString resolution MEMBER resolution)
    Q_PROPERTY(int frameRate MEMBER frameRate)
    Q_PROPERTY(bool includeAudio MEMBER includeAudio)

public:
    QString resolution = QStringLiteral("1080p"); // "720p", "900p" or "1080p"
    int frameRate = 30;                           // 30 or 60
    bool includeAudio = false;

    bool isValid() const;
    bool operator==(const ScreenSharePreferences&) const = default;
};

} // namespace zephrin

Q_DECLARE_METATYPE(zephrin::ScreenSharePreferences)
