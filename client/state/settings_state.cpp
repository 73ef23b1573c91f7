/*
 * Turns the user's settings into the JSON text kept in storage and back, and holds the value rules
 * applied when a setting is changed. Reading starts from a default SettingsState and lets each
 * helper overwrite one field if the stored value has a fitting type, so one bad field does not
 * cost the others. Reading and changing follow different rules: a stored number is only rounded
 * and fitted to int, whereas the volume functions in settings_rules clamp to the range of the
 * setting. Nothing here reaches the storage itself; callers pass text or values in and take the
 * result out.
 */
#include "state/settings_state.h"

#include "core/logging.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <algorithm>
#include <cmath>
#include <limits>

namespace zephrin {

namespace {

constexpr int recordVersion = 0;

// Rounds halves up, as the stored values have always been rounded.
double roundHalfUp(double value) {
    // Starting from floor makes the rule hold below zero too: -2.5 floors to -3, the difference is
    // 0.5, and the result is -2, where std::round would give -3.
    double rounded = std::floor(value);
    if (value - rounded >= 0.5)
        rounded += 1;
    return rounded;
}

// The clamp runs on the double, before the conversion, because converting a double outside the
// range of int is undefined. NaN would pass through std::clamp, so a caller whose value may be NaN
// has to test it first, as the two volume rules do.
int roundedWithin(double value, int low, int high) {
    return int(std::clamp(roundHalfUp(value), double(low), double(high)));
}

QJsonValue optionalText(const std::optional<QString>& text) {
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

// One JSON value as compact text (QJsonDocument only writes arrays and objects).
QString jsonText(const QJsonValue& value) {
    // The value is wrapped in a one-element array and the brackets are cut off again: the text tr
    // becomes ["tr"], six bytes, and mid(1, 4) leaves "tr" with its quotes.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

// Stored values are taken without range checks; only the field's type is enforced, since a
// value of another type has no meaning for the store's readers.
void readText(const QJsonObject& stored, const char* key, QString& field,
              bool (*allowed)(const QString&) = nullptr) {
    const QJsonValue value = stored.value(QLatin1String(key));
    if (value.isString() && (!allowed || allowed(value.toString())))
        field = value.toString();
}

// An explicit null clears the field, whereas a missing key yields an undefined value, for which
// isNull() is false, so the field stays as it was.
void readOptionalText(const QJsonObject& stored, const char* key, std::optional<QString>& field) {
    const QJsonValue value = stored.value(QLatin1String(key));
    if (value.isNull())
        field.reset();
    else if (value.isString())
        field = value.toString();
}

void readBool(const QJsonObject& stored, const char* key, bool& field) {
    const QJsonValue value = stored.value(QLatin1String(key));
    if (value.isBool())
        field = value.toBool();
}

std::optional<int> integerValue(const QJsonValue& value) {
    if (!value.isDouble())
        return std::nullopt;
    return roundedWithin(value.toDouble(), std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}

void readInteger(const QJsonObject& stored, const char* key, int& field) {
    if (const auto value = integerValue(stored.value(QLatin1String(key))))
        field = *value;
}

// Entries of the wrong shape are dropped; the rest is kept as stored.
void readMutedUsers(const QJsonObject& stored, LocalMutedUsersByServer& field) {
    const QJsonValue value = stored.value(QLatin1String("localMutedUsersByServer"));
    if (!value.isObject())
        return;
    // Filled apart and assigned at the end, so a stored object replaces the field as a whole, even
    // when it is empty. A server whose array holds no strings still gets an entry with an empty
    // list.
    LocalMutedUsersByServer map;
    const QJsonObject servers = value.toObject();
    for (auto server = servers.begin(); server != servers.end(); ++server) {
        if (!server->isArray())
            continue;
        QStringList users;
        for (const QJsonValue user : server->toArray()) {
            if (user.isString())
                users.append(user.toString());
        }
        map.insert(server.key(), users);
    }
    field = map;
}

void readMemberVolumes(const QJsonObject& stored, MemberVolumesByServer& field) {
    const QJsonValue value = stored.value(QLatin1String("memberVolumesByServer"));
    if (!value.isObject())
        return;
    MemberVolumesByServer map;
    const QJsonObject servers = value.toObject();
    for (auto server = servers.begin(); server != servers.end(); ++server) {
        if (!server->isObject())
            continue;
        QMap<QString, int> volumes;
        const QJsonObject users = server->toObject();
        for (auto user = users.begin(); user != users.end(); ++user) {
            // A volume that is not a number costs only that user's entry. Numbers outside 0–200
            // and entries of exactly 100 are kept here, although withMemberVolume() produces
            // neither.
            if (const auto volume = integerValue(*user))
                volumes.insert(user.key(), *volume);
        }
        map.insert(server.key(), volumes);
    }
    field = map;
}

} // namespace

namespace settings_rules {

bool isLocalePreference(const QString& value) {
    return value == settings_values::localeSystem || value == settings_values::localeTr ||
           value == settings_values::localeEn;
}

bool isVoiceActivationMode(const QString& value) {
    return value == settings_values::openMic || value == settings_values::pushToTalk;
}

bool isPushToTalkRegistrationStatus(const QString& value) {
    return value == settings_values::registrationIdle || value == settings_values::registrationRegistered ||
           value == settings_values::registrationError || value == settings_values::registrationUnsupported;
}

int roomSoundEffectsVolume(double value) {
    return std::isfinite(value) ? roundedWithin(value, 0, 100) : 50;
}

int memberVolume(double value) {
    return std::isfinite(value) ? roundedWithin(value, 0, 200) : 100;
}

LocalMutedUsersByServer withMemberLocallyMuted(LocalMutedUsersByServer map, const QString& serverId,
                                               const QString& userId, bool muted) {
    QStringList users = map.value(serverId);
    if (muted) {
        if (!users.contains(userId))
            users.append(userId);
    } else {
        // removeAll, because a list read from storage may name a user more than once:
        // readMutedUsers() does not filter duplicates.
        users.removeAll(userId);
    }
    if (users.isEmpty())
        map.remove(serverId);
    else
        map.insert(serverId, users);
    return map;
}

MemberVolumesByServer withMemberVolume(MemberVolumesByServer map, const QString& serverId,
                                       const QString& userId, double volume) {
    // Rounding comes before the comparison with 100: 99.5 becomes 100 and removes the entry, as
    // does NaN, while 250 becomes 200 and is stored. Leaving 100 out loses nothing, since
    // SettingsStore::memberVolume() answers 100 for an absent user.
    const int percent = memberVolume(volume);
    QMap<QString, int> volumes = map.value(serverId);
    if (percent == 100)
        volumes.remove(userId);
    else
        volumes.insert(userId, percent);
    if (volumes.isEmpty())
        map.remove(serverId);
    else
        map.insert(serverId, volumes);
    return map;
}

} // namespace settings_rules

QString writeSettingsRecord(const SettingsState& state) {
    QJsonObject muted;
    for (auto it = state.localMutedUsersByServer.begin(); it != state.localMutedUsersByServer.end(); ++it)
        muted.insert(it.key(), QJsonArray::fromStringList(*it));
    QJsonObject volumes;
    for (auto server = state.memberVolumesByServer.begin(); server != state.memberVolumesByServer.end();
         ++server) {
        QJsonObject users;
        for (auto user = server->begin(); user != server->end(); ++user)
            users.insert(user.key(), *user);
        volumes.insert(server.key(), users);
    }

    // Written by hand: QJsonObject would sort the fields, and the record keeps their order.
    const std::pair<const char*, QJsonValue> fields[] = {
        {"localePreference", state.localePreference},
        {"micDeviceId", optionalText(state.micDeviceId)},
        {"outputDeviceId", optionalText(state.outputDeviceId)},
        {"noiseSuppressionEnabled", state.noiseSuppressionEnabled},
        {"echoCancellationEnabled", state.echoCancellationEnabled},
        {"autoGainControlEnabled", state.autoGainControlEnabled},
        {"inputGain", state.inputGain},
        {"outputVolume", state.outputVolume},
        {"roomSoundEffectsVolume", state.roomSoundEffectsVolume},
        {"localMutedUsersByServer", muted},
        {"memberVolumesByServer", volumes},
        {"voiceActivationMode", state.voiceActivationMode},
        {"pushToTalkShortcut", state.pushToTalkShortcut},
    };
    // Keys are put between quotes unescaped, which holds because they are plain literals from the
    // table above; values go through jsonText(), which escapes them. The maps are sorted by key,
    // so equal states give the same text and LocalStorage::setItem() can recognise an unchanged
    // record.
    QStringList members;
    for (const auto& [key, value] : fields)
        members.append(QLatin1Char('"') + QLatin1String(key) + QLatin1String("\":") + jsonText(value));
    return QLatin1String("{\"state\":{") + members.join(QLatin1Char(',')) + QLatin1String("},\"version\":") +
           QString::number(recordVersion) + QLatin1Char('}');
}

SettingsState readSettingsRecord(const std::optional<QString>& stored) {
    SettingsState state;
    if (!stored)
        return state;
    // Malformed JSON keeps the defaults without a word; the next change replaces the record.
    const QJsonDocument document = QJsonDocument::fromJson(stored->toUtf8());
    if (!document.isObject())
        return state;
    const QJsonObject record = document.object();
    const QJsonValue version = record.value(QLatin1String("version"));
    // Only a numeric version other than 0 rejects the record; if the version is missing or not a
    // number, the fields are still read.
    if (version.isDouble() && version.toDouble() != recordVersion) {
        qCWarning(lcStorage)
            << "State loaded from storage couldn't be migrated since no migrate function was provided";
        return state;
    }
    // toObject() gives an empty object when "state" is missing or of another type, and the helpers
    // below then leave the defaults as they are.
    const QJsonObject fields = record.value(QLatin1String("state")).toObject();
    readText(fields, "localePreference", state.localePreference, settings_rules::isLocalePreference);
    readOptionalText(fields, "micDeviceId", state.micDeviceId);
    readOptionalText(fields, "outputDeviceId", state.outputDeviceId);
    readBool(fields, "noiseSuppressionEnabled", state.noiseSuppressionEnabled);
    readBool(fields, "echoCancellationEnabled", state.echoCancellationEnabled);
    readBool(fields, "autoGainControlEnabled", state.autoGainControlEnabled);
    readInteger(fields, "inputGain", state.inputGain);
    readInteger(fields, "outputVolume", state.outputVolume);
    readInteger(fields, "roomSoundEffectsVolume", state.roomSoundEffectsVolume);
    readMutedUsers(fields, state.localMutedUsersByServer);
    readMemberVolumes(fields, state.memberVolumesByServer);
    readText(fields, "voiceActivationMode", state.voiceActivationMode, settings_rules::isVoiceActivationMode);
    readText(fields, "pushToTalkShortcut", state.pushToTalkShortcut);
    return state;
}

} // namespace zephrin
