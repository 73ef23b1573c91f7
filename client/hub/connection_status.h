#pragma once

#include <QString>
#include <optional>

namespace zephrin {

enum class ConnectionStatus { Disconnected, Connecting, Connected, Error };

QString statusName(ConnectionStatus status);

// What the ping badge shows: how many of its four bars are lit, in which look, and its tooltip.
struct PingIndicatorLook {
    int bars = 0;
    QString look; // "offline", "neutral" or "online"
    QString tooltip;

    bool operator==(const PingIndicatorLook&) const = default;
};

PingIndicatorLook pingIndicatorFor(ConnectionStatus status, std::optional<int> latencyMs);

} // namespace zephrin
