/*
 * Turns raw message content into typed segments for display, or into a one-line quote. Mention
 * tokens are cut out first; the text between them goes through splitPlain, which takes out links
 * and then looks for broadcasts in what is left, so "@here" inside a URL stays part of the link.
 * quotePreview resolves mentions the same way but leaves links and broadcasts as plain words.
 */
#include "messaging/message_text.h"

#include <QRegularExpression>
#include <QUrl>

namespace zephrin {

using namespace Qt::StringLiterals;

namespace {

// Group 1 is "&" for a role and empty for a user; group 2 is the id, 36 hex digits or hyphens in
// any arrangement.
const QRegularExpression& mentionToken() {
    static const QRegularExpression pattern(u"<@(&?)([0-9a-fA-F-]{36})>"_s);
    return pattern;
}

// Runs greedily up to whitespace or "<", so a match may end in punctuation that belongs to the
// sentence; findLinks trims it.
const QRegularExpression& linkStart() {
    static const QRegularExpression pattern(u"\\bhttps?://[^\\s<]*"_s,
                                            QRegularExpression::CaseInsensitiveOption |
                                                QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

// Leaves "me@here", "@@here" and "@hereafter" alone. With Unicode properties on, accented letters
// count as word characters too.
const QRegularExpression& broadcast() {
    static const QRegularExpression pattern(u"(?<![\\w@])@(everyone|here)(?!\\w)"_s,
                                            QRegularExpression::CaseInsensitiveOption |
                                                QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

bool isWebUrl(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

// Keeps two rules for the segment list: no empty Text segment, and no two Text segments in a row.
void appendText(QList<TextSegment>& out, const QString& text) {
    if (text.isEmpty())
        return;
    if (!out.isEmpty() && out.last().kind == TextSegment::Kind::Text)
        out.last().text += text;
    else
        out.append({TextSegment::Kind::Text, text, {}, {}});
}

// Plain text between mentions: links, then broadcast mentions in what remains.
void splitPlain(QList<TextSegment>& out, const QString& text) {
    qsizetype at = 0;
    const auto broadcasts = [&out](const QString& part) {
        qsizetype from = 0;
        for (auto it = broadcast().globalMatch(part); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            appendText(out, part.mid(from, match.capturedStart() - from));
            out.append({TextSegment::Kind::Broadcast, match.captured(), {}, {}});
            from = match.capturedEnd();
        }
        appendText(out, part.mid(from));
    };
    for (const LinkMatch& link : findLinks(text)) {
        broadcasts(text.mid(at, link.start - at));
        const QString url = text.mid(link.start, link.length);
        out.append({TextSegment::Kind::Link, url, url, {}});
        at = link.start + link.length;
    }
    broadcasts(text.mid(at));
}

} // namespace

MentionLabel MentionDirectory::user(const QString& userId) const {
    return users.value(userId, MentionLabel{userFallback, {}});
}

MentionLabel MentionDirectory::role(const QString& roleId) const {
    return roles.value(roleId, MentionLabel{roleFallback, {}});
}

QList<LinkMatch> findLinks(const QString& text) {
    QList<LinkMatch> links;
    for (auto it = linkStart().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        QString candidate = match.captured();
        while (!candidate.isEmpty() && u".,!?;:"_s.contains(candidate.back()))
            candidate.chop(1);
        while (candidate.endsWith(u')') && candidate.count(u')') > candidate.count(u'('))
            candidate.chop(1);
        // A rejected candidate is not listed, so splitPlain passes it on as ordinary text.
        if (isWebUrl(candidate))
            links.append({match.capturedStart(), candidate.size()});
    }
    return links;
}

QList<TextSegment> splitMessageText(const QString& content, const MentionDirectory& directory) {
    QList<TextSegment> segments;
    qsizetype at = 0;
    for (auto it = mentionToken().globalMatch(content); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        splitPlain(segments, content.mid(at, match.capturedStart() - at));
        const bool isRole = !match.capturedView(1).isEmpty();
        const QString id = match.captured(2);
        const MentionLabel label = isRole ? directory.role(id) : directory.user(id);
        segments.append({isRole ? TextSegment::Kind::RoleMention : TextSegment::Kind::UserMention,
                         u'@' + label.text, id, label.color});
        at = match.capturedEnd();
    }
    // Covers the text after the last token, or the whole content when there is none; empty content
    // gives an empty list.
    splitPlain(segments, content.mid(at));
    return segments;
}

QString quotePreview(const QString& content, const MentionDirectory& directory, qsizetype maxLength) {
    QString text;
    qsizetype at = 0;
    for (auto it = mentionToken().globalMatch(content); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        text += content.mid(at, match.capturedStart() - at);
        const QString id = match.captured(2);
        text += u'@' + (match.capturedView(1).isEmpty() ? directory.user(id) : directory.role(id)).text;
        at = match.capturedEnd();
    }
    text += content.mid(at);
    // Whitespace is collapsed before the cut, so the limit counts what is shown, labels included.
    return cutText(text.simplified(), maxLength);
}

QString cutText(const QString& text, qsizetype maxLength) {
    if (text.size() <= maxLength)
        return text;
    qsizetype cut = maxLength;
    // With a limit of 3, "ab😀c" would end on half of the emoji, so the cut moves back to 2 and
    // gives "ab…". The mark itself comes on top of the limit.
    if (cut > 0 && text[cut - 1].isHighSurrogate())
        --cut;
    return text.left(cut) + u'…';
}

} // namespace zephrin
