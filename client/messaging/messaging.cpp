/*
 * Builds the parts of channel messaging, connects them through references and callbacks, and feeds
 * them live events. Hub handlers parse a payload, drop it when a needed id is missing and pass the
 * change to the channel message store; a new message may also raise the unread count. Transfer
 * progress from the shell goes either to the composer's pending attachments or to the saves.
 * Sign-out runs endFlows first, then reset.
 */
#include "messaging/messaging.h"

#include "account/auth_store.h"
#include "community/community.h"
#include "community/permissions.h"
#include "core/shell.h"
#include "hub/hub_event_table.h"
#include "i18n/i18n.h"
#include "messaging/server_mentions.h"

#include <QPointer>
#include <QStandardPaths>

namespace zephrin {

using namespace Qt::StringLiterals;
using hubPayload::text;

// Members are initialised in the order the header declares them, and later ones take references to
// earlier ones: the model needs the store, the timeline needs both. Moving a declaration can
// therefore hand out an uninitialised pointer. The callbacks capture the objects that deps refers
// to, not deps itself, so they stay usable after the constructor returns, but those objects must
// outlive this one. They ask for the user id on each call and so follow a change of account.
Messaging::Messaging(Dependencies deps, QObject* parent)
    : QObject(parent)
    , m_auth(deps.auth)
    , m_community(deps.community)
    , m_api(deps.api)
    , m_uploads(deps.api, deps.shell)
    , m_channelMessages(new ChannelMessageStore(this))
    , m_timelineModel(new MessageListModel({*m_channelMessages->lists(), *deps.community.unread(),
                                            *deps.community.store(), deps.i18n,
                                            [&auth = deps.auth] { return auth.userId(); }},
                                           this))
    , m_timeline(new ChannelTimeline({m_api, *m_channelMessages, *deps.community.unread(), deps.groups,
                                      deps.connection, *m_timelineModel, std::move(deps.schedule)},
                                     this))
    , m_composer(new Composer({m_api, m_uploads, *m_channelMessages, deps.connection, deps.storage, deps.i18n,
                               [&auth = deps.auth] { return auth.userId(); }, std::move(deps.sendTyping),
                               [this, &i18n = deps.i18n] { return mentionContext(i18n); },
                               [this, &i18n = deps.i18n] {
                                   // The active server and the language are read on each call, so
                                   // a switch of either needs no rewiring here.
                                   const CommunityStore& community = *m_community.store();
                                   return CommandPicker::Context{community.commands(community.activeServerId()),
                                                                 QLocale(i18n.formattingTag())};
                               },
                               [this](const QString& channelId) {
                                   // A channel the community store does not know yields null,
                                   // which counts as no permission to send.
                                   const CommunityStore& community = *m_community.store();
                                   const ChannelRecord* channel = community.channel(channelId);
                                   return channel &&
                                          hasChannelPermission(community.server(community.activeServerId()),
                                                               channel, u"SendMessages"_s, m_auth.userId());
                               },
                               QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + u"/voice"_s},
                              this))
    , m_attachments(new AttachmentAccess({m_api, deps.shell, deps.i18n}, this))
    , m_editing(new MessageEditing({m_api, *m_channelMessages, deps.i18n,
                                    [&auth = deps.auth] { return auth.userId(); },
                                    [this, &i18n = deps.i18n] { return mentionContext(i18n); }},
                                   this)) {
    // Another channel on screen: an open edit there is abandoned.
    connect(m_composer, &Composer::channelIdChanged, m_editing, &MessageEditing::reset);
    registerEventHandlers(deps.events);
    if (deps.shell)
        connect(deps.shell, &Shell::event, this, &Messaging::onShellEvent);
    // The permission callback above reads channel records, so a change to them has to reach the
    // composer as well.
    connect(deps.community.store(), &CommunityStore::channelsChanged, m_composer,
            &Composer::refreshPermissions);
}

void Messaging::onShellEvent(const QString& name, const QJsonValue& payload) {
    if (name != "zephrin://transfer-progress"_L1)
        return;
    const QJsonObject progress = payload.toObject();
    const QString transferId = progress.value("transferId"_L1).toString();
    // A missing total reads as -1 and, like 0, gives a fraction of 0 instead of a division by
    // zero. 512 of 2048 bytes gives 0.25, and a done count above the total is held at 1.
    const double total = progress.value("total"_L1).toDouble(-1);
    const double fraction = total > 0 ? qBound(0.0, progress.value("done"_L1).toDouble() / total, 1.0) : 0.0;
    // Uploads and saves share one event and only the id tells them apart: an upload runs under its
    // pending attachment's id, and any other id is taken for a save.
    if (m_composer->attachments()->find(transferId)) {
        m_composer->attachments()->patchAttachment(
            transferId, [fraction](PendingAttachment& entry) { entry.progress = fraction; });
    } else {
        m_attachments->setSaveProgress(transferId, fraction);
    }
}

void Messaging::registerEventHandlers(HubEventTable& events) {
    // The handlers hold a QPointer instead of a bare this. It turns null when this object is
    // destroyed, so an event that arrives later does nothing.
    QPointer self(this);
    events.on(u"NewMessage"_s, [self](const QJsonArray& arguments) {
        if (self)
            self->onNewMessage(hubPayload::of(arguments));
    });
    // Both ids are required: the channel id selects the list, the message id the row in it.
    events.on(u"MessageUpdated"_s, [self](const QJsonArray& arguments) {
        const Message message = Message::fromJson(hubPayload::of(arguments));
        if (self && !message.id.isEmpty() && !message.channelId.isEmpty())
            self->m_channelMessages->updateMessage(message);
    });
    // The payload carries the message's whole reaction list, not a difference. A missing
    // "reactions" reads as an empty array.
    events.on(u"MessageReactionUpdated"_s, [self](const QJsonArray& arguments) {
        const QJsonObject payload = hubPayload::of(arguments);
        const QString channelId = text(payload, "channelId"_L1);
        const QString messageId = text(payload, "messageId"_L1);
        if (self && !channelId.isEmpty() && !messageId.isEmpty())
            self->m_channelMessages->setMessageReactions(
                channelId, messageId, ReactionSummary::listFromJson(payload.value("reactions"_L1).toArray()));
    });
    events.on(u"MessageDeleted"_s, [self](const QJsonArray& arguments) {
        const QJsonObject payload = hubPayload::of(arguments);
        const QString channelId = text(payload, "channelId"_L1);
        const QString messageId = text(payload, "messageId"_L1);
        if (self && !channelId.isEmpty() && !messageId.isEmpty())
            self->m_channelMessages->deleteMessage(channelId, messageId);
    });
    // The author half of a profile change; members take theirs in the community.
    events.on(u"UserProfileUpdated"_s, [self](const QJsonArray& arguments) {
        // No channel is read here; the patch goes by author id alone. Fields left unset stay as
        // they are, and the avatar has its own reader because an empty string there means that it
        // is cleared.
        const QJsonObject payload = hubPayload::of(arguments);
        const QString userId = text(payload, "userId"_L1);
        if (self && !userId.isEmpty())
            self->m_channelMessages->updateAuthorProfile(userId,
                                                         {hubPayload::optionalText(payload, "displayName"_L1),
                                                          hubPayload::clearableText(payload, "avatarUrl"_L1),
                                                          hubPayload::optionalText(payload, "username"_L1)});
    });
}

// The message is stored before anything is counted, because the result of the append tells whether
// it is new.
void Messaging::onNewMessage(const QJsonObject& payload) {
    const Message message = Message::fromJson(payload);
    if (message.id.isEmpty() || message.channelId.isEmpty())
        return;
    // A message the list already held (from a page) was counted by the service already.
    if (!m_channelMessages->appendMessage(message))
        return;
    UnreadStore& unread = *m_community.unread();
    // Both parts must hold. A message for the channel on screen is not counted while the reader is
    // at the bottom, but it is when they have scrolled up or have another channel open. The user's
    // own messages are not counted in either case.
    const bool seenAtBottom = unread.viewportChannelId() == message.channelId && unread.viewportAtBottom();
    if (message.authorId != m_auth.userId() && !seenAtBottom)
        unread.incrementFromMessage(message.channelId, message.id, message.createdAt);
}

MentionEditor::Context Messaging::mentionContext(const I18n& i18n) const {
    const CommunityStore& community = *m_community.store();
    const QString serverId = community.activeServerId();
    // The values are matched by position, so their order must follow the fields of the context.
    // The callback keeps the server id by value and goes on answering for that server after a
    // switch, yet it reads the community's data at the time of the call. It holds references to
    // the community store and the translations and must not outlive them.
    return {community.members(serverId),
            community.roles(serverId),
            m_auth.userId(),
            QLocale(i18n.formattingTag()),
            [&community, serverId, &i18n] { return serverMentions(community, serverId, i18n); },
            i18n.translate(u"mentions.roleTypeLabel"_s),
            i18n.translate(u"mentions.section.users"_s),
            i18n.translate(u"mentions.section.roles"_s)};
}

// Only the composer needs to know whether the sign-out was explicit, since it holds the drafts.
// The timeline leaves its channel before the store is emptied, so the lists do not vanish under an
// open channel. Attachments and editing are absent here because endFlows has already reset them.
void Messaging::reset(bool explicitSignOut) {
    m_composer->reset(explicitSignOut);
    m_timeline->setChannelId({});
    m_channelMessages->reset();
}

} // namespace zephrin
