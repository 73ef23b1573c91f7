/*
 * Reads a session from an answer's JSON body, with both tokens trimmed.
 */
#include "net/session_record.h"

namespace zephrin {

std::optional<SessionRecord> SessionRecord::fromJson(const QJsonObject& body)
{
    // A missing or non-string token reads as empty and is refused below; a missing user becomes an
    // empty object and is accepted.
    SessionRecord record{body.value(QStringLiteral("accessToken")).toString().trimmed(),
                         body.value(QStringLiteral("refreshToken")).toString().trimmed(),
                         body.value(QStringLiteral("user")).toObject()};
    if (record.accessToken.isEmpty() || record.refreshToken.isEmpty())
        return std::nullopt;
    return record;
}

} // namespace zephrin
