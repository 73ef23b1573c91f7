/*
 * Holds the current settings in memory, loaded once from the stored record, and passes changes on
 * to storage and to listeners. A setter edits a next state rather than m_state; replace() swaps
 * such a state in, writes the record and signals the fields that differ. A new setting therefore
 * needs its comparison in replace() as well as a setter, and a place in the stored record if it is
 * to outlast the process. Getters of optional and map fields convert them to QVariant forms.
 */
#include "state/settings_store.h"

#include "state/local_storage.h"
#include "state/storage_keys.h"

#include <utility>

namespace zephrin {

namespace {

// A null variant, not an invalid one: scripts must read null rather than undefined.
QVariant nullable(const std::optional<QString>& text) {
    return text ? QVariant(*text) : QVariant::fromValue(nullptr);
}

// Only a QString counts as text. Null, undefined or a number gives nothing, which for the two
// device ids means the system default.
std::optional<QString> textOrNothing(const QVariant& value) {
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    return std::nullopt;
}

} // namespace

// The storage must outlive the store, because replace() writes through m_storage at later changes.
// A missing or unusable record leaves the defaults in m_state, so the getters have valid values
// from the start.
SettingsStore::SettingsStore(LocalStorage& storage, QObject* parent)
    : QObject(parent)
    , m_storage(storage)
    , m_state(readSettingsRecord(storage.getItem(storage_keys::settings))) {
    // Not written back here: the stored record stays as it is until the first change.
}

QVariant SettingsStore::micDeviceId() const {
    return nullable(m_state.micDeviceId);
}

QVariant SettingsStore::outputDeviceId() const {
    return nullable(m_state.outputDeviceId);
}

QVariant SettingsStore::pushToTalkRegistrationError() const {
    return nullable(m_state.pushToTalkRegistrationError);
}

// The result is a converted copy; editing it does not reach m_state, so changes have to go through
// setMemberLocallyMuted().
QVariantMap SettingsStore::localMutedUsersByServer() const {
    QVariantMap map;
    for (auto it = m_state.localMutedUsersByServer.begin(); it != m_state.localMutedUsersByServer.end(); ++it)
        map.insert(it.key(), *it);
    return map;
}

QVariantMap SettingsStore::memberVolumesByServer() const {
    QVariantMap map;
    for (auto server = m_state.memberVolumesByServer.begin(); server != m_state.memberVolumesByServer.end();
         ++server) {
        QVariantMap users;
        for (auto user = server->begin(); user != server->end(); ++user)
            users.insert(user.key(), *user);
        map.insert(server.key(), users);
    }
    return map;
}

bool SettingsStore::isMemberLocallyMuted(const QString& serverId, const QString& userId) const {
    return m_state.localMutedUsersByServer.value(serverId).contains(userId);
}

int SettingsStore::memberVolume(const QString& serverId, const QString& userId) const {
    // An unknown server gives an empty inner map, so both lookups fall through to 100. This
    // default has to match the value that withMemberVolume() leaves out of the map.
    return m_state.memberVolumesByServer.value(serverId).value(userId, 100);
}

void SettingsStore::setLocalePreference(const QString& preference) {
    auto next = m_state;
    // An unknown preference leaves the copy equal to m_state. It still goes through replace(),
    // which then signals nothing but may write the record, for instance when none has been stored
    // yet.
    if (settings_rules::isLocalePreference(preference))
        next.localePreference = preference;
    replace(std::move(next));
}

void SettingsStore::setMicDeviceId(const QVariant& deviceId) {
    update([&](SettingsState& next) { next.micDeviceId = textOrNothing(deviceId); });
}

void SettingsStore::setOutputDeviceId(const QVariant& deviceId) {
    update([&](SettingsState& next) { next.outputDeviceId = textOrNothing(deviceId); });
}

void SettingsStore::setNoiseSuppressionEnabled(bool enabled) {
    update([&](SettingsState& next) { next.noiseSuppressionEnabled = enabled; });
}

void SettingsStore::setEchoCancellationEnabled(bool enabled) {
    update([&](SettingsState& next) { next.echoCancellationEnabled = enabled; });
}

void SettingsStore::setAutoGainControlEnabled(bool enabled) {
    update([&](SettingsState& next) { next.autoGainControlEnabled = enabled; });
}

void SettingsStore::setInputGain(int gain) {
    update([&](SettingsState& next) { next.inputGain = gain; });
}

void SettingsStore::setOutputVolume(int volume) {
    update([&](SettingsState& next) { next.outputVolume = volume; });
}

void SettingsStore::setRoomSoundEffectsVolume(double volume) {
    update([&](SettingsState& next) {
        // The value arrives as a double so that the rule can round it and catch one that is not
        // finite: 72.5 is set as 73, 130 as 100, and NaN as 50.
        next.roomSoundEffectsVolume = settings_rules::roomSoundEffectsVolume(volume);
    });
}

void SettingsStore::setVoiceActivationMode(const QString& mode) {
    auto next = m_state;
    if (settings_rules::isVoiceActivationMode(mode))
        next.voiceActivationMode = mode;
    replace(std::move(next));
}

void SettingsStore::setPushToTalkShortcut(const QString& shortcut) {
    update([&](SettingsState& next) { next.pushToTalkShortcut = shortcut; });
}

void SettingsStore::setMemberLocallyMuted(const QString& serverId, const QString& userId, bool muted) {
    auto next = m_state;
    // The map is moved out of the copy, not out of m_state, so replace() still has the former map
    // to compare with. The moved-from member gets the result at once.
    next.localMutedUsersByServer = settings_rules::withMemberLocallyMuted(
        std::move(next.localMutedUsersByServer), serverId, userId, muted);
    replace(std::move(next));
}

void SettingsStore::setMemberVolume(const QString& serverId, const QString& userId, double volume) {
    auto next = m_state;
    next.memberVolumesByServer =
        settings_rules::withMemberVolume(std::move(next.memberVolumesByServer), serverId, userId, volume);
    replace(std::move(next));
}

void SettingsStore::setPushToTalkRegistrationState(const QString& status, const QVariant& error) {
    auto next = m_state;
    if (settings_rules::isPushToTalkRegistrationStatus(status)) {
        // Status and error change together or not at all. Reporting "registered" with a null error
        // therefore also clears the text left by an earlier "error", while an unknown status
        // leaves both untouched.
        next.pushToTalkRegistrationStatus = status;
        next.pushToTalkRegistrationError = textOrNothing(error);
    }
    replace(std::move(next));
}

void SettingsStore::replace(SettingsState next) {
    // The new state goes in before the write and the signals, so a slot that calls a getter reads
    // the new values, and the old state remains for the comparisons below.
    const SettingsState old = std::exchange(m_state, std::move(next));
    // LocalStorage logs a failed write and keeps the value in memory; the next change tries again.
    m_storage.setItem(storage_keys::settings, writeSettingsRecord(m_state));

    // Signalling only a real difference is a rule that bindLocalePreference() depends on: it
    // connects this signal to I18n and back again, and a signal for an equal value could keep the
    // two calling each other.
    if (old.localePreference != m_state.localePreference)
        emit localePreferenceChanged();
    if (old.micDeviceId != m_state.micDeviceId)
        emit micDeviceIdChanged();
    if (old.outputDeviceId != m_state.outputDeviceId)
        emit outputDeviceIdChanged();
    if (old.noiseSuppressionEnabled != m_state.noiseSuppressionEnabled)
        emit noiseSuppressionEnabledChanged();
    if (old.echoCancellationEnabled != m_state.echoCancellationEnabled)
        emit echoCancellationEnabledChanged();
    if (old.autoGainControlEnabled != m_state.autoGainControlEnabled)
        emit autoGainControlEnabledChanged();
    if (old.inputGain != m_state.inputGain)
        emit inputGainChanged();
    if (old.outputVolume != m_state.outputVolume)
        emit outputVolumeChanged();
    if (old.roomSoundEffectsVolume != m_state.roomSoundEffectsVolume)
        emit roomSoundEffectsVolumeChanged();
    if (old.localMutedUsersByServer != m_state.localMutedUsersByServer)
        emit localMutedUsersByServerChanged();
    if (old.memberVolumesByServer != m_state.memberVolumesByServer)
        emit memberVolumesByServerChanged();
    if (old.voiceActivationMode != m_state.voiceActivationMode)
        emit voiceActivationModeChanged();
    if (old.pushToTalkShortcut != m_state.pushToTalkShortcut)
        emit pushToTalkShortcutChanged();
    // The two registration fields are compared and signalled like the others although
    // writeSettingsRecord() leaves them out. A change to them alone gives the same record text,
    // which LocalStorage::setItem() skips if it already holds it.
    if (old.pushToTalkRegistrationStatus != m_state.pushToTalkRegistrationStatus)
        emit pushToTalkRegistrationStatusChanged();
    if (old.pushToTalkRegistrationError != m_state.pushToTalkRegistrationError)
        emit pushToTalkRegistrationErrorChanged();
}

} // namespace zephrin
