#pragma once

#include <QString>

// One voice room: a server's voice channel or a conversation's call.
struct VoiceRoom {
    enum class Scope { Channel, Conversation };

    Scope scope = Scope::Channel;
    QString id; // the channel or conversation id

    static VoiceRoom channel(const QString& channelId) { return {Scope::Channel, channelId}; }
    static VoiceRoom conversation(const QString& conversationId) {
        return {Scope::Conversation, conversationId};
    }

    bool isChannel() const { return scope == Scope::Channel; }
    // The media server's name for the room; channel and conversation ids never meet there.
    QString mediaName() const {
        return (isChannel() ? QStringLiteral("channel:") : QStringLiteral("conversation:")) + id;
    }

    bool operator==(const VoiceRoom& other) const = default;
};
