#pragma once

#include <QString>
#include <QUuid>

// Storage keys are made by the service, never from a user's file name: "attachments/<channel>/<uuid>".
QString newAttachmentKey(const QString& channelId);
QString attachmentKey(const QString& channelId, const QUuid& id);

// A key that names a file inside the storage folder and nothing else: relative, "/"-separated
// segments of ASCII letters, digits, "-", "_" and ".", none of them "." or "..". Anything a
// client could use to step out of the folder (backslashes, percent signs, absolute paths) fails.
bool isSafeObjectKey(const QString& key);
