#pragma once

#include "core/outcome.h"

#include <QHash>
#include <QString>

class RandomSource;

// One slash command as a bot receives it.
struct CommandCall {
    QString botDisplayName;
    QString commandName;
    QString invokerName;             // what the member is called in the server
    QHash<QString, QString> options; // given options only
    qint64 nowMs = 0;
};

// The answer a demo bot posts: Dice Bot's /roll [sides], Game Bot's /roll [dice] (such as 2d6)
// and Helper Bot's /remind <when> <what> (when: 30s, 10m, 2h or 1d). A value that makes no sense
// to the bot answers messages.command_validation_failed; a command no demo bot knows gets a
// polite "not yet" from its bot.
Outcome<QString> demoBotAnswer(const CommandCall& call, RandomSource& random);
