#pragma once

#include "voice/pending_leave.h"

#include <QList>
#include <QString>

namespace zephrin {

class LocalStorage;

// The stored list of undelivered voice leaves, oldest first: a JSON array of
// {scope, roomId, userId}. Readers that predate `userId` ignore it.
namespace pending_leave_list {

// Keeps only entries with scope "channel" or "conversation", a non-blank `roomId` and a
// `userId` that is absent, null or a non-blank string; anything unreadable is an empty list.
QList<PendingLeave> parse(const QString& json);
QString serialize(const QList<PendingLeave>& leaves);

QList<PendingLeave> read(const LocalStorage& storage);
// An empty list removes the key.
void write(LocalStorage& storage, const QList<PendingLeave>& leaves);

bool sameLeave(const PendingLeave& a, const PendingLeave& b);

} // namespace pending_leave_list

} // namespace zephrin
