/*
 * Converts the service's JSON objects into the plain records the stores and models work with, and
 * presence values to and from their text form. Each fromJson reads its fields one by one and
 * returns a record whatever the input holds; it reports no error, so callers needing a field must
 * check it themselves. A few fields are normalised on the way, so that later code meets fewer
 * cases.
 */
#include "community/community_records.h"

namespace zephrin {

using namespace Qt::StringLiterals;

// The match is exact and case-sensitive. Any other text, the empty string included, counts as
// offline, so an unfamiliar status never shows someone as present.
Presence presenceFromString(const QString& value) {
    if (value == u"online")
        return Presence::Online;
    if (value == u"idle")
        return Presence::Idle;
    if (value == u"dnd")
        return Presence::Dnd;
    return Presence::Offline;
}

// The inverse of presenceFromString for all four values. The member model puts this text in its
// status column.
QString presenceName(Presence presence) {
    switch (presence) {
    case Presence::Online:
        return u"online"_s;
    case Presence::Idle:
        return u"idle"_s;
    case Presence::Dnd:
        return u"dnd"_s;
    // Shares the return below the switch, which also covers a value outside the enum. Without a
    // default label, compilers can warn when a new enumerator is not handled.
    case Presence::Offline:
        break;
    }
    return u"offline"_s;
}

ServerRecord ServerRecord::fromJson(const QJsonObject& json) {
    ServerRecord r;
    r.id = json::string(json, "id"_L1);
    r.name = json::string(json, "name"_L1);
    r.ownerId = json::string(json, "ownerId"_L1);
    r.iconUrl = json::nullableString(json, "iconUrl"_L1);
    r.backgroundUrl = json::nullableString(json, "backgroundUrl"_L1);
    r.vanityCode = json::nullableString(json, "vanityCode"_L1);
    r.memberCount = int(json::number(json, "memberCount"_L1));
    r.createdAt = json::string(json, "createdAt"_L1);
    r.currentUserPermissions = json::strings(json, "currentUserPermissions"_L1);
    return r;
}

CategoryRecord CategoryRecord::fromJson(const QJsonObject& json) {
    CategoryRecord r;
    r.id = json::string(json, "id"_L1);
    r.name = json::string(json, "name"_L1);
    // Lower positions come first in channelTree, for categories and channels alike.
    r.position = json::number(json, "position"_L1);
    return r;
}

ChannelRecord ChannelRecord::fromJson(const QJsonObject& json) {
    ChannelRecord r;
    r.id = json::string(json, "id"_L1);
    r.name = json::string(json, "name"_L1);
    // Only the exact text "voice" makes a voice channel; a missing, non-string or unfamiliar type
    // becomes a text channel.
    r.type = json.value("type"_L1).toString() == u"voice" ? ChannelType::Voice : ChannelType::Text;
    r.topic = json::nullableString(json, "topic"_L1);
    // When empty, or naming a category that isn't in the list, channelTree puts the channel at the
    // top level.
    r.categoryId = json::nullableString(json, "categoryId"_L1);
    r.position = json::number(json, "position"_L1);
    r.slowmodeSeconds = int(json::number(json, "slowmodeSeconds"_L1));
    r.effectivePermissions = json::strings(json, "effectivePermissions"_L1);
    return r;
}

// The nickname wins unless it is empty. The result is both shown and used as the sort key in
// memberSections, so the order matches what the user reads. The username is no fallback: without
// nickname and display name the label is empty.
QString MemberRecord::label() const {
    return nickname.isEmpty() ? displayName : nickname;
}

MemberRecord MemberRecord::fromJson(const QJsonObject& json) {
    MemberRecord r;
    r.userId = json::string(json, "userId"_L1);
    r.username = json::string(json, "username"_L1);
    r.displayName = json::string(json, "displayName"_L1);
    r.nickname = json::nullableString(json, "nickname"_L1);
    r.avatarUrl = json::nullableString(json, "avatarUrl"_L1);
    const QString status = json::string(json, "status"_L1);
    // An empty status is stored as "offline"; any other text is kept as received, even if it is
    // not a known presence.
    r.status = status.isEmpty() ? u"offline"_s : status;
    r.roleIds = json::strings(json, "roleIds"_L1);
    r.isBot = json::boolean(json, "isBot"_L1);
    r.isMuted = json::boolean(json, "isMuted"_L1);
    r.isTextMuted = json::boolean(json, "isTextMuted"_L1);
    r.timedOutUntil = json::nullableString(json, "timedOutUntil"_L1);
    r.mentionsEnabled = json::boolean(json, "mentionsEnabled"_L1, true);
    r.joinedAt = json::string(json, "joinedAt"_L1);
    return r;
}

RoleRecord RoleRecord::fromJson(const QJsonObject& json) {
    RoleRecord r;
    r.id = json::string(json, "id"_L1);
    r.name = json::string(json, "name"_L1);
    r.colorHex = json::nullableString(json, "colorHex"_L1);
    // Here a higher number means more senior, the reverse of channel and category positions.
    r.position = json::number(json, "position"_L1);
    r.permissions = json::strings(json, "permissions"_L1);
    // Makes the role a candidate for its own section in the member list; see
    // RoleHierarchy::hoistedRole.
    r.displaySeparately = json::boolean(json, "displaySeparately"_L1);
    r.mentionable = json::boolean(json, "mentionable"_L1);
    r.isSystemDefault = json::boolean(json, "isSystemDefault"_L1);
    return r;
}

CommandRecord CommandRecord::fromJson(const QJsonObject& json) {
    CommandRecord r;
    r.id = json::string(json, "id"_L1);
    r.name = json::string(json, "name"_L1);
    r.description = json::string(json, "description"_L1);
    r.botDisplayName = json::string(json, "botDisplayName"_L1);
    r.botAvatarUrl = json::nullableString(json, "botAvatarUrl"_L1);
    // A missing or non-array "options" gives an empty array, so the command simply has no options.
    for (const QJsonValue& option : json.value("options"_L1).toArray()) {
        const QJsonObject o = option.toObject();
        const QString name = json::string(o, "name"_L1);
        // An element that isn't an object turns into an empty one and has no name, so it is
        // dropped here along with unnamed options. The rest keep their order.
        if (!name.isEmpty())
            r.options.append({name, json::boolean(o, "required"_L1)});
    }
    return r;
}

MemberDirectoryPage MemberDirectoryPage::fromJson(const QJsonObject& json) {
    MemberDirectoryPage page;
    page.members = parseRecords<MemberRecord>(json.value("members"_L1).toArray());
    page.nextCursor = json::nullableString(json, "nextCursor"_L1);
    // Null and "" both become null, leaving a single form for "no further page".
    // MemberListModel::canLoadMore then answers false.
    if (page.nextCursor.isEmpty())
        page.nextCursor = QString();
    return page;
}

} // namespace zephrin
