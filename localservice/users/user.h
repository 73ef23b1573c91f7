#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

// A user account. Nullable text fields use a null QString for SQL NULL / JSON null.
struct User {
    QString id;
    QString username;
    QString displayName;
    QString email;
    QString passwordHash;
    QString avatarUrl;
    QString bannerUrl;
    QString aboutMe;
    QString pronouns;
    QString status = QStringLiteral("offline");
    bool isPlatformAdmin = false;
    bool allowDirectMessagesFromNonFriends = true;
    bool platformBanned = false;
    qint64 createdAtMs = 0;

    // The user record clients keep for the signed-in user.
    QJsonObject toRecordJson() const;
};

namespace presence {
const QStringList& statuses(); // online, idle, dnd, offline
bool isValid(const QString& status);
} // namespace presence
