/*
 * Handles PATCH /api/users/me, a user's edit of their own profile. The request passes the
 * authenticator first; updateMe then parses the body, has readChanges turn it into a
 * ProfileChanges, and applies that to a copy of the caller's User. Validation finishes before
 * anything is saved, so one bad field rejects the whole request. The save comes before the
 * announcements, which depend on comparing the old and new User, so a PATCH that alters nothing
 * stays silent.
 */
#include "routes/user_routes.h"

#include "auth/authenticator.h"
#include "auth/credential_rules.h"
#include "community/community_repository.h"
#include "core/logging.h"
#include "events/announcer.h"
#include "http/json_body.h"
#include "http/router.h"
#include "users/user_repository.h"

namespace {
constexpr int kPronounsMaxLength = 32;
constexpr int kAboutMeMaxLength = 1000;

// The field name goes in twice: into the text and as a separate argument of the error. For
// pronouns the text reads "The field 'pronouns' can have at most 32 characters."
ApiError tooLong(const QString& field, int limit) {
    return errors::invalidRequest(
        QStringLiteral("The field '%1' can have at most %2 characters.").arg(field).arg(limit), field);
}

// The validated changes of one PATCH; an absent field changes nothing.
struct ProfileChanges {
    std::optional<QString> displayName;
    std::optional<QString> pronouns; // empty means clear
    std::optional<QString> aboutMe;  // empty means clear
    std::optional<QString> status;
    std::optional<bool> allowDirectMessagesFromNonFriends;
};

// Reads the fields in a fixed order and returns at the first error. Each result has two layers: a
// failed Outcome is an error to pass on, while a successful one may still hold an empty optional,
// which means no change.
Outcome<ProfileChanges> readChanges(const QJsonObject& body) {
    ProfileChanges changes;

    const auto displayName = optionalString(body, "displayName");
    if (!displayName)
        return displayName.error();
    if (displayName.value()) {
        // Trimming comes before both checks, so a name of spaces is rejected as empty and outer
        // spaces do not count towards the limit.
        const QString value = displayName.value()->trimmed();
        if (value.isEmpty())
            return errors::invalidRequest("The display name cannot be empty.", "displayName");
        if (value.size() > credentialRules::kDisplayNameMaxLength)
            return tooLong("displayName", credentialRules::kDisplayNameMaxLength);
        changes.displayName = value;
    }

    const auto pronouns = optionalString(body, "pronouns");
    if (!pronouns)
        return pronouns.error();
    if (pronouns.value()) {
        const QString value = pronouns.value()->trimmed();
        // size() counts UTF-16 units, so an emoji outside the basic plane takes two of the 32.
        if (value.size() > kPronounsMaxLength)
            return tooLong("pronouns", kPronounsMaxLength);
        changes.pronouns = value;
    }

    const auto aboutMe = optionalString(body, "aboutMe");
    if (!aboutMe)
        return aboutMe.error();
    if (aboutMe.value()) {
        const QString value = aboutMe.value()->trimmed();
        if (value.size() > kAboutMeMaxLength)
            return tooLong("aboutMe", kAboutMeMaxLength);
        changes.aboutMe = value;
    }

    // Read after the texts so that the flag wins: a body with both new pronouns and clearPronouns
    // true clears them. An over-long text is still refused first, and a false or absent flag
    // leaves the text as read.
    const auto clearPronouns = optionalBool(body, "clearPronouns");
    if (!clearPronouns)
        return clearPronouns.error();
    if (clearPronouns.value().value_or(false))
        changes.pronouns = QString();

    const auto clearAboutMe = optionalBool(body, "clearAboutMe");
    if (!clearAboutMe)
        return clearAboutMe.error();
    if (clearAboutMe.value().value_or(false))
        changes.aboutMe = QString();

    const auto status = optionalString(body, "status");
    if (!status)
        return status.error();
    if (status.value()) {
        if (!presence::isValid(*status.value()))
            return errors::invalidRequest("The status must be online, idle, dnd or offline.", "status");
        changes.status = *status.value();
    }

    const auto allowDirectMessages = optionalBool(body, "allowDirectMessagesFromNonFriends");
    if (!allowDirectMessages)
        return allowDirectMessages.error();
    changes.allowDirectMessagesFromNonFriends = allowDirectMessages.value();
    return changes;
}

// Empty text is stored as NULL so that clients see "not set".
QString orNull(const QString& value) {
    return value.isEmpty() ? QString() : value;
}
} // namespace

UserRoutes::UserRoutes(const Authenticator& authenticator, UserRepository& users,
                       const CommunityRepository& community, Announcer& announcer)
    : m_authenticator(authenticator)
    , m_users(users)
    , m_community(community)
    , m_announcer(announcer) {}

void UserRoutes::registerRoutes(Router& router) {
    // The lambda captures this, so the object must live as long as the router can call the
    // handler.
    router.add("PATCH", "/api/users/me",
               m_authenticator.protect(
                   [this](const HttpRequest& r, const AuthContext& c) { return updateMe(r, c); }));
}

HttpResponse UserRoutes::updateMe(const HttpRequest& request, const AuthContext& caller) {
    const Outcome<QJsonObject> body = parseJsonObject(request);
    if (!body)
        return HttpResponse::error(body.error());
    const Outcome<ProfileChanges> changes = readChanges(body.value());
    if (!changes)
        return HttpResponse::error(changes.error());

    const User before = caller.user;
    User after = before;
    if (changes->displayName)
        after.displayName = *changes->displayName;
    if (changes->pronouns)
        after.pronouns = orNull(*changes->pronouns);
    if (changes->aboutMe)
        after.aboutMe = orNull(*changes->aboutMe);
    if (changes->status)
        after.status = *changes->status;
    if (changes->allowDirectMessagesFromNonFriends)
        after.allowDirectMessagesFromNonFriends = *changes->allowDirectMessagesFromNonFriends;

    if (!m_users.saveProfile(after))
        return HttpResponse::error(errors::internal());

    // Everyone who lists this user as a member hears it; friends and conversations join later.
    QStringList groups{hubGroups::user(after.id)};
    // One group per server. The user's own group is already in the list, so it is not empty even
    // for someone in no server.
    for (const QString& serverId : m_community.serverIdsOf(after.id))
        groups.append(hubGroups::server(serverId));
    if (after.displayName != before.displayName || after.pronouns != before.pronouns ||
        after.aboutMe != before.aboutMe)
        m_announcer.announce(
            "UserProfileUpdated", groups,
            {{"userId", after.id},
             {"displayName", after.displayName},
             {"avatarUrl", after.avatarUrl.isNull() ? QJsonValue() : QJsonValue(after.avatarUrl)},
             {"username", after.username}});
    if (after.status != before.status)
        m_announcer.announce("PresenceChanged", groups, {{"userId", after.id}, {"status", after.status}});

    return HttpResponse::json(after.toRecordJson());
}
