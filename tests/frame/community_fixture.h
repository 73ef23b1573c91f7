/*
 * Builds server and channel records for tests from an id and a name, and leaves the fields it does
 * not set at the record's own defaults.
 */
#pragma once

#include "community/community_records.h"
#include "community/community_store.h"

#include <QStringList>

namespace zephrin::testing {

inline ServerRecord server(const QString& id, const QString& name,
                           const QString& ownerId = QStringLiteral("owner"), QStringList permissions = {}) {
    ServerRecord record;
    record.id = id;
    record.name = name;
    record.ownerId = ownerId;
    record.currentUserPermissions = std::move(permissions);
    return record;
}

// A permission list passed in replaces the default entirely, so repeat ViewChannel if the channel
// should keep it.
inline ChannelRecord channel(const QString& id, const QString& name, ChannelType type = ChannelType::Text,
                             QStringList permissions = {QStringLiteral("ViewChannel")}) {
    ChannelRecord record;
    record.id = id;
    record.name = name;
    record.type = type;
    record.effectivePermissions = std::move(permissions);
    return record;
}

} // namespace zephrin::testing
