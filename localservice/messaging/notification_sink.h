#pragma once

#include <QString>

struct ChannelRow;
struct StoredMessage;

// Where the message service reports what may concern people other than the channel's viewers:
// the notifications listen here, so messaging does not know how they are made. Called after the
// change is stored and its channel events are announced.
class NotificationSink {
public:
    virtual ~NotificationSink() = default;

    virtual void messagePosted(const ChannelRow& channel, const StoredMessage& message) = 0;
    // Only when the reaction is new: taking one away or giving it twice reports nothing.
    virtual void reactionAdded(const ChannelRow& channel, const StoredMessage& message, const QString& userId,
                               const QString& emoji) = 0;
};
