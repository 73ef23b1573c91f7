#pragma once

#include "net/api_client.h"

namespace zephrin {

// Telling the service that the user has seen a channel's notifications. Nobody waits for the
// answer and a failure changes nothing on screen.
class ChannelReadMarker {
public:
    virtual ~ChannelReadMarker() = default;
    virtual void markChannelRead(const QString& channelId) = 0;
};

// The notification endpoints.
class NotificationApi : public ChannelReadMarker {
public:
    explicit NotificationApi(ApiClient& api)
        : m_api(api) {}

    QCoro::Task<ApiResult> markRead(QString channelId);
    void markChannelRead(const QString& channelId) override;

private:
    ApiClient& m_api;
};

} // namespace zephrin
