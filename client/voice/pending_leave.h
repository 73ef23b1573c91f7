#pragma once

#include <QString>
#include <functional>

namespace zephrin {

// A leave the service did not confirm, to be sent again later.
struct PendingLeave {
    QString scope; // "channel" or "conversation"
    QString roomId;
    // Whose leave it is; empty for entries written before leaves named their user.
    QString userId = {};

    bool operator==(const PendingLeave&) const = default;
};

// Takes a leave that failed; the queue of undelivered leaves lives elsewhere.
using PendingLeaveSink = std::function<void(PendingLeave)>;

} // namespace zephrin
