#pragma once

#include "messaging/message.h"

#include <QHash>
#include <QObject>
#include <QSet>

namespace zephrin {

// Fields of a user's profile that messages carry about their author; only those present apply.
struct AuthorPatch {
    std::optional<QString> displayName;
    std::optional<QString> avatarUrl; // an empty string clears it
    std::optional<QString> username;
};

// Loaded history plus live messages, one list per scope (a channel or a conversation), with
// its paging state. Lists run oldest first and are never sorted: pages come in the service's
// order and live messages go at the end. Every change is announced per row, so a view moves only
// what changed; only a replaced list resets.
class MessageLists : public QObject {
    Q_OBJECT

public:
    explicit MessageLists(QObject* parent = nullptr)
        : QObject(parent) {}

    bool hasList(const QString& scopeId) const { return m_scopes.contains(scopeId); }
    // Empty for a scope never loaded.
    const QList<Message>& messages(const QString& scopeId) const;
    bool contains(const QString& scopeId, const QString& messageId) const;
    bool hasMore(const QString& scopeId) const { return m_scopes.value(scopeId).hasMore; }
    QString oldestId(const QString& scopeId) const { return m_scopes.value(scopeId).oldestId; }
    bool loading(const QString& scopeId) const { return m_scopes.value(scopeId).loading; }
    // Changes whenever the list is replaced, so a late older page can tell its list is gone.
    quint64 generation(const QString& scopeId) const { return m_scopes.value(scopeId).generation; }
    // How many live messages were appended since the list was last replaced; a load remembers
    // it when it starts and keeps what arrived after it.
    qsizetype liveMark(const QString& scopeId) const { return m_scopes.value(scopeId).liveAppends.size(); }

    void setMessages(const QString& scopeId, QList<Message> messages, bool hasMore, const QString& oldestId);
    // As setMessages, then the live messages appended after `liveMark` that the page lacks
    // follow it in their order: what arrived while the page was on its way stays listed.
    void setMessagesKeepingLive(const QString& scopeId, QList<Message> messages, bool hasMore,
                                const QString& oldestId, qsizetype liveMark, quint64 generationAtMark);
    void prependMessages(const QString& scopeId, const QList<Message>& older, bool hasMore,
                         const QString& oldestId);
    // False when the list already held the id.
    bool appendMessage(const QString& scopeId, const Message& message);
    void updateMessage(const QString& scopeId, const Message& message);
    void setReactions(const QString& scopeId, const QString& messageId,
                      const QList<ReactionSummary>& reactions);
    void deleteMessage(const QString& scopeId, const QString& messageId);
    // Brings a list up to date with its newest page row by row: known messages are replaced,
    // new ones appended, messages missing from the page's span removed. A page that does not
    // reach back into the list replaces it.
    void mergeNewestPage(const QString& scopeId, const QList<Message>& page, bool hasMore,
                         const QString& oldestId);
    // Keeps only the newest `count` messages, so lists off screen stay small.
    void trimToNewest(const QString& scopeId, qsizetype count);
    // Notifies only when the flag changes.
    void setLoading(const QString& scopeId, bool loading);
    void updateAuthorProfile(const QString& userId, const AuthorPatch& patch);
    void reset();

    static void applyPatch(Message& message, const AuthorPatch& patch);

signals:
    void listReplaced(const QString& scopeId);
    void messagesPrepended(const QString& scopeId, int count);
    void messageAppended(const QString& scopeId);
    void messageChanged(const QString& scopeId, int row);
    void messageRemoved(const QString& scopeId, int row);
    void pagingChanged(const QString& scopeId);
    void loadingChanged(const QString& scopeId);
    void cleared();

private:
    struct Scope {
        QList<Message> messages;
        QSet<QString> ids;
        bool hasMore = false;
        QString oldestId;
        bool loading = false;
        quint64 generation = 0;
        QStringList liveAppends;
    };

    // The row of a message, searching from the newest, where changes mostly land; or -1.
    static qsizetype rowOf(const Scope& scope, const QString& messageId);
    void replace(const QString& scopeId, QList<Message> messages, bool hasMore, const QString& oldestId);
    void setPaging(const QString& scopeId, Scope& scope, bool hasMore, const QString& oldestId);

    QHash<QString, Scope> m_scopes;
    quint64 m_nextGeneration = 1;
};

} // namespace zephrin
