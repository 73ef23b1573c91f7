#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// Who hears about what: the pure rules behind the notifications, kept apart from storage so
// they can be tested as tables.
namespace notificationRules {

// A user's choice for one channel. Default follows the server, which has no setting of its own
// yet, so it behaves like MentionsOnly.
enum class Level { Default, AllMessages, MentionsOnly, Nothing };

std::optional<Level> levelFromName(const QString& name);
QString levelName(Level level);

// What a message or a reaction can tell someone, most specific first: a person named directly
// and through one of their roles hears of the direct mention only, and a reply that also
// mentions its target is told as the mention.
enum class Kind { UserTagged, RoleTagged, ReplyReceived, MessageReacted };

QString typeName(Kind kind);

// What the recipient has chosen, as it stands when the message arrives.
struct RecipientSettings {
    Level level = Level::Default;
    std::optional<qint64> mutedUntilMs;
    bool mentionsEnabled = true; // the member's choice for the whole server
};

// The one notification the recipient gets out of `candidates`, or nullopt for none: nothing in
// a channel set to Nothing or muted beyond `nowMs`, and no mentions where the member turned them
// off (a reply then still counts as a reply).
std::optional<Kind> chooseKind(const QList<Kind>& candidates, const RecipientSettings& settings,
                               qint64 nowMs);

// The ids named by mention tokens (<@id> and <@&id>), each once, in order of appearance.
struct Mentions {
    QStringList userIds;
    QStringList roleIds;
};
Mentions mentionsIn(const QString& content);

// The content as a person reads it: each token becomes "@" and a label from the lookups
// ("@mention" or "@role" when they know none), cut to `maxLength` characters with "…".
// Null when nothing readable is left.
using LabelLookup = std::function<QString(const QString& id)>;
QString readablePreview(const QString& content, const LabelLookup& userLabel, const LabelLookup& roleLabel,
                        int maxLength);

} // namespace notificationRules
