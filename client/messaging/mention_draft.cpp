/*
 * Converts between stored content, where a mention is a token around an id, and the text a user
 * edits, where it reads as "@" and a label. Decoding records a range for each mention, edits and
 * insertions keep those ranges aligned with the text, and encoding turns them back into tokens.
 * Offsets are QString positions in the draft text, not in the stored content, so text and ranges
 * have to change together.
 */
#include "messaging/mention_draft.h"

#include "messaging/message_text.h"

#include <QRegularExpression>
#include <algorithm>

namespace zephrin {

using namespace Qt::StringLiterals;

MentionDraft decodeMentions(const QString& content, const MentionDirectory& directory) {
    // Group 1 is "&" for a role and empty for a user. Group 2 takes exactly 36 hex digits or
    // hyphens in any arrangement; whatever does not match stays literal text.
    static const QRegularExpression token(u"<@(&?)([0-9a-fA-F-]{36})>"_s);
    MentionDraft draft;
    qsizetype at = 0;
    for (auto it = token.globalMatch(content); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        draft.text += content.mid(at, match.capturedStart() - at);
        const bool isRole = !match.capturedView(1).isEmpty();
        const QString id = match.captured(2);
        const QString label = (isRole ? directory.role(id) : directory.user(id)).text;
        // Measured in the output built so far: "Hi <@id>" with the label "Ann" gives the range [3,
        // 7).
        const qsizetype start = draft.text.size();
        draft.text += u'@' + label;
        draft.mentions.append({id, isRole ? u"role"_s : u"user"_s, label, start, draft.text.size()});
        at = match.capturedEnd();
    }
    draft.text += content.mid(at);
    return draft;
}

QString encodeMentions(const MentionDraft& draft) {
    QList<MentionRange> sorted = draft.mentions;
    std::sort(sorted.begin(), sorted.end(),
              [](const MentionRange& a, const MentionRange& b) { return a.start < b.start; });
    QString encoded;
    qsizetype at = 0;
    for (const MentionRange& mention : sorted) {
        // Skipping leaves `at` alone, so the characters of a rejected range are copied by a later
        // append. Empty ranges are rejected too.
        if (mention.start < at || mention.end > draft.text.size() || mention.start >= mention.end)
            continue;
        encoded += draft.text.mid(at, mention.start - at);
        encoded += (mention.type == u"role" ? u"<@&"_s : u"<@"_s) + mention.id + u'>';
        at = mention.end;
    }
    encoded += draft.text.mid(at);
    return encoded;
}

QList<MentionRange> keepMentions(const QString& before, const QString& after,
                                 const QList<MentionRange>& mentions) {
    qsizetype prefix = 0;
    const qsizetype shorter = qMin(before.size(), after.size());
    while (prefix < shorter && before[prefix] == after[prefix])
        ++prefix;
    qsizetype suffix = 0;
    // Bounding the suffix by what the prefix left over keeps the two from claiming the same
    // characters, as they would in a repeated run such as "aa" becoming "aaa".
    while (suffix < shorter - prefix &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    const qsizetype oldChangeEnd = before.size() - suffix;
    const qsizetype shift = after.size() - before.size();
    QList<MentionRange> kept;
    // Putting "Oh " before "Hi @Ann" gives prefix 0, suffix 7 and shift 3, so the mention moves
    // from [3, 7) to [6, 10).
    for (MentionRange mention : mentions) {
        if (mention.end <= prefix) {
            kept.append(mention);
        } else if (mention.start >= oldChangeEnd) {
            mention.start += shift;
            mention.end += shift;
            kept.append(mention);
        }
    }
    return kept;
}

std::optional<MentionTrigger> findMentionTrigger(const QString& text, qsizetype caret) {
    if (caret < 0 || caret > text.size())
        return std::nullopt;
    qsizetype at = caret;
    while (at > 0 && text[at - 1] != u'@' && !text[at - 1].isSpace())
        --at;
    if (at == 0 || text[at - 1] != u'@')
        return std::nullopt;
    const qsizetype start = at - 1;
    // An "@" inside a word, as in "a@b", opens nothing; it has to start the text or follow
    // whitespace or an opening bracket.
    if (start > 0) {
        const QChar before = text[start - 1];
        if (!before.isSpace() && before != u'(' && before != u'[' && before != u'{')
            return std::nullopt;
    }
    return MentionTrigger{start, text.mid(at, caret - at)};
}

qsizetype applyMention(MentionDraft& draft, qsizetype from, qsizetype to, const MentionRange& mention) {
    const QString inserted = u'@' + mention.label + u' ';
    const qsizetype shift = inserted.size() - (to - from);
    QList<MentionRange> kept;
    for (MentionRange existing : std::as_const(draft.mentions)) {
        if (existing.end <= from) {
            kept.append(existing);
        } else if (existing.start >= to) {
            existing.start += shift;
            existing.end += shift;
            kept.append(existing);
        }
    }
    draft.text.replace(from, to - from, inserted);
    MentionRange added = mention;
    added.start = from;
    // The trailing space stays outside the mention, so editing it leaves the mention intact.
    // Replacing "@an" at [0, 3) with the label "Ann" gives the range [0, 4) and the caret 5.
    added.end = from + inserted.size() - 1;
    kept.append(added);
    std::sort(kept.begin(), kept.end(),
              [](const MentionRange& a, const MentionRange& b) { return a.start < b.start; });
    draft.mentions = kept;
    return from + inserted.size();
}

} // namespace zephrin
