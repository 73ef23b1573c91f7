/*
 * Builds role, member, channel, category and server records from a few arguments, and reads
 * columns of the current data row. Names repeat the id, so expected results can be written with
 * ids alone, and fields that are not set keep the record's own defaults.
 */
#pragma once

#include "community/community_records.h"

#include <QTest>

// Small builders so each test case states only the fields it is about.
namespace zephrin::testing {

// The current row's value of a data column, usable inside an expression.
template <typename T> T fetch(const char* column) {
    // Qt Test hands back an untyped pointer, so T must be exactly the type given to addColumn for
    // this column.
    return *static_cast<T*>(QTest::qData(column, qMetaTypeId<T>()));
}

inline RoleRecord role(const QString& id, double position, QString color = {}, bool hoisted = false,
                       QStringList permissions = {}) {
    RoleRecord r;
    r.id = id;
    // The name matters for order too: it decides between roles at equal positions.
    r.name = id;
    r.position = position;
    r.colorHex = std::move(color);
    r.displaySeparately = hoisted;
    r.permissions = std::move(permissions);
    return r;
}

inline RoleRecord defaultRole(QStringList permissions = {}) {
    // Starts as an ordinary role at position 0; only the flag below makes it the default one.
    RoleRecord r = role(QStringLiteral("everyone"), 0);
    r.isSystemDefault = true;
    r.permissions = std::move(permissions);
    return r;
}

inline MemberRecord member(const QString& userId, const QString& displayName, const QString& status,
                           QStringList roleIds = {}, QString nickname = {}) {
    MemberRecord m;
    m.userId = userId;
    // Only the username repeats the id. The display name is separate because labels and sorting
    // use it unless a nickname is given.
    m.username = userId;
    m.displayName = displayName;
    m.status = status;
    m.roleIds = std::move(roleIds);
    m.nickname = std::move(nickname);
    return m;
}

inline ChannelRecord channel(const QString& id, double position, QString categoryId = {},
                             ChannelType type = ChannelType::Text, QStringList permissions = {}) {
    ChannelRecord c;
    c.id = id;
    c.name = id;
    c.position = position;
    // Left out, the category id is null and the channel belongs to the top level.
    c.categoryId = std::move(categoryId);
    c.type = type;
    c.effectivePermissions = std::move(permissions);
    return c;
}

inline CategoryRecord category(const QString& id, double position) {
    CategoryRecord c;
    c.id = id;
    c.name = id;
    c.position = position;
    return c;
}

inline ServerRecord server(const QString& id, const QString& ownerId, QStringList permissions = {}) {
    ServerRecord s;
    s.id = id;
    s.name = id;
    s.ownerId = ownerId;
    s.currentUserPermissions = std::move(permissions);
    return s;
}

} // namespace zephrin::testing
