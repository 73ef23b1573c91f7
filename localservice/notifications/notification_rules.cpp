/*
 * Decides which notification a person gets and how message text reads in it, working only on its
 * arguments; even the current time is passed in as nowMs. mentionsIn and readablePreview use one
 * token pattern, so the tokens that can notify someone are exactly those the preview replaces with
 * labels. The level names serve both as stored text and as the text in HTTP answers.
 */
#include "notifications/notification_rules.h"

#include <QRegularExpression>

namespace notificationRules {

namespace {
struct LevelName {
    Level level;
    const char* name;
};
// Both directions of the name conversion read this table, so a written name reads back as the same
// level. A new level needs a row here, otherwise levelName turns it into "Default".
constexpr LevelName kLevels[] = {{Level::Default, "Default"},
                                 {Level::AllMessages, "AllMessages"},
                                 {Level::MentionsOnly, "MentionsOnly"},
                                 {Level::Nothing, "Nothing"}};

// Group 1 holds "&" for a role and is empty for a user; group 2 is the id. The static pattern is
// built on first use and then shared.
const QRegularExpression& tokenPattern() {
    static const QRegularExpression pattern(QStringLiteral("<@(&?)([0-9a-fA-F-]{36})>"));
    return pattern;
}

bool isMention(Kind kind) {
    return kind == Kind::UserTagged || kind == Kind::RoleTagged;
}
} // namespace

// The match is exact and case-sensitive: "Nothing" is found, "nothing" gives nullopt, and the
// caller chooses the fallback.
std::optional<Level> levelFromName(const QString& name) {
    for (const LevelName& entry : kLevels) {
        if (name == QLatin1String(entry.name))
            return entry.level;
    }
    return std::nullopt;
}

QString levelName(Level level) {
    for (const LevelName& entry : kLevels) {
        if (entry.level == level)
            return QString::fromLatin1(entry.name);
    }
    return QStringLiteral("Default");
}

QString typeName(Kind kind) {
    switch (kind) {
    case Kind::UserTagged:
        return QStringLiteral("user_tagged");
    case Kind::RoleTagged:
        return QStringLiteral("role_tagged");
    case Kind::ReplyReceived:
        return QStringLiteral("reply_received");
    case Kind::MessageReacted:
        return QStringLiteral("message_reacted");
    }
    return {};
}

std::optional<Kind> chooseKind(const QList<Kind>& candidates, const RecipientSettings& settings,
                               qint64 nowMs) {
    // A mute ends at its own timestamp: one until 5000 still blocks at 4999 but no longer at 5000.
    // Of the levels only Nothing matters here; the other three lead to the same result.
    if (settings.level == Level::Nothing || (settings.mutedUntilMs && *settings.mutedUntilMs > nowMs))
        return std::nullopt;
    // For UserTagged and ReplyReceived the result is UserTagged, whose enum value is lower. With
    // mentions off the first is skipped and ReplyReceived remains. Reordering the enum would
    // change these choices.
    std::optional<Kind> chosen;
    for (Kind kind : candidates) {
        if (isMention(kind) && !settings.mentionsEnabled)
            continue;
        // The enum lists the kinds most specific first.
        if (!chosen || int(kind) < int(*chosen))
            chosen = kind;
    }
    return chosen;
}

Mentions mentionsIn(const QString& content) {
    Mentions mentions;
    QRegularExpressionMatchIterator it = tokenPattern().globalMatch(content);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        QStringList& ids = match.capturedView(1).isEmpty() ? mentions.userIds : mentions.roleIds;
        // Ids are UUIDs; their letter case does not make another id.
        const QString id = match.captured(2).toLower();
        if (!ids.contains(id))
            ids.append(id);
    }
    return mentions;
}

QString readablePreview(const QString& content, const LabelLookup& userLabel, const LabelLookup& roleLabel,
                        int maxLength) {
    QString text;
    // Marks the end of the last token handled. Each round copies the plain text from there to the
    // next token, and the rest follows after the loop.
    qsizetype from = 0;
    QRegularExpressionMatchIterator it = tokenPattern().globalMatch(content);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        text += QStringView(content).mid(from, match.capturedStart() - from);
        const bool role = !match.capturedView(1).isEmpty();
        const QString id = match.captured(2).toLower();
        QString label = role ? roleLabel(id) : userLabel(id);
        if (label.isEmpty())
            label = role ? QStringLiteral("role") : QStringLiteral("mention");
        text += u'@' + label;
        from = match.capturedEnd();
    }
    text += QStringView(content).mid(from);
    // Folds line breaks and runs of spaces into single spaces before the length is measured, so
    // whitespace does not use up the limit.
    text = text.simplified();
    if (text.isEmpty())
        return {};
    if (maxLength > 1 && text.size() > maxLength) {
        // Leaves room for the "…": with a limit of 300, a text of 301 units keeps 299 and ends at
        // 300. The unit at `cut` is the first one dropped; if it is a low surrogate, its other
        // half would stay behind, so that goes too.
        qsizetype cut = maxLength - 1;
        if (text.at(cut).isLowSurrogate())
            --cut; // never half a character
        text = text.left(cut).trimmed() + QStringLiteral("…");
    }
    return text;
}

} // namespace notificationRules
