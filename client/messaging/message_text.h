#pragma once

#include <QHash>
#include <QList>
#include <QString>

namespace zephrin {

// How a mention reads and in which colour (empty: the default pill colour).
struct MentionLabel {
    QString text;
    QString color;
};

// The names mentions resolve to in the server on screen.
struct MentionDirectory {
    QHash<QString, MentionLabel> users; // by user id
    QHash<QString, MentionLabel> roles; // by role id
    QString userFallback;               // for a user not in the member list
    QString roleFallback;

    MentionLabel user(const QString& userId) const;
    MentionLabel role(const QString& roleId) const;
};

// A run of message text as shown. Content is never interpreted as markup: every segment is
// plain text, and only the kind decides how it looks and what it does.
struct TextSegment {
    enum class Kind { Text, UserMention, RoleMention, Link, Broadcast };
    Kind kind = Kind::Text;
    QString text;   // what is shown ("@Ayla" for a mention)
    QString target; // user id, role id or URL
    QString color;  // mentions: the role colour, if any

    bool operator==(const TextSegment&) const = default;
};

// Splits message content into plain text, mention pills, links and broadcast mentions.
QList<TextSegment> splitMessageText(const QString& content, const MentionDirectory& directory);

// The link texts found in plain text, with trailing punctuation and unbalanced ")" left out;
// only http and https URLs that parse. Exposed for its own tests.
struct LinkMatch {
    qsizetype start = 0;
    qsizetype length = 0;
};
QList<LinkMatch> findLinks(const QString& text);

// At most `maxLength` characters of text, never ending inside a surrogate pair, "…" marking a cut.
QString cutText(const QString& text, qsizetype maxLength);

// A one-line quote of content: mentions as "@label", whitespace runs as one space, trimmed and
// cut to `maxLength` characters (never inside a surrogate pair), "…" marking a cut.
QString quotePreview(const QString& content, const MentionDirectory& directory, qsizetype maxLength);

} // namespace zephrin
