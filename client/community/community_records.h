#pragma once

#include "core/json_fields.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace zephrin {

// The community records as the service sends them. Parsing is tolerant: a missing or
// wrong-typed field takes its default, so one odd field never loses a whole record.
// Nullable strings are null QStrings.

struct ServerRecord {
    QString id;
    QString name;
    QString ownerId;
    QString iconUrl;
    QString backgroundUrl;
    QString vanityCode;
    int memberCount = 0;
    QString createdAt;
    QStringList currentUserPermissions;

    static ServerRecord fromJson(const QJsonObject& json);
    bool operator==(const ServerRecord&) const = default;
};

struct CategoryRecord {
    QString id;
    QString name;
    double position = 0;

    static CategoryRecord fromJson(const QJsonObject& json);
    bool operator==(const CategoryRecord&) const = default;
};

enum class ChannelType { Text, Voice };

struct ChannelRecord {
    QString id;
    QString name;
    ChannelType type = ChannelType::Text;
    QString topic;
    QString categoryId;
    double position = 0;
    int slowmodeSeconds = 0;
    // Absent on the wire means "grants nothing".
    QStringList effectivePermissions;

    bool isText() const { return type == ChannelType::Text; }
    bool isVoice() const { return type == ChannelType::Voice; }
    static ChannelRecord fromJson(const QJsonObject& json);
    bool operator==(const ChannelRecord&) const = default;
};

// Presence as shown: anything the client does not know reads as offline.
enum class Presence { Online, Idle, Dnd, Offline };
Presence presenceFromString(const QString& value);
QString presenceName(Presence presence);

struct MemberRecord {
    QString userId;
    QString username;
    QString displayName;
    QString nickname;
    QString avatarUrl;
    QString status = QStringLiteral("offline"); // kept as sent; read through presence()
    QStringList roleIds;
    bool isBot = false;
    bool isMuted = false;
    bool isTextMuted = false;
    QString timedOutUntil;
    bool mentionsEnabled = true;
    QString joinedAt;

    Presence presence() const { return presenceFromString(status); }
    // Nickname when set, else the display name.
    QString label() const;
    static MemberRecord fromJson(const QJsonObject& json);
    bool operator==(const MemberRecord&) const = default;
};

struct RoleRecord {
    QString id;
    QString name;
    QString colorHex;
    double position = 0;
    QStringList permissions;
    bool displaySeparately = false;
    bool mentionable = false;
    bool isSystemDefault = false;

    static RoleRecord fromJson(const QJsonObject& json);
    bool operator==(const RoleRecord&) const = default;
};

struct CommandOption {
    QString name;
    bool required = false;
    bool operator==(const CommandOption&) const = default;
};

struct CommandRecord {
    QString id;
    QString name;
    QString description;
    QString botDisplayName;
    QString botAvatarUrl;
    QList<CommandOption> options;

    static CommandRecord fromJson(const QJsonObject& json);
    bool operator==(const CommandRecord&) const = default;
};

struct MemberDirectoryPage {
    QList<MemberRecord> members;
    QString nextCursor; // null at the end

    static MemberDirectoryPage fromJson(const QJsonObject& json);
};

inline const QString& recordKey(const ServerRecord& r) {
    return r.id;
}
inline const QString& recordKey(const CategoryRecord& r) {
    return r.id;
}
inline const QString& recordKey(const ChannelRecord& r) {
    return r.id;
}
inline const QString& recordKey(const MemberRecord& r) {
    return r.userId;
}
inline const QString& recordKey(const RoleRecord& r) {
    return r.id;
}
inline const QString& recordKey(const CommandRecord& r) {
    return r.id;
}

// Parses every object of `array`; records without an id are dropped because nothing could
// ever address them.
template <typename Record> QList<Record> parseRecords(const QJsonArray& array) {
    QList<Record> records;
    records.reserve(array.size());
    for (const QJsonValue& value : array) {
        if (!value.isObject())
            continue;
        Record record = Record::fromJson(value.toObject());
        if (!recordKey(record).isEmpty())
            records.append(std::move(record));
    }
    return records;
}

} // namespace zephrin
