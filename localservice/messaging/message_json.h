#pragma once

#include "messaging/message_repository.h"

#include <QJsonArray>
#include <QJsonObject>

class StorageLinks;

// Messages as clients read them. reactedByCurrentUser belongs to one viewer, so every record is
// made for someone. Attachments carry the bare URL of their file, which `links` makes.
QJsonObject messageJson(const StoredMessage& message, const QString& viewerId, const StorageLinks& links);
QJsonArray messagesJson(const QList<StoredMessage>& messages, const QString& viewerId,
                        const StorageLinks& links);
QJsonArray reactionsJson(const QList<ReactionGroup>& reactions, const QString& viewerId);
// Newest first, as stored.
QJsonArray revisionsJson(const QList<MessageRevision>& revisions);
