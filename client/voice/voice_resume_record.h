#pragma once

#include <QString>
#include <optional>

namespace zephrin {

class SessionStorage;

// The room to rejoin after the views reload, kept in session storage as JSON
// {scope, roomId, serverId}: written once a room is connected, removed by every leave.
struct VoiceResumeRecord {
    QString scope;  // "channel" or "conversation"
    QString roomId; // the channel or conversation id
    // The server that owns the channel; empty (null in JSON) for a conversation or when unknown.
    QString serverId;

    friend bool operator==(const VoiceResumeRecord&, const VoiceResumeRecord&) = default;
};

namespace voice_resume_record {

// Nothing when the text is not a JSON object, the scope is neither "channel" nor
// "conversation", or `roomId` is blank or not a string; a blank or non-string `serverId` is empty.
std::optional<VoiceResumeRecord> parse(const QString& json);
QString serialize(const VoiceResumeRecord& record);

std::optional<VoiceResumeRecord> read(const SessionStorage& storage);
void write(SessionStorage& storage, const VoiceResumeRecord& record);
void remove(SessionStorage& storage);

} // namespace voice_resume_record

} // namespace zephrin
