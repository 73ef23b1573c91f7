/*
 * Holds the loaded messages of each scope and announces every change to them by signal once it is
 * made. A scope pairs the ordered list with a set of its ids, and the two must change together,
 * since lookups trust the set before they search the list. It also holds the paging state, a
 * loading flag, the ids appended live and a generation number that changes whenever the list is
 * replaced. Whole pages go in through replace, while single messages are appended, updated or
 * deleted in place.
 */
#include "messaging/message_lists.h"

namespace zephrin {

// An unknown scope gives a shared empty list and is not created by asking. The caller gets a
// reference to the list itself, so later changes show through it.
const QList<Message>& MessageLists::messages(const QString& scopeId) const {
    static const QList<Message> none;
    const auto it = m_scopes.constFind(scopeId);
    return it == m_scopes.cend() ? none : it->messages;
}

bool MessageLists::contains(const QString& scopeId, const QString& messageId) const {
    const auto it = m_scopes.constFind(scopeId);
    return it != m_scopes.cend() && it->ids.contains(messageId);
}

qsizetype MessageLists::rowOf(const Scope& scope, const QString& messageId) {
    // The set answers for absent ids without a walk through the list. The search then starts at
    // the newest end.
    if (!scope.ids.contains(messageId))
        return -1;
    for (qsizetype row = scope.messages.size() - 1; row >= 0; --row) {
        if (scope.messages[row].id == messageId)
            return row;
    }
    return -1;
}

// Starts the list afresh but leaves the loading flag as it was. Both signals go out even if
// nothing differs from before.
void MessageLists::replace(const QString& scopeId, QList<Message> messages, bool hasMore,
                           const QString& oldestId) {
    Scope& scope = m_scopes[scopeId];
    scope.ids.clear();
    scope.ids.reserve(messages.size());
    QList<Message> unique;
    unique.reserve(messages.size());
    for (Message& message : messages) {
        // A page never lists an id twice; if one did, the first stands.
        if (!scope.ids.contains(message.id)) {
            scope.ids.insert(message.id);
            unique.append(std::move(message));
        }
    }
    scope.messages = std::move(unique);
    scope.hasMore = hasMore;
    scope.oldestId = oldestId;
    // Each replaced list gets its own number. This is how setMessagesKeepingLive recognises that a
    // mark in liveAppends belongs to an earlier list.
    scope.generation = m_nextGeneration++;
    scope.liveAppends.clear();
    emit listReplaced(scopeId);
    emit pagingChanged(scopeId);
}

void MessageLists::setMessages(const QString& scopeId, QList<Message> messages, bool hasMore,
                               const QString& oldestId) {
    replace(scopeId, std::move(messages), hasMore, oldestId);
}

// Replaces the list with a fetched page without losing messages that arrived during the fetch.
// liveMark is the position in liveAppends from which to keep: with a mark of 3 and five live ids,
// those at 3 and 4 are carried over unless the page has them. They go after the page, in order of
// arrival.
void MessageLists::setMessagesKeepingLive(const QString& scopeId, QList<Message> messages, bool hasMore,
                                          const QString& oldestId, qsizetype liveMark,
                                          quint64 generationAtMark) {
    const Scope& scope = m_scopes[scopeId];
    // A list replaced meanwhile started its own count of live messages.
    const qsizetype from = scope.generation == generationAtMark ? liveMark : 0;
    QSet<QString> inPage;
    for (const Message& message : messages)
        inPage.insert(message.id);
    // Copied before replace, which clears both the old messages and liveAppends. A live message
    // deleted since has no row and is skipped; an id listed twice is reduced to one by replace.
    for (qsizetype i = qMin(from, scope.liveAppends.size()); i < scope.liveAppends.size(); ++i) {
        const QString& id = scope.liveAppends[i];
        const qsizetype row = rowOf(scope, id);
        if (row >= 0 && !inPage.contains(id))
            messages.append(scope.messages[row]);
    }
    replace(scopeId, std::move(messages), hasMore, oldestId);
}

void MessageLists::prependMessages(const QString& scopeId, const QList<Message>& older, bool hasMore,
                                   const QString& oldestId) {
    Scope& scope = m_scopes[scopeId];
    QList<Message> added;
    added.reserve(older.size());
    for (const Message& message : older) {
        if (!scope.ids.contains(message.id)) {
            scope.ids.insert(message.id);
            added.append(message);
        }
    }
    if (!added.isEmpty()) {
        // Prepending grows the list at its front, without moving the messages already there.
        for (auto it = added.rbegin(); it != added.rend(); ++it)
            scope.messages.prepend(std::move(*it));
        emit messagesPrepended(scopeId, int(added.size()));
    }
    // Done even when every message was known already, so the next request can still start from the
    // new oldestId.
    setPaging(scopeId, scope, hasMore, oldestId);
}

// Returns false for an id already in the list and leaves the stored message as it is, so a message
// delivered twice makes one row. An unknown scope is created.
bool MessageLists::appendMessage(const QString& scopeId, const Message& message) {
    Scope& scope = m_scopes[scopeId];
    if (scope.ids.contains(message.id))
        return false;
    scope.ids.insert(message.id);
    scope.messages.append(message);
    scope.liveAppends.append(message.id);
    emit messageAppended(scopeId);
    return true;
}

void MessageLists::updateMessage(const QString& scopeId, const Message& message) {
    const auto it = m_scopes.find(scopeId);
    if (it == m_scopes.end())
        return;
    const qsizetype row = rowOf(*it, message.id);
    // An update equal to what is stored sends no signal, which spares the view a needless refresh.
    if (row < 0 || it->messages[row] == message)
        return;
    it->messages[row] = message;
    emit messageChanged(scopeId, int(row));
}

void MessageLists::setReactions(const QString& scopeId, const QString& messageId,
                                const QList<ReactionSummary>& reactions) {
    const auto it = m_scopes.find(scopeId);
    if (it == m_scopes.end())
        return;
    const qsizetype row = rowOf(*it, messageId);
    if (row < 0 || it->messages[row].reactions == reactions)
        return;
    it->messages[row].reactions = reactions;
    emit messageChanged(scopeId, int(row));
}

void MessageLists::deleteMessage(const QString& scopeId, const QString& messageId) {
    const auto it = m_scopes.find(scopeId);
    if (it == m_scopes.end())
        return;
    const qsizetype row = rowOf(*it, messageId);
    if (row < 0)
        return;
    it->messages.removeAt(row);
    // Taken out of the set as well, or the message could not be added again. The id stays in
    // liveAppends, so that marks taken earlier keep their position.
    it->ids.remove(messageId);
    emit messageRemoved(scopeId, int(row));
}

// Brings a list up to date with the newest page while keeping older history. The page must be in
// list order, since its first message marks where the two overlap. If that message is not in the
// list, or the page is empty, the page replaces the list.
void MessageLists::mergeNewestPage(const QString& scopeId, const QList<Message>& page, bool hasMore,
                                   const QString& oldestId) {
    const auto it = m_scopes.find(scopeId);
    if (it == m_scopes.end() || page.isEmpty() || rowOf(*it, page.first().id) < 0) {
        replace(scopeId, page, hasMore, oldestId);
        return;
    }
    const qsizetype spanStart = rowOf(*it, page.first().id);
    QSet<QString> inPage;
    for (const Message& message : page)
        inPage.insert(message.id);
    // Gone during the gap: in the page's span of the list but not in the page.
    for (qsizetype row = it->messages.size() - 1; row > spanStart; --row) {
        const QString id = it->messages[row].id;
        if (!inPage.contains(id))
            deleteMessage(scopeId, id);
    }
    for (const Message& message : page) {
        if (it->ids.contains(message.id))
            updateMessage(scopeId, message);
        else
            appendMessage(scopeId, message);
    }
    // The list still reaches further back than the page did.
}

// Of 120 messages and a count of 50, rows 70 to 119 stay. More history is then known to exist, so
// hasMore becomes true and paging goes on from the oldest message kept.
void MessageLists::trimToNewest(const QString& scopeId, qsizetype count) {
    const auto it = m_scopes.find(scopeId);
    if (it == m_scopes.end() || it->messages.size() <= count)
        return;
    QList<Message> kept = it->messages.mid(it->messages.size() - count);
    const QString oldest = kept.isEmpty() ? QString() : kept.first().id;
    replace(scopeId, std::move(kept), true, oldest);
}

void MessageLists::setPaging(const QString& scopeId, Scope& scope, bool hasMore, const QString& oldestId) {
    if (scope.hasMore == hasMore && scope.oldestId == oldestId)
        return;
    scope.hasMore = hasMore;
    scope.oldestId = oldestId;
    emit pagingChanged(scopeId);
}

void MessageLists::setLoading(const QString& scopeId, bool loading) {
    Scope& scope = m_scopes[scopeId];
    if (scope.loading == loading)
        return;
    scope.loading = loading;
    emit loadingChanged(scopeId);
}

void MessageLists::applyPatch(Message& message, const AuthorPatch& patch) {
    if (patch.displayName)
        message.authorDisplayName = *patch.displayName;
    // An absent value leaves the avatar alone, while an empty one removes it.
    if (patch.avatarUrl)
        message.authorAvatarUrl = patch.avatarUrl->isEmpty() ? QString() : *patch.avatarUrl;
    if (patch.username)
        message.authorUsername = *patch.username;
}

// Goes through every scope, because the author may appear in several, both as writer and as the
// author of a quoted message. A row that matches in both ways is announced once, and one whose
// values stay the same not at all.
void MessageLists::updateAuthorProfile(const QString& userId, const AuthorPatch& patch) {
    for (auto it = m_scopes.begin(); it != m_scopes.end(); ++it) {
        for (qsizetype row = 0; row < it->messages.size(); ++row) {
            Message& message = it->messages[row];
            bool changed = false;
            if (message.authorId == userId) {
                const Message before = message;
                applyPatch(message, patch);
                changed = !(before == message);
            }
            if (message.replyTo && message.replyTo->authorId == userId) {
                const ReplyReference before = *message.replyTo;
                if (patch.displayName)
                    message.replyTo->authorDisplayName = *patch.displayName;
                if (patch.avatarUrl)
                    message.replyTo->authorAvatarUrl =
                        patch.avatarUrl->isEmpty() ? QString() : *patch.avatarUrl;
                changed = changed || !(before == *message.replyTo);
            }
            if (changed)
                emit messageChanged(it.key(), int(row));
        }
    }
}

// Sends the single cleared signal instead of one per scope; listeners must then treat all their
// lists as empty.
void MessageLists::reset() {
    m_scopes.clear();
    emit cleared();
}

} // namespace zephrin
