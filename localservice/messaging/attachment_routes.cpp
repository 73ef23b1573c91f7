/*
 * Serves the two steps around an attachment: getting a form to upload a file, and getting a link
 * to read one already sent. Both handlers run behind inChannel, which supplies the caller's
 * ChannelAccess. uploadSession checks the right to send and the declared file before UploadForms
 * issues anything. accessUrl goes through the message, so a file is reached only by way of a
 * message the caller can read.
 */
#include "messaging/attachment_routes.h"

#include "core/clock.h"
#include "messaging/attachment_rules.h"
#include "messaging/channel_access.h"
#include "messaging/message_service.h"
#include "storage/storage_links.h"
#include "storage/upload_forms.h"

AttachmentRoutes::AttachmentRoutes(const Authenticator& authenticator, const CommunityRepository& community,
                                   MessageService& service, UploadForms& forms, const StorageLinks& links,
                                   const Clock& clock)
    : m_authenticator(authenticator)
    , m_community(community)
    , m_service(service)
    , m_forms(forms)
    , m_links(links)
    , m_clock(clock) {}

void AttachmentRoutes::registerRoutes(Router& router) {
    using namespace std::placeholders;
    // Both bindings hold this, so the object must outlive the router's use of them.
    router.add(
        "POST", "/api/channels/{channelId}/messages/attachments/upload-session",
        inChannel(m_authenticator, m_community, std::bind(&AttachmentRoutes::uploadSession, this, _1, _2)));
    router.add(
        "GET", "/api/channels/{channelId}/messages/{messageId}/attachments/{attachmentId}/access-url",
        inChannel(m_authenticator, m_community, std::bind(&AttachmentRoutes::accessUrl, this, _1, _2)));
}

// Uploading is the first half of sending, so it takes what sending takes.
HttpResponse AttachmentRoutes::uploadSession(const HttpRequest& request, const ChannelAccess& access) {
    if (const std::optional<ApiError> refusal = sendRefusal(m_community, access, m_clock.nowMs()))
        return HttpResponse::error(*refusal);
    const Outcome<QJsonObject> body = messageRequestBody(request);
    if (!body)
        return HttpResponse::error(body.error());
    const Outcome<AttachmentDeclaration> declared = attachmentDeclaration(body.value());
    if (!declared)
        return HttpResponse::error(declared.error());
    // The form is issued for this user, this channel and the declared name, type and size. The
    // values are positional.
    const Outcome<UploadForm> form = m_forms.issue(
        {access.userId(), access.channel.id, declared->fileName, declared->contentType, declared->size});
    if (!form)
        return HttpResponse::error(form.error());
    return HttpResponse::json(form->toJson());
}

HttpResponse AttachmentRoutes::accessUrl(const HttpRequest& request, const ChannelAccess& access) {
    // No sendRefusal here: reading a file depends on readable, not on the right to send.
    const Outcome<StoredMessage> message = m_service.readable(access, request.pathParam("messageId"));
    if (!message)
        return HttpResponse::error(message.error());
    const QString attachmentId = request.pathParam("attachmentId");
    // Only this message's attachments are searched, so an id belonging to another message answers
    // as not found.
    for (const StoredAttachment& attachment : message->attachments) {
        // The expiry is an absolute time in seconds, not milliseconds: at second 1000 the link is
        // given 1300.
        if (attachment.id == attachmentId)
            return HttpResponse::json(
                QJsonObject{{"url", m_links.accessUrl(attachment.objectKey, attachment.fileName,
                                                      m_clock.nowSeconds() + kAccessLifetimeSeconds)}});
    }
    return HttpResponse::error(errors::attachmentNotFound());
}
