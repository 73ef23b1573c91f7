#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace zephrin {

// Server id → ids of the users muted for this user only.
using LocalMutedUsersByServer = QMap<QString, QStringList>;
// Server id → (user id → playback volume in percent); a missing entry means 100.
using MemberVolumesByServer = QMap<QString, QMap<QString, int>>;

namespace settings_values {
inline const QString localeSystem = QStringLiteral("system");
inline const QString localeTr = QStringLiteral("tr");
inline const QString localeEn = QStringLiteral("en");
inline const QString openMic = QStringLiteral("open-mic");
inline const QString pushToTalk = QStringLiteral("push-to-talk");
inline const QString registrationIdle = QStringLiteral("idle");
inline const QString registrationRegistered = QStringLiteral("registered");
inline const QString registrationError = QStringLiteral("error");
inline const QString registrationUnsupported = QStringLiteral("unsupported");
} // namespace settings_values

// The user's local preferences with their defaults. Every field but the last two is persisted.
struct SettingsState {
    QString localePreference = settings_values::localeSystem;
    std::optional<QString> micDeviceId;    // nothing: the system default
    std::optional<QString> outputDeviceId; // nothing: the system default
    bool noiseSuppressionEnabled = true;
    bool echoCancellationEnabled = true;
    bool autoGainControlEnabled = false;
    int inputGain = 100;
    int outputVolume = 100;
    int roomSoundEffectsVolume = 50;
    LocalMutedUsersByServer localMutedUsersByServer;
    MemberVolumesByServer memberVolumesByServer;
    QString voiceActivationMode = settings_values::openMic;
    QString pushToTalkShortcut = QStringLiteral("Alt+Shift+V");

    // Runtime only: every start begins idle.
    QString pushToTalkRegistrationStatus = settings_values::registrationIdle;
    std::optional<QString> pushToTalkRegistrationError;

    bool operator==(const SettingsState&) const = default;
};

// The value rules of the settings actions, as pure functions.
namespace settings_rules {

bool isLocalePreference(const QString& value);
bool isVoiceActivationMode(const QString& value);
bool isPushToTalkRegistrationStatus(const QString& value);

// Rounded (halves up) and clamped to 0–100; not a finite number gives 50.
int roomSoundEffectsVolume(double value);
// Rounded (halves up) and clamped to 0–200; not a finite number gives 100.
int memberVolume(double value);

// Adds the user once, or removes him; a server whose list becomes empty is dropped.
LocalMutedUsersByServer withMemberLocallyMuted(LocalMutedUsersByServer map, const QString& serverId,
                                               const QString& userId, bool muted);
// Sets the user's volume by memberVolume(); 100 removes his entry and a server left without
// entries is dropped.
MemberVolumesByServer withMemberVolume(MemberVolumesByServer map, const QString& serverId,
                                       const QString& userId, double volume);

} // namespace settings_rules

// The stored form: {"state": {the persisted fields in declaration order}, "version": 0}.
QString writeSettingsRecord(const SettingsState& state);
// Defaults overwritten by the fields the stored record holds. Nothing stored, malformed JSON or a
// record of another version give the defaults; a field of the wrong type keeps its default.
SettingsState readSettingsRecord(const std::optional<QString>& stored);

} // namespace zephrin
