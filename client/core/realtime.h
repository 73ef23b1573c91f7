#pragma once

#include <QCoroTask>
#include <QString>

namespace zephrin {

// The hub groups the views wish to be in; the hub connection applies the wishes whenever it
// is connected.
class RealtimeGroups {
public:
    virtual ~RealtimeGroups() = default;

    virtual void joinServer(const QString& serverId) = 0;
    virtual void leaveServer(const QString& serverId) = 0;
    virtual void joinChannel(const QString& channelId) = 0;
    virtual void leaveChannel(const QString& channelId) = 0;
    virtual void joinConversation(const QString& conversationId) = 0;
    virtual void leaveConversation(const QString& conversationId) = 0;
};

// Starting and stopping the hub connection: the main page holds it while it is shown.
class RealtimeConnection {
public:
    virtual ~RealtimeConnection() = default;

    virtual QCoro::Task<> startSignalR() = 0;
    virtual QCoro::Task<> stopSignalR() = 0;
};

} // namespace zephrin
