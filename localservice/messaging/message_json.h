#pragma once

#include "messaging/message_repository.h"

#include <QJsonArray>
#include <QJsonObject>

// Messages as clients read them. reactedByCurrentUser belongs to one viewer, so every record is
// made for someone.
QJsonObject messageJson(const StoredMessage& message, const QString& viewerId);
QJsonArray messagesJson(const QList<StoredMessage>& messages, const QString& viewerId);
QJsonArray reactionsJson(const QList<ReactionGroup>& reactions, const QString& viewerId);
