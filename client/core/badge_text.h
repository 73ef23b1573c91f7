#pragma once

#include <QString>

namespace zephrin {

// A count as a badge shows it: nothing at 0 or below, "99+" above 99.
inline QString badgeText(int count) {
    if (count <= 0)
        return {};
    return count > 99 ? QStringLiteral("99+") : QString::number(count);
}

} // namespace zephrin
