#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace zephrin {

struct MentionDirectory;

// A mention inside a draft: its characters [start, end) show "@" + label.
struct MentionRange {
    QString id;
    QString type; // "user" or "role"
    QString label;
    qsizetype start = 0;
    qsizetype end = 0;

    bool operator==(const MentionRange&) const = default;
};

// What the composer's text area holds: the text as the user sees it and where its mentions are.
struct MentionDraft {
    QString text;
    QList<MentionRange> mentions; // sorted by start

    bool operator==(const MentionDraft&) const = default;
};

// Content with mention tokens as the editor shows it: each token becomes "@" + label.
MentionDraft decodeMentions(const QString& content, const MentionDirectory& directory);

// The draft with each mention replaced by its token, in order; a range that overlaps an earlier
// one or runs past the text is left as text.
QString encodeMentions(const MentionDraft& draft);

// The mentions still standing after the text changed from `before` to `after`: those wholly
// before the change stay, those wholly after it move, those it touched are gone (typing inside a
// mention turns it back into text).
QList<MentionRange> keepMentions(const QString& before, const QString& after,
                                 const QList<MentionRange>& mentions);

// An "@" being typed before the caret: where it starts and what follows it.
struct MentionTrigger {
    qsizetype start = 0; // the "@"
    QString query;
};
std::optional<MentionTrigger> findMentionTrigger(const QString& text, qsizetype caret);

// Replaces [from, to) by "@" + label and one space, as a mention; later mentions move, those it
// overlapped go. Returns the caret after the space.
qsizetype applyMention(MentionDraft& draft, qsizetype from, qsizetype to, const MentionRange& mention);

} // namespace zephrin
