/*
 * Builds the JSON record of a user, leaving out the password hash, the platform ban and the
 * creation time, and keeps the list of presence states that a status is checked against.
 */
#include "users/user.h"

#include "core/timestamps.h"

QJsonObject User::toRecordJson() const {
    return {{"id", id},
            {"username", username},
            {"displayName", displayName},
            {"email", email},
            {"avatarUrl", nullableString(avatarUrl)},
            {"bannerUrl", nullableString(bannerUrl)},
            {"aboutMe", nullableString(aboutMe)},
            {"pronouns", nullableString(pronouns)},
            {"status", status},
            {"isPlatformAdmin", isPlatformAdmin},
            {"allowDirectMessagesFromNonFriends", allowDirectMessagesFromNonFriends}};
}

namespace presence {

// Built on the first call and kept until the program ends, so the returned reference stays valid.
const QStringList& statuses() {
    static const QStringList values{QStringLiteral("online"), QStringLiteral("idle"), QStringLiteral("dnd"),
                                    QStringLiteral("offline")};
    return values;
}

// The comparison is case-sensitive: "idle" passes, "Idle" does not.
bool isValid(const QString& status) {
    return statuses().contains(status);
}

} // namespace presence
