#pragma once

#include <QString>

namespace zephrin {

// The user has seen a channel: its notifications become read here and at the service. Nobody
// waits for the service's answer and a failure changes nothing on screen.
class ChannelReadMarker {
public:
    virtual ~ChannelReadMarker() = default;
    virtual void markChannelRead(const QString& channelId) = 0;
};

} // namespace zephrin
