/*
 * Turns a typed slash command into a channel message posted by a bot. registerRoutes wraps run in
 * inChannel, which hands it the request and the caller's ChannelAccess. run then narrows the input
 * in steps: body, command row, typed name, bound options, bot answer. A step that fails ends the
 * request with its own error, and nothing is posted until the pacing check has passed.
 */
#include "interactions/command_routes.h"

#include "core/clock.h"
#include "http/json_body.h"
#include "interactions/bot_accounts.h"
#include "interactions/command_input.h"
#include "interactions/demo_bots.h"
#include "messaging/channel_access.h"
#include "messaging/message_service.h"
#include "messaging/send_pacing.h"

CommandRoutes::CommandRoutes(const Authenticator& authenticator, const CommunityRepository& community,
                             UserRepository& users, MessageService& messages, SendPacing& pacing,
                             RandomSource& random, const Clock& clock)
    : m_authenticator(authenticator)
    , m_community(community)
    , m_users(users)
    , m_messages(messages)
    , m_pacing(pacing)
    , m_random(random)
    , m_clock(clock) {}

void CommandRoutes::registerRoutes(Router& router) {
    // The handler captures this, so the CommandRoutes object must outlive the router's use of it.
    router.add("POST", "/api/channels/{channelId}/interactions/commands",
               inChannel(m_authenticator, m_community,
                         [this](const HttpRequest& request, const ChannelAccess& access) {
                             return run(request, access);
                         }));
}

// The checks run in the order sending has them: who may send, then what was sent, then how often.
HttpResponse CommandRoutes::run(const HttpRequest& request, const ChannelAccess& access) {
    if (const std::optional<ApiError> refusal = sendRefusal(m_community, access, m_clock.nowMs()))
        return HttpResponse::error(*refusal);
    const Outcome<QJsonObject> body = messageRequestBody(request);
    if (!body)
        return HttpResponse::error(body.error());
    const auto commandId = optionalString(body.value(), "commandId");
    if (!commandId)
        return HttpResponse::error(errors::messageRequestInvalid("commandId must be a string.", "commandId"));
    // A missing id and an empty one get the same answer. Past this check the inner optional holds
    // a value, which the lookup below dereferences.
    if (commandId.value().value_or(QString()).isEmpty())
        return HttpResponse::error(errors::commandSelectionRequired());
    // Another server's command answers like a missing one.
    const std::optional<CommandRow> command = m_community.command(*commandId.value());
    if (!command || command->serverId != access.channel.serverId)
        return HttpResponse::error(errors::commandTargetNotFound());
    const QJsonValue rawInput = body->value("rawInput");
    const Outcome<TypedCommand> typed =
        rawInput.isString() ? parseTypedCommand(rawInput.toString()) : errors::commandFormatInvalid();
    if (!typed)
        return HttpResponse::error(typed.error());
    // The typed name arrives lower-cased, so "/Roll 20" matches a command stored as "roll". A
    // valid id sent with another command's text stops here.
    if (typed->name != command->name)
        return HttpResponse::error(errors::commandNameMismatch(command->name, typed->name));
    const Outcome<QHash<QString, QString>> options = bindOptions(command->options, typed->arguments);
    if (!options)
        return HttpResponse::error(options.error());

    const CommandCall call{command->botDisplayName, command->name,
                           m_community.memberName(access.channel.serverId, access.userId()), options.value(),
                           m_clock.nowMs()};
    // Answering before the pacing check means a value the bot rejects is reported as such, even
    // when the caller is also too early.
    const Outcome<QString> answer = demoBotAnswer(call, m_random);
    if (!answer)
        return HttpResponse::error(answer.error());
    if (const std::optional<ApiError> tooSoon = m_pacing.refusal(access))
        return HttpResponse::error(*tooSoon);

    // botAccount gets the writable user repository, so it runs only after the input and pacing
    // checks have passed.
    const Outcome<QString> botId =
        botAccount(m_users, command->botDisplayName, command->botAvatarUrl, m_clock.nowMs());
    if (!botId)
        return HttpResponse::error(botId.error());
    const Outcome<StoredMessage> posted = m_messages.postText(access.channel, botId.value(), answer.value());
    if (!posted)
        return HttpResponse::error(posted.error());
    // Recorded only after the post succeeded, and for the caller rather than the bot, so a failed
    // attempt does not count.
    m_pacing.record(access);
    return HttpResponse::json(QJsonObject{{"messageId", posted->id}}, 202);
}
