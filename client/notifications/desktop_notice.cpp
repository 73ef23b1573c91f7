/*
 * Turns a notification into the title, body and JSON target of a desktop notice. The target is
 * meant to survive a round trip: toJson writes a missing id as JSON null and fromJson reads it
 * back as a null QString, so the two must keep the same keys. Title and body are built separately,
 * each with its own fallback for missing text.
 */
#include "notifications/desktop_notice.h"

namespace zephrin {

using namespace Qt::StringLiterals;

namespace {
// Counted in UTF-16 units, with the ellipsis included.
constexpr qsizetype kBodyLimit = 180;
const QString kFallbackText = u"Yeni bildirim"_s;
const QString kFallbackTitle = u"Zephrin"_s;

QJsonValue nullable(const QString& text) {
    // Tests for null, not for empty: an empty but non-null id is written as an empty string.
    return text.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

QString stringOrNull(const QJsonObject& json, QLatin1StringView key) {
    const QJsonValue value = json.value(key);
    // A missing key, JSON null and a value of another type all read as a null QString.
    return value.isString() ? value.toString() : QString();
}

QString firstNonEmpty(std::initializer_list<QString> texts) {
    for (const QString& text : texts) {
        if (!text.isEmpty())
            return text;
    }
    return {};
}

// Cuts to `limit` characters without leaving half of a surrogate pair at the end.
QString cutAt(const QString& text, qsizetype limit) {
    QString cut = text.left(limit);
    // With a limit of 3, "ab" followed by an emoji is first cut between the emoji's two units;
    // dropping the stray half leaves "ab".
    if (!cut.isEmpty() && cut.back().isHighSurrogate())
        cut.chop(1);
    return cut;
}
} // namespace

NotificationTarget NotificationTarget::of(const Notification& n) {
    // Filled by position, so the order must follow the struct's member order here and in fromJson.
    return {n.id,
            n.friendshipId,
            n.serverId,
            n.channelId,
            n.messageId,
            n.conversationId,
            n.conversationMessageId};
}

QJsonObject NotificationTarget::toJson() const {
    return {{u"kind"_s, u"notification"_s},
            {u"notificationId"_s, notificationId},
            {u"friendshipId"_s, nullable(friendshipId)},
            {u"serverId"_s, nullable(serverId)},
            {u"channelId"_s, nullable(channelId)},
            {u"messageId"_s, nullable(messageId)},
            {u"conversationId"_s, nullable(conversationId)},
            {u"conversationMessageId"_s, nullable(conversationMessageId)}};
}

std::optional<NotificationTarget> NotificationTarget::fromJson(const QJsonValue& value) {
    // A value that is not an object becomes an empty one and fails the kind check.
    const QJsonObject json = value.toObject();
    if (json.value("kind"_L1) != u"notification"_s || !json.value("notificationId"_L1).isString())
        return std::nullopt;
    return NotificationTarget{json.value("notificationId"_L1).toString(),
                              stringOrNull(json, "friendshipId"_L1),
                              stringOrNull(json, "serverId"_L1),
                              stringOrNull(json, "channelId"_L1),
                              stringOrNull(json, "messageId"_L1),
                              stringOrNull(json, "conversationId"_L1),
                              stringOrNull(json, "conversationMessageId"_L1)};
}

QString desktopNotificationTitle(const Notification& n) {
    // The conversation name wins over the server name. Actor "Ada" on server "Chess" gives "Ada ·
    // Chess"; without an actor the title is "Chess".
    const QString label =
        firstNonEmpty({n.conversationName.trimmed(), n.serverName.trimmed(), kFallbackTitle});
    const QString actor = n.actorDisplayName.trimmed();
    return actor.isEmpty() ? label : actor + u" · "_s + label;
}

QString desktopNotificationBody(const Notification& n) {
    QString prefix;
    // A channel name takes precedence over a conversation name as the prefix.
    if (!n.channelName.isEmpty())
        prefix = u"#"_s + n.channelName + u": "_s;
    else if (!n.conversationName.isEmpty())
        prefix = n.conversationName + u": "_s;
    const QString text = firstNonEmpty({n.body, n.title, kFallbackText});
    // Line breaks and runs of spaces collapse to single spaces: channel "general" with a two-line
    // body "hi", "there" gives "#general: hi there".
    QString body = (prefix + text).simplified();
    // A text of blanks alone passes firstNonEmpty and, without a prefix, is empty only after
    // simplifying.
    if (body.isEmpty())
        return kFallbackText;
    // A body of exactly 180 units stays whole. One of 200 is cut to 179, loses any space at the
    // cut and gains the ellipsis, so it ends at 180 or fewer.
    if (body.size() > kBodyLimit) {
        body = cutAt(body, kBodyLimit - 1);
        while (!body.isEmpty() && body.back().isSpace())
            body.chop(1);
        body += u'…';
    }
    return body;
}

} // namespace zephrin
