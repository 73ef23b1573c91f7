#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

// The JSON hub protocol on the wire: messages are JSON objects, each followed by the record
// separator 0x1E.
namespace hubFrames {

inline constexpr char kRecordSeparator = '\x1e';
// Larger messages are refused; the client never sends anything near this.
inline constexpr qsizetype kMaxMessageBytes = 64 * 1024;

enum MessageType {
    Invocation = 1,
    StreamItem = 2,
    Completion = 3,
    StreamInvocation = 4,
    CancelInvocation = 5,
    Ping = 6,
    Close = 7,
};

// Splits complete messages off the front of `buffer`, leaving a trailing partial one in it.
QList<QByteArray> takeMessages(QByteArray& buffer);

QByteArray encode(const QJsonObject& message);
QByteArray invocation(const QString& target, const QJsonArray& arguments);
QByteArray completion(const QString& invocationId, const QJsonValue& result);
QByteArray completionError(const QString& invocationId, const QString& error);
QByteArray ping();
QByteArray close(const QString& error = {}, bool allowReconnect = false);

} // namespace hubFrames
