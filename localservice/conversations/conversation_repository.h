#pragma once

#include "http/api_error.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

class Database;

struct ConversationRow {
    QString id;
    QString type; // direct or group
    QString name; // groups only, and only when named
    QString ownerId;
    qint64 createdAtMs = 0;
    qint64 updatedAtMs = 0;
};

// Direct and group conversations and who is in them. Records leave as the summaries clients
// read; messages do not exist yet, so a summary has no last message.
class ConversationRepository {
public:
    explicit ConversationRepository(Database& database);

    std::optional<ConversationRow> conversation(const QString& conversationId) const;
    // The conversation when the user is in it; nullopt for an unknown one or someone else's.
    std::optional<ConversationRow> conversationOf(const QString& conversationId, const QString& userId) const;
    bool isMember(const QString& conversationId, const QString& userId) const;
    QStringList memberIds(const QString& conversationId) const;

    // The user's conversations, most recently changed first.
    QJsonArray summariesOf(const QString& userId) const;
    QJsonObject summaryJson(const ConversationRow& conversation) const;

private:
    Database& m_database;
};

namespace errors {
// An unknown conversation and one the caller is not in answer alike, so ids cannot be probed.
ApiError conversationNotFound();
} // namespace errors
