#pragma once

#include <QList>
#include <QObject>
#include <QStringList>

namespace zephrin {

// What the frame needs to know about one conversation to list it and to open it.
struct ConversationSummary {
    QString id;
    bool isGroup = false;
    QString name;                 // null when the conversation has no name of its own
    QStringList otherMemberNames; // display names (else user names) of the other members
    int memberCount = 0;
    QString lastMessageAt; // ISO 8601 or null
    QString updatedAt;     // ISO 8601 or null
};

// The user's conversations as the frame sees them. The conversation store feeds it once it
// exists; until then it stays empty.
class ConversationIndex : public QObject {
    Q_OBJECT

public:
    explicit ConversationIndex(QObject* parent = nullptr)
        : QObject(parent) {}

    const QList<ConversationSummary>& conversations() const { return m_conversations; }
    void setConversations(QList<ConversationSummary> conversations);
    // The newest by last message, else by last update; null when there is none.
    QString mostRecentId() const;

signals:
    void changed();

private:
    QList<ConversationSummary> m_conversations;
};

} // namespace zephrin
