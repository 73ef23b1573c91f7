/*
 * Turns the resume record into compact JSON and back, and keeps it under a single session storage
 * key. A missing entry is read as empty text and goes through the same checks as stored text, so
 * it yields no record.
 */
#include "voice/voice_resume_record.h"

#include "state/local_storage.h"
#include "state/storage_keys.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace zephrin::voice_resume_record {

namespace {

// The trim serves only the test: " r1 " is returned with its spaces, while "  " becomes empty.
QString nonBlankString(const QJsonValue& value) {
    return value.isString() && !value.toString().trimmed().isEmpty() ? value.toString() : QString();
}

} // namespace

std::optional<VoiceResumeRecord> parse(const QString& json) {
    // Text that does not parse gives a null document with an empty object, so it fails the checks
    // below.
    const QJsonObject object = QJsonDocument::fromJson(json.toUtf8()).object();
    const QString scope = object.value(QLatin1String("scope")).toString();
    const QString roomId = nonBlankString(object.value(QLatin1String("roomId")));
    if ((scope != QLatin1String("channel") && scope != QLatin1String("conversation")) || roomId.isEmpty())
        return std::nullopt;
    return VoiceResumeRecord{scope, roomId, nonBlankString(object.value(QLatin1String("serverId")))};
}

QString serialize(const VoiceResumeRecord& record) {
    // The parser reads this null back as an empty string, so a record without a server survives
    // the round trip.
    const QJsonValue serverId =
        record.serverId.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(record.serverId);
    const QJsonObject object{{QStringLiteral("scope"), record.scope},
                             {QStringLiteral("roomId"), record.roomId},
                             {QStringLiteral("serverId"), serverId}};
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

std::optional<VoiceResumeRecord> read(const SessionStorage& storage) {
    return parse(storage.getItem(storage_keys::voiceResume).value_or(QString()));
}

void write(SessionStorage& storage, const VoiceResumeRecord& record) {
    storage.setItem(storage_keys::voiceResume, serialize(record));
}

void remove(SessionStorage& storage) {
    storage.removeItem(storage_keys::voiceResume);
}

} // namespace zephrin::voice_resume_record
