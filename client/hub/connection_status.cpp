/*
 * Turns a connection status and an optional latency into the texts and bar count that views
 * display.
 */
#include "hub/connection_status.h"

namespace zephrin {

QString statusName(ConnectionStatus status) {
    switch (status) {
    case ConnectionStatus::Disconnected:
        return QStringLiteral("disconnected");
    case ConnectionStatus::Connecting:
        return QStringLiteral("connecting");
    case ConnectionStatus::Connected:
        return QStringLiteral("connected");
    case ConnectionStatus::Error:
        return QStringLiteral("error");
    }
    // Reached just for a value outside the enum, such as a bad cast.
    return QStringLiteral("disconnected");
}

// The tooltips are fixed Turkish texts; they do not follow the language setting.
PingIndicatorLook pingIndicatorFor(ConnectionStatus status, std::optional<int> latencyMs) {
    // Status is tested before latency, so an old measurement cannot show while there is no
    // connection.
    if (status == ConnectionStatus::Disconnected || status == ConnectionStatus::Error)
        return {4, QStringLiteral("offline"), QStringLiteral("Ping • bağlantı yok")};
    if (status == ConnectionStatus::Connecting)
        return {0, QStringLiteral("neutral"), QStringLiteral("Ping • bağlanıyor")};
    // Connected but not yet measured: three bars and no number.
    if (!latencyMs)
        return {3, QStringLiteral("online"), QStringLiteral("Ping")};
    const int ms = *latencyMs;
    // Upper bounds are inclusive: 80 ms gives 4 bars, 81 gives 3, 220 gives 2 and 221 gives 1.
    const int bars = ms <= 80 ? 4 : ms <= 140 ? 3 : ms <= 220 ? 2 : 1;
    return {bars, QStringLiteral("online"), QStringLiteral("Ping • %1 ms").arg(ms)};
}

} // namespace zephrin
