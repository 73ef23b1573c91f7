/*
 * Turns voice actions into service requests and their JSON answers into typed results. Every
 * request gets its path from voicePath(), and a failed one passes its ApiError through unchanged.
 * Where the body matters, it is checked as well, so a successful request with an unusable answer
 * also reaches the caller as an error.
 */
#include "voice/voice_api.h"

#include "net/api_path.h"
#include "voice/voice_store.h"

#include <QJsonObject>

namespace zephrin {

using namespace Qt::StringLiterals;

// A value that is not an object reads as an empty one and so yields no grant.
std::optional<VoiceJoinGrant> VoiceJoinGrant::fromJson(const QJsonValue& json, const QString& scope) {
    const QJsonObject object = json.toObject();
    VoiceJoinGrant grant;
    grant.url = QUrl(object.value("url"_L1).toString());
    grant.token = object.value("token"_L1).toString();
    if (!grant.url.isValid() || grant.url.isEmpty() || grant.token.isEmpty())
        return std::nullopt;
    grant.participants = voiceParticipantsFromJson(object.value("participants"_L1));
    const QJsonValue speak = object.value("canPublishMicrophone"_L1);
    // Only a real boolean counts; the string "false" is treated like an absent flag and leaves
    // speaking allowed.
    grant.canPublishMicrophone = speak.isBool() ? speak.toBool() : true;
    const QJsonValue share = object.value("canShareScreen"_L1);
    grant.canShareScreen = share.isBool() ? share.toBool() : scope == kChannelScope;
    return grant;
}

// Any scope other than kConversationScope takes the channel path.
QString VoiceApi::voicePath(const QString& scope, const QString& roomId, const QString& action) {
    const QString collection = scope == kConversationScope ? u"/conversations/"_s : u"/channels/"_s;
    return collection + pathSegment(roomId) + u"/voice/"_s + action;
}

QCoro::Task<ApiOutcome<VoiceJoinGrant>> VoiceApi::join(QString scope, QString roomId) {
    QCoro::Task<ApiResult> request = m_api.post(voicePath(scope, roomId, u"join"_s));
    const ApiResult result = co_await std::move(request);
    if (!result)
        co_return result.error();
    std::optional<VoiceJoinGrant> grant = VoiceJoinGrant::fromJson(result.value(), scope);
    if (!grant) {
        // The request itself succeeded, so the error is built by hand: kind Http with status 200
        // and a message tells this case from a refusal by the service.
        ApiError error;
        error.kind = ApiError::Kind::Http;
        error.status = 200;
        error.body.insert("message"_L1, u"the join answer carries no media URL or token"_s);
        co_return error;
    }
    co_return std::move(*grant);
}

// Not a coroutine: the path is built at once and the client's own task is returned, so the
// parameters need not outlive the call.
QCoro::Task<ApiResult> VoiceApi::leave(QString scope, QString roomId) {
    return m_api.post(voicePath(scope, roomId, u"leave"_s));
}

QCoro::Task<ApiOutcome<QList<VoiceParticipant>>> VoiceApi::conversationParticipants(QString conversationId) {
    QCoro::Task<ApiResult> request =
        m_api.get(voicePath(kConversationScope, conversationId, u"participants"_s));
    const ApiResult result = co_await std::move(request);
    if (!result)
        co_return result.error();
    // An empty array is a valid answer meaning nobody is there. Without this test, an object or
    // null would be read as that same empty list.
    if (!result.value().isArray()) {
        ApiError error;
        error.kind = ApiError::Kind::Http;
        error.status = 200;
        error.body.insert("message"_L1, u"the participant list is not an array"_s);
        co_return error;
    }
    co_return voiceParticipantsFromJson(result.value());
}

QCoro::Task<ApiResult> VoiceApi::pingConversation(QString conversationId) {
    return m_api.post(voicePath(kConversationScope, conversationId, u"ping"_s));
}

} // namespace zephrin
