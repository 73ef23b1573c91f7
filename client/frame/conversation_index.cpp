#include "frame/conversation_index.h"

#include <QDateTime>

namespace zephrin {

namespace {

qint64 activityTime(const ConversationSummary& conversation) {
    const QString& stamp =
        conversation.lastMessageAt.isEmpty() ? conversation.updatedAt : conversation.lastMessageAt;
    const QDateTime time = QDateTime::fromString(stamp, Qt::ISODateWithMs);
    return time.isValid() ? time.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
}

} // namespace

void ConversationIndex::setConversations(QList<ConversationSummary> conversations) {
    m_conversations = std::move(conversations);
    emit changed();
}

QString ConversationIndex::mostRecentId() const {
    const ConversationSummary* newest = nullptr;
    for (const ConversationSummary& conversation : m_conversations) {
        if (!newest || activityTime(conversation) > activityTime(*newest))
            newest = &conversation;
    }
    return newest ? newest->id : QString();
}

} // namespace zephrin
