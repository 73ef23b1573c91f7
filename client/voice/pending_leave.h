#pragma once

#include <QString>

namespace zephrin {

// A voice leave the service has not confirmed yet.
struct PendingLeave {
    QString scope;
    QString roomId;
    // Whose leave it is; empty for entries written before leaves named their user.
    QString userId = {};
};

} // namespace zephrin
