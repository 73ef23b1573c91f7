#pragma once

#include "state/settings_state.h"

#include <QObject>
#include <QVariant>
#include <QVariantMap>

namespace zephrin {

class LocalStorage;

// The user's local preferences: language, audio devices and levels, voice mode, per-member
// volumes and mutes. Read from local storage once when created, so nothing ever sees a default in
// place of a stored value, and written back as a whole after every action. Lives as long as the
// process: preferences survive sign-out and reloads of the views.
//
// Properties are for QML (null device ids and errors are null variants); C++ readers may use
// state() for the typed values.
class SettingsStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString localePreference READ localePreference NOTIFY localePreferenceChanged)
    Q_PROPERTY(QVariant micDeviceId READ micDeviceId NOTIFY micDeviceIdChanged)
    Q_PROPERTY(QVariant outputDeviceId READ outputDeviceId NOTIFY outputDeviceIdChanged)
    Q_PROPERTY(
        bool noiseSuppressionEnabled READ noiseSuppressionEnabled NOTIFY noiseSuppressionEnabledChanged)
    Q_PROPERTY(
        bool echoCancellationEnabled READ echoCancellationEnabled NOTIFY echoCancellationEnabledChanged)
    Q_PROPERTY(bool autoGainControlEnabled READ autoGainControlEnabled NOTIFY autoGainControlEnabledChanged)
    Q_PROPERTY(int inputGain READ inputGain NOTIFY inputGainChanged)
    Q_PROPERTY(int outputVolume READ outputVolume NOTIFY outputVolumeChanged)
    Q_PROPERTY(int roomSoundEffectsVolume READ roomSoundEffectsVolume NOTIFY roomSoundEffectsVolumeChanged)
    Q_PROPERTY(QVariantMap localMutedUsersByServer READ localMutedUsersByServer NOTIFY
                   localMutedUsersByServerChanged)
    Q_PROPERTY(
        QVariantMap memberVolumesByServer READ memberVolumesByServer NOTIFY memberVolumesByServerChanged)
    Q_PROPERTY(QString voiceActivationMode READ voiceActivationMode NOTIFY voiceActivationModeChanged)
    Q_PROPERTY(QString pushToTalkShortcut READ pushToTalkShortcut NOTIFY pushToTalkShortcutChanged)
    Q_PROPERTY(QString pushToTalkRegistrationStatus READ pushToTalkRegistrationStatus NOTIFY
                   pushToTalkRegistrationStatusChanged)
    Q_PROPERTY(QVariant pushToTalkRegistrationError READ pushToTalkRegistrationError NOTIFY
                   pushToTalkRegistrationErrorChanged)

public:
    explicit SettingsStore(LocalStorage& storage, QObject* parent = nullptr);

    const SettingsState& state() const { return m_state; }

    QString localePreference() const { return m_state.localePreference; }
    QVariant micDeviceId() const;
    QVariant outputDeviceId() const;
    bool noiseSuppressionEnabled() const { return m_state.noiseSuppressionEnabled; }
    bool echoCancellationEnabled() const { return m_state.echoCancellationEnabled; }
    bool autoGainControlEnabled() const { return m_state.autoGainControlEnabled; }
    int inputGain() const { return m_state.inputGain; }
    int outputVolume() const { return m_state.outputVolume; }
    int roomSoundEffectsVolume() const { return m_state.roomSoundEffectsVolume; }
    QVariantMap localMutedUsersByServer() const;
    QVariantMap memberVolumesByServer() const;
    QString voiceActivationMode() const { return m_state.voiceActivationMode; }
    QString pushToTalkShortcut() const { return m_state.pushToTalkShortcut; }
    QString pushToTalkRegistrationStatus() const { return m_state.pushToTalkRegistrationStatus; }
    QVariant pushToTalkRegistrationError() const;

    Q_INVOKABLE bool isMemberLocallyMuted(const QString& serverId, const QString& userId) const;
    // In percent; 100 when the user has no entry.
    Q_INVOKABLE int memberVolume(const QString& serverId, const QString& userId) const;

    // Actions. Every call writes the record, even when nothing changed. A value outside a field's
    // listed choices (locale, voice mode, registration status) leaves the field as it is.
    Q_INVOKABLE void setLocalePreference(const QString& preference);
    // A text is a device id; anything else (null) means the system default.
    Q_INVOKABLE void setMicDeviceId(const QVariant& deviceId);
    Q_INVOKABLE void setOutputDeviceId(const QVariant& deviceId);
    Q_INVOKABLE void setNoiseSuppressionEnabled(bool enabled);
    Q_INVOKABLE void setEchoCancellationEnabled(bool enabled);
    Q_INVOKABLE void setAutoGainControlEnabled(bool enabled);
    Q_INVOKABLE void setInputGain(int gain);
    Q_INVOKABLE void setOutputVolume(int volume);
    // Rounded and clamped to 0–100; not a finite number gives 50.
    Q_INVOKABLE void setRoomSoundEffectsVolume(double volume);
    Q_INVOKABLE void setVoiceActivationMode(const QString& mode);
    Q_INVOKABLE void setPushToTalkShortcut(const QString& shortcut);
    Q_INVOKABLE void setMemberLocallyMuted(const QString& serverId, const QString& userId, bool muted);
    // Rounded and clamped to 0–200 (not finite: 100); 100 removes the user's entry.
    Q_INVOKABLE void setMemberVolume(const QString& serverId, const QString& userId, double volume);
    // Runtime only, never stored.
    Q_INVOKABLE void setPushToTalkRegistrationState(const QString& status, const QVariant& error = {});

signals:
    void localePreferenceChanged();
    void micDeviceIdChanged();
    void outputDeviceIdChanged();
    void noiseSuppressionEnabledChanged();
    void echoCancellationEnabledChanged();
    void autoGainControlEnabledChanged();
    void inputGainChanged();
    void outputVolumeChanged();
    void roomSoundEffectsVolumeChanged();
    void localMutedUsersByServerChanged();
    void memberVolumesByServerChanged();
    void voiceActivationModeChanged();
    void pushToTalkShortcutChanged();
    void pushToTalkRegistrationStatusChanged();
    void pushToTalkRegistrationErrorChanged();

private:
    // Replaces the state, writes the record, then tells the readers of each changed field.
    void replace(SettingsState next);
    // Applies `change` to a copy of the state and replaces the whole value with it.
    template <typename Change> void update(Change change) {
        SettingsState next = m_state;
        change(next);
        replace(std::move(next));
    }

    LocalStorage& m_storage;
    SettingsState m_state;
};

} // namespace zephrin
