#pragma once

#include <QPointer>
#include <QStringList>
#include <memory>
#include <optional>

namespace zephrin {

class CompletionSignal;
class HubConnection;

// The connection manager's state: the connection, the start in progress, and the groups the UI
// wants (desired) against those joined on the current connection. Servers keep the order in
// which they were wished for.
struct HubRuntime {
    QPointer<HubConnection> connection;
    std::shared_ptr<CompletionSignal> startPromise;

    QStringList desiredServerIds;
    QStringList joinedServerIds;
    std::optional<QString> desiredChannelId;
    std::optional<QString> joinedChannelId;
    std::optional<QString> desiredConversationId;
    std::optional<QString> joinedConversationId;

    void forgetJoined() {
        joinedServerIds.clear();
        joinedChannelId.reset();
        joinedConversationId.reset();
    }
    void forgetDesired() {
        desiredServerIds.clear();
        desiredChannelId.reset();
        desiredConversationId.reset();
    }
};

} // namespace zephrin
