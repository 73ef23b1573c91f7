#pragma once

#include "core/outcome.h"

#include <QString>

class UserRepository;

// The user name a bot posts under: its display name in lower case with dashes
// ("Dice Bot" → "dice-bot").
QString botUsername(const QString& botDisplayName);

// The id of the account a bot posts as, made on its first answer. The id follows from the
// display name, so every server's Dice Bot is one account; it has no password and cannot sign
// in. Should a person already hold the user name, the bot takes a longer one.
Outcome<QString> botAccount(UserRepository& users, const QString& botDisplayName, const QString& avatarUrl,
                            qint64 nowMs);
