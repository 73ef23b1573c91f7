#pragma once

#include "messaging/message_text.h"

namespace zephrin {

class CommunityStore;
class I18n;
struct MemberRecord;
struct RoleRecord;

// How mentions read in one server: members by nickname or display name in the colour of their
// highest coloured role (the default role aside), roles by name in their colour, and the
// dictionary's fallbacks for anyone else.
MentionDirectory serverMentions(const CommunityStore& community, const QString& serverId, const I18n& i18n);

// The colour a member's name takes from their roles, or empty.
QString memberRoleColor(const MemberRecord& member, const QHash<QString, const RoleRecord*>& rolesById);

} // namespace zephrin
