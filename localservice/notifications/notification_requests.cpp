/*
 * Turns the JSON bodies of notification requests into typed values, or into an invalid-request
 * error at the first check that fails. The functions share no state and can be called in any
 * order. For a read request, the key that is present decides which helper checks its value and
 * which scope the selection gets.
 */
#include "notifications/notification_requests.h"

#include <QDateTime>
#include <QJsonArray>
#include <QTimeZone>

namespace notificationRequests {

namespace {
// A key added here also needs its own branch in readSelection, or it falls into the last one and
// is taken for a conversation id.
const QStringList kReadKeys{QStringLiteral("notificationIds"), QStringLiteral("channelId"),
                            QStringLiteral("conversationId"), QStringLiteral("markAll")};

Outcome<QStringList> idList(const QJsonValue& value) {
    const auto invalid = [] {
        return errors::invalidRequest(
            QStringLiteral("notificationIds must be a list of 1 to %1 notification ids.")
                .arg(kMaxNotificationIds),
            QStringLiteral("notificationIds"));
    };
    const QJsonArray list = value.toArray();
    // toArray() gives an empty list for a non-array. 500 ids pass and 501 fail; one bad id refuses
    // the whole list, while duplicates are kept.
    if (!value.isArray() || list.isEmpty() || list.size() > kMaxNotificationIds)
        return invalid();
    QStringList ids;
    for (const QJsonValue& id : list) {
        if (!id.isString() || id.toString().isEmpty())
            return invalid();
        ids.append(id.toString());
    }
    return ids;
}

Outcome<QString> oneId(const QJsonObject& body, const QString& field) {
    const QJsonValue value = body.value(field);
    if (!value.isString() || value.toString().isEmpty())
        return errors::invalidRequest(QStringLiteral("%1 must be a non-empty id.").arg(field), field);
    return value.toString();
}
} // namespace

Outcome<ReadSelection> readSelection(const QJsonObject& body) {
    QStringList present;
    for (const QString& key : kReadKeys) {
        if (body.contains(key))
            present.append(key);
    }
    // Presence counts, not value: {"channelId": null, "markAll": true} has two keys and is refused
    // here, while {"channelId": null} alone gets through and fails in oneId.
    if (present.size() != 1)
        return errors::invalidRequest(
            QStringLiteral("Send exactly one of notificationIds, channelId, conversationId or markAll."));

    ReadSelection selection;
    const QString& key = present.first();
    if (key == QLatin1String("notificationIds")) {
        Outcome<QStringList> ids = idList(body.value(key));
        if (!ids)
            return ids.error();
        selection.scope = ReadSelection::Scope::Notifications;
        selection.notificationIds = std::move(ids).value();
    } else if (key == QLatin1String("markAll")) {
        // The comparison includes the JSON type, so false, 1 and "true" are all refused.
        if (body.value(key) != QJsonValue(true))
            return errors::invalidRequest(QStringLiteral("markAll must be true."), key);
        selection.scope = ReadSelection::Scope::All;
    } else {
        Outcome<QString> id = oneId(body, key);
        if (!id)
            return id.error();
        selection.scope = key == QLatin1String("channelId") ? ReadSelection::Scope::Channel
                                                            : ReadSelection::Scope::Conversation;
        selection.id = std::move(id).value();
    }
    return selection;
}

Outcome<notificationRules::Level> level(const QJsonObject& body) {
    const std::optional<notificationRules::Level> parsed =
        notificationRules::levelFromName(body.value("level").toString());
    if (!body.value("level").isString() || !parsed)
        return errors::invalidRequest(
            QStringLiteral("level must be one of Default, AllMessages, MentionsOnly or Nothing."),
            QStringLiteral("level"));
    return *parsed;
}

Outcome<std::optional<qint64>> mutedUntil(const QJsonObject& body) {
    const QJsonValue value = body.value("mutedUntil");
    // Success holding an empty optional means unmute. An absent field is undefined rather than
    // null, so it goes on to fail the string check.
    if (value.isNull())
        return std::optional<qint64>{};
    QDateTime at = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    if (!value.isString() || !at.isValid())
        return errors::invalidRequest(QStringLiteral("mutedUntil must be an ISO 8601 timestamp or null."),
                                      QStringLiteral("mutedUntil"));
    // Text without an offset parses as local time. Its date and clock time are kept and relabelled
    // UTC, so the machine's time zone has no effect: 12:00 stays 12:00 UTC, while 12:00+03:00
    // skips this and means 09:00 UTC.
    if (at.timeSpec() == Qt::LocalTime)
        at = QDateTime(at.date(), at.time(), QTimeZone::utc());
    return std::optional<qint64>{at.toMSecsSinceEpoch()};
}

Outcome<bool> mentionsEnabled(const QJsonObject& body) {
    const QJsonValue value = body.value("mentionsEnabled");
    if (!value.isBool())
        return errors::invalidRequest(QStringLiteral("mentionsEnabled must be true or false."),
                                      QStringLiteral("mentionsEnabled"));
    return value.toBool();
}

} // namespace notificationRequests
