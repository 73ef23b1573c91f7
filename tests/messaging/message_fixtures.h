#pragma once

#include "messaging/message.h"

#include <QDateTime>

// Small builders so each case states only the fields it is about.
namespace zephrin::testing {

// A time `seconds` after a fixed instant, as the service writes it.
inline QString at(qint64 seconds) {
    return QDateTime::fromMSecsSinceEpoch(1'760'000'000'000LL + seconds * 1000, Qt::UTC)
        .toString(Qt::ISODateWithMs);
}

inline Message message(const QString& id, const QString& author = QStringLiteral("ayla"), qint64 seconds = 0,
                       const QString& channelId = QStringLiteral("general")) {
    Message m;
    m.id = id;
    m.channelId = channelId;
    m.authorId = author;
    m.authorDisplayName = author;
    m.content = QStringLiteral("text of ") + id;
    m.createdAt = at(seconds);
    return m;
}

inline QList<Message> messages(const QStringList& ids, const QString& channelId = QStringLiteral("general")) {
    QList<Message> list;
    for (qsizetype i = 0; i < ids.size(); ++i)
        list.append(message(ids[i], QStringLiteral("ayla"), i, channelId));
    return list;
}

inline QStringList idsOf(const QList<Message>& list) {
    QStringList ids;
    for (const Message& m : list)
        ids.append(m.id);
    return ids;
}

} // namespace zephrin::testing
