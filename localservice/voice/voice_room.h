#pragma once

#include <QString>
#include <optional>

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

    // The room a media name stands for; nothing for a name the service never hands out.
    static std::optional<VoiceRoom> fromMediaName(const QString& name) {
        for (const auto& [prefix, scope] :
             {std::pair{QStringLiteral("channel:"), Scope::Channel},
              std::pair{QStringLiteral("conversation:"), Scope::Conversation}}) {
            if (name.startsWith(prefix) && name.size() > prefix.size())
                return VoiceRoom{scope, name.mid(prefix.size())};
        }
        return std::nullopt;
    }

    bool operator==(const VoiceRoom& other) const = default;
};
