/*
 * Takes a message from typing to delivery. Edits land in a map of encoded drafts per channel,
 * which a timer writes to storage; sendDraft then either runs the resolved command or uploads the
 * files and sends the text with their references. Each coroutine holds a ticket from m_flows and
 * stops after an await once reset has ended the flows. m_inFlight blocks a second send while one
 * runs, and m_restoring marks text put into the editor by code rather than by the user.
 */
#include "messaging/composer.h"

#include "core/logging.h"
#include "hub/connection_store.h"
#include "i18n/i18n.h"
#include "messaging/channel_message_store.h"
#include "messaging/message_api.h"
#include "messaging/attachment_files.h"
#include "net/upload_session.h"
#include "state/local_storage.h"
#include "state/storage_keys.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace zephrin {

using namespace Qt::StringLiterals;

// m_deps is declared before the child objects, so it is already filled when their initializers
// read it. The children are parented to the composer, which deletes them.
Composer::Composer(Dependencies deps, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(deps))
    , m_editor(new MentionEditor(m_deps.mentionContext, this))
    , m_attachments(new PendingAttachmentList(this))
    , m_commands(new CommandPicker(m_deps.commandContext, this))
    , m_recorder(new VoiceRecorder({m_deps.voiceFolder}, this)) {
    m_clock.start();
    // A finished recording is a file like any other.
    connect(m_recorder, &VoiceRecorder::finished, this,
            [this](const LocalFile& file) { m_attachments->addFiles({file}); });
    connect(m_recorder, &VoiceRecorder::failed, this, [this](VoiceRecorder::Reason reason) {
        const QString key = reason == VoiceRecorder::Reason::Unsupported        ? u"chat.voiceMessage.unsupported"_s
                            : reason == VoiceRecorder::Reason::PermissionDenied ? u"chat.voiceMessage.permissionDenied"_s
                                                                                : u"errors.common.unexpected"_s;
        emit sendFailed(m_deps.i18n.translate(key));
    });
    const auto followDraft = [this] { m_commands->update(m_editor->value(), m_editor->caret()); };
    // Connected ahead of onEdited: Qt calls slots in connection order, so the picker has resolved
    // the new text by the time onEdited emits canSendChanged.
    connect(m_editor, &MentionEditor::edited, this, followDraft);
    connect(m_editor, &MentionEditor::caretChanged, this, followDraft);
    connect(m_commands, &CommandPicker::applied, m_editor, &MentionEditor::replaceText);
    connect(m_attachments, &PendingAttachmentList::countChanged, this, &Composer::canSendChanged);
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(kDraftSaveDelayMs);
    connect(&m_saveTimer, &QTimer::timeout, this, &Composer::saveDrafts);
    connect(m_editor, &MentionEditor::edited, this, &Composer::onEdited);
    connect(&m_deps.store, &ChannelMessageStore::replyTargetChanged, this, [this](const QString& channelId) {
        if (channelId == m_channelId) {
            emit replyChanged();
            emit canSendChanged();
        }
    });
    connect(&m_deps.connection, &ConnectionStore::typingChanged, this, &Composer::typingChanged);
}

Composer::~Composer() {
    // The timer may still be waiting, so the last edits are written here.
    saveDrafts();
}

void Composer::setChannelId(const QString& channelId) {
    if (channelId == m_channelId)
        return;
    if (!m_channelId.isEmpty())
        m_deps.store.clearReplyTarget(m_channelId);
    // Saving comes before loading, because loading for another user empties the map; the old
    // drafts are written under the old user id first.
    saveDrafts();
    loadStoredDrafts();
    m_attachments->clearAttachments();
    m_commands->forget();
    // A recording belongs to the message being written here.
    m_recorder->cancel();
    // Must change before the editor is reset: onEdited files the text under m_channelId, and the
    // new channel's draft would otherwise overwrite the previous one.
    m_channelId = channelId;
    setFailure({});
    m_restoring = true;
    m_editor->resetDraft(m_drafts.value(channelId));
    m_restoring = false;
    emit channelIdChanged();
    emit replyChanged();
    emit canSendChanged();
    emit typingChanged();
}

bool Composer::canSend() const {
    // Whitespace alone does not count as text, but a file is enough without any text.
    return !busy() && mayWrite() && (!m_editor->value().trimmed().isEmpty() || m_attachments->hasAttachments());
}

bool Composer::mayWrite() const {
    // Without a maySend callback every open channel is writable.
    return !m_channelId.isEmpty() && (!m_deps.maySend || m_deps.maySend(m_channelId));
}

bool Composer::replying() const {
    return m_deps.store.replyTarget(m_channelId).has_value();
}

QString Composer::replyAuthor() const {
    const std::optional<Message> target = m_deps.store.replyTarget(m_channelId);
    return target ? target->authorDisplayName : QString();
}

QString Composer::replyPreview() const {
    const std::optional<Message> target = m_deps.store.replyTarget(m_channelId);
    if (!target)
        return {};
    if (target->isDeleted)
        return m_deps.i18n.translate(u"chat.deletedMessage"_s);
    // Mentions become readable labels and line breaks become single spaces, so the preview fits
    // one line. Without text, one file shows its name and several show their count; with neither,
    // the preview is empty.
    QString text = decodeMentions(target->content, m_deps.mentionContext().labels()).text.simplified();
    if (text.isEmpty() && target->attachments.size() == 1)
        text = target->attachments.first().fileName;
    else if (text.isEmpty() && target->attachments.size() > 1)
        text = m_deps.i18n.translate(u"chat.replyAttachments"_s,
                                     {{u"count"_s, int(target->attachments.size())}});
    return cutText(text.simplified(), kReplyPreviewLength);
}

QString Composer::typingText() const {
    QStringList names;
    const QString self = m_deps.userId();
    for (const TypingEntry& entry : m_deps.connection.typingIn(m_channelId)) {
        // The user's own entry is left out before counting: three people typing, one of them the
        // user, gives the text for two.
        if (entry.userId != self)
            names.append(entry.displayName.isEmpty() ? entry.username : entry.displayName);
    }
    if (names.isEmpty())
        return {};
    if (names.size() == 1)
        return m_deps.i18n.translate(u"typing.one"_s, {{u"name"_s, names[0]}});
    if (names.size() == 2)
        return m_deps.i18n.translate(u"typing.two"_s, {{u"first"_s, names[0]}, {u"second"_s, names[1]}});
    return m_deps.i18n.translate(u"typing.many"_s, {{u"count"_s, int(names.size())}});
}

void Composer::onEdited() {
    if (m_channelId.isEmpty())
        return;
    const QString encoded = m_editor->encodedValue();
    // An emptied draft leaves the map instead of staying as an empty entry.
    if (encoded.isEmpty())
        m_drafts.remove(m_channelId);
    else
        m_drafts.insert(m_channelId, encoded);
    scheduleSave();
    emit canSendChanged();
    // A restored draft is not the user typing.
    if (m_restoring || m_editor->value().isEmpty())
        return;
    // The throttle gets milliseconds since the composer was built and decides whether this edit is
    // signalled.
    if (m_typing.changed(m_clock.elapsed()) && m_deps.sendTyping)
        m_deps.sendTyping(m_channelId);
}

QCoro::Task<> Composer::sendDraft() {
    // Channel and text are copied before the first co_await, since the user may switch channels or
    // keep typing while the uploads run.
    const QString channelId = m_channelId;
    const QString text = m_editor->value().trimmed();
    const QString encoded = m_editor->encodedValue().trimmed();
    if (channelId.isEmpty() || (text.isEmpty() && !m_attachments->hasAttachments()) || busy() || !mayWrite())
        co_return;
    const std::optional<Message> reply = m_deps.store.replyTarget(channelId);
    const CommandResolution resolution = m_commands->resolution();
    // If two commands share the name and none was picked, candidates is 2 and the send stops here.
    // A name that matches no command goes on as an ordinary message.
    if (m_commands->draft() && !resolution.command && resolution.candidates > 1) {
        emit sendFailed(m_deps.i18n.translate(u"chat.command.ambiguous"_s));
        co_return;
    }
    // runCommand passes on only the text, so files or a reply would be lost; refusing keeps them
    // in the composer.
    if (resolution.command && (m_attachments->hasAttachments() || reply)) {
        emit sendFailed(m_deps.i18n.translate(u"chat.command.attachmentsUnsupported"_s));
        co_return;
    }
    if (resolution.command) {
        co_await runCommand(channelId, *resolution.command, text, encoded);
        co_return;
    }
    const FlowEpoch::Ticket ticket = m_flows.ticket();
    // From here each exit with a current ticket has to give this count back, or the composer stays
    // busy.
    setInFlight(m_inFlight + 1);
    setFailure({});
    // The files as they are now: a channel switch clears the list, not this send.
    const std::optional<QList<AttachmentReference>> references =
        co_await uploadAttachments(channelId, m_attachments->items());
    // reset has already put the count to 0. Lowering it here as well could take away the count of
    // a send started since then.
    if (!ticket.current())
        co_return;
    if (!references) {
        setInFlight(m_inFlight - 1);
        emit focusRequested();
        co_return;
    }
    // Named before the await: GCC destroys a conditional's temporary twice inside co_await.
    const QString replyId = reply ? reply->id : QString();
    ApiOutcome<Message> sent = co_await m_deps.api.sendChannelMessage(channelId, encoded, replyId, *references);
    if (!ticket.current())
        co_return;
    setInFlight(m_inFlight - 1);
    if (sent) {
        clearSent(channelId);
    } else {
        qCInfo(lcMessaging) << "send failed" << sent.error().status;
        keepFailedSend(channelId, encoded, describeApiError(sent.error(), m_deps.i18n, u"chat.sendFailed"_s));
    }
    emit focusRequested();
}

// The parameters are taken by value, so they live in the coroutine and outlast the await whatever
// the picker does meanwhile. rawInput is what the service gets; encoded is only kept to refill the
// editor after a failure.
QCoro::Task<> Composer::runCommand(QString channelId, CommandRecord command, QString rawInput, QString encoded) {
    const FlowEpoch::Ticket ticket = m_flows.ticket();
    setInFlight(m_inFlight + 1);
    setFailure({});
    ApiOutcome<QJsonObject> answer = co_await m_deps.api.runCommand(channelId, command.id, rawInput);
    if (!ticket.current())
        co_return;
    setInFlight(m_inFlight - 1);
    if (answer) {
        clearSent(channelId);
    } else {
        qCInfo(lcMessaging) << "command failed" << answer.error().status;
        keepFailedSend(channelId, encoded, describeApiError(answer.error(), m_deps.i18n, u"chat.sendFailed"_s));
    }
    emit focusRequested();
}

void Composer::clearSent(const QString& channelId) {
    // Taken by the service: only now does the draft go, for the channel it was sent to.
    m_drafts.remove(channelId);
    // Written at once instead of through the timer, so a crash right after the send does not bring
    // the sent text back.
    saveDrafts();
    m_deps.store.clearReplyTarget(channelId);
    // The user has moved to another channel, whose text, files and command are not part of this
    // send.
    if (channelId != m_channelId)
        return;
    m_attachments->clearAttachments();
    m_commands->forget();
    m_restoring = true;
    m_editor->resetDraft({});
    m_restoring = false;
}

bool Composer::keyPressed(int key) {
    return m_commands->keyPressed(key) || m_editor->keyPressed(key);
}

QCoro::Task<std::optional<QList<AttachmentReference>>>
Composer::uploadAttachments(QString channelId, QList<PendingAttachment> items) {
    const FlowEpoch::Ticket ticket = m_flows.ticket();
    QList<AttachmentReference> references;
    // Files go one after another and stop at the first failure. If the second of three fails, the
    // first already has its key, so a retry skips it and uploads the second and third.
    for (const PendingAttachment& item : items) {
        // Uploaded by an earlier try: the storage has it already.
        if (!item.objectKey.isEmpty()) {
            references.append({item.objectKey, item.file.name});
            continue;
        }
        // The loop works on a copy of the list, so progress is written to the shown entry by its
        // id.
        m_attachments->patchAttachment(item.id, [](PendingAttachment& entry) {
            entry.status = PendingAttachment::Status::Uploading;
            entry.error.clear();
            entry.progress = 0;
        });
        const QString contentType = attachmentContentType(item.file);
        ApiOutcome<UploadGrant> grant = co_await m_deps.uploads.upload(MessageApi::attachmentSessionPath(channelId),
                                                                       item.file, contentType, item.id);
        // An ended flow and a failed upload both return nothing; sendDraft tells them apart by
        // checking its own ticket first.
        if (!ticket.current())
            co_return std::nullopt;
        if (!grant) {
            const QString message = describeApiError(grant.error(), m_deps.i18n, u"chat.uploadFailed"_s);
            m_attachments->patchAttachment(item.id, [&message](PendingAttachment& entry) {
                entry.status = PendingAttachment::Status::Error;
                entry.error = message;
            });
            // The failure is reported here, because sendDraft only lowers the count and asks for
            // focus when it gets no references.
            keepFailedSend(channelId, m_editor->encodedValue().trimmed(), message);
            co_return std::nullopt;
        }
        m_attachments->patchAttachment(item.id, [&grant](PendingAttachment& entry) {
            entry.status = PendingAttachment::Status::Uploaded;
            entry.objectKey = grant.value().objectKey;
            entry.publicUrl = grant.value().publicUrl;
            entry.error.clear();
            entry.progress = 1;
        });
        references.append({grant.value().objectKey, item.file.name});
    }
    co_return references;
}

// The sent text is put back only into an empty editor, so anything typed during the send is kept.
// The failure line is set only while the channel is still open, but sendFailed goes out either
// way.
void Composer::keepFailedSend(const QString& channelId, const QString& encoded, const QString& message) {
    // The text, its mentions, the reply and the files stay; the stored draft was never dropped.
    if (channelId == m_channelId && m_editor->encodedValue().trimmed().isEmpty() && !encoded.isEmpty()) {
        m_restoring = true;
        m_editor->resetDraft(encoded);
        m_restoring = false;
    }
    if (channelId == m_channelId)
        setFailure(message);
    emit sendFailed(message);
}

void Composer::openGifPicker() {
    emit notice(m_deps.i18n.translate(u"chat.gifComingSoon"_s));
}

void Composer::clearReply() {
    m_deps.store.clearReplyTarget(m_channelId);
}

void Composer::loadStoredDrafts() {
    const QString userId = m_deps.userId();
    // Storage is read once per user; later channel switches use the map in memory.
    if (userId == m_draftsUserId)
        return;
    m_draftsUserId = userId;
    m_drafts.clear();
    const std::optional<QString> stored = m_deps.storage.getItem(storage_keys::messageDrafts);
    if (!stored)
        return;
    // Stored text that is not valid JSON yields an empty object, so no drafts are loaded.
    const QJsonObject json = QJsonDocument::fromJson(stored->toUtf8()).object();
    // Drafts belong to the user who typed them.
    if (json.value("userId"_L1).toString() != userId)
        return;
    const QJsonObject drafts = json.value("drafts"_L1).toObject();
    for (auto it = drafts.begin(); it != drafts.end(); ++it) {
        // Values that are not strings, and empty ones, are skipped.
        if (it.value().isString() && !it.value().toString().isEmpty())
            m_drafts.insert(it.key(), it.value().toString());
    }
}

void Composer::scheduleSave() {
    // Starting a running timer restarts it, so a burst of edits leads to one write, 300 ms after
    // the last.
    m_saveTimer.start();
}

void Composer::saveDrafts() {
    m_saveTimer.stop();
    // No user means no owner to store under. This also keeps the destructor from replacing stored
    // drafts with an empty set after a reset.
    if (m_draftsUserId.isEmpty())
        return;
    QJsonObject drafts;
    for (auto it = m_drafts.cbegin(); it != m_drafts.cend(); ++it)
        drafts.insert(it.key(), it.value());
    const QString value =
        QString::fromUtf8(QJsonDocument(QJsonObject{{u"userId"_s, m_draftsUserId}, {u"drafts"_s, drafts}})
                              .toJson(QJsonDocument::Compact));
    // QJsonObject keeps its keys sorted, so equal drafts give equal text whatever the hash order,
    // and an unchanged set is not written again.
    if (m_deps.storage.getItem(storage_keys::messageDrafts) != value)
        m_deps.storage.setItem(storage_keys::messageDrafts, value);
}

void Composer::setFailure(const QString& failure) {
    if (failure == m_failure)
        return;
    m_failure = failure;
    emit failureChanged();
}

void Composer::setInFlight(int inFlight) {
    // Clamped at 0, since busy means a count above zero.
    m_inFlight = qMax(0, inFlight);
    emit busyChanged();
    emit canSendChanged();
}

void Composer::reset(bool forgetStored) {
    // Ended first, so answers still on their way find a stale ticket and leave the cleared state
    // alone.
    m_flows.end();
    if (!forgetStored)
        saveDrafts();
    m_saveTimer.stop();
    setInFlight(0);
    // Cleared before the editor is reset, so onEdited returns early and neither touches the drafts
    // nor restarts the timer.
    m_channelId.clear();
    m_attachments->clearAttachments();
    m_commands->forget();
    m_recorder->cancel();
    m_drafts.clear();
    // With the id gone, the next channel opened by a signed-in user reads the drafts from storage
    // again.
    m_draftsUserId.clear();
    setFailure({});
    m_restoring = true;
    m_editor->resetDraft({});
    m_restoring = false;
    if (forgetStored)
        m_deps.storage.removeItem(storage_keys::messageDrafts);
    emit channelIdChanged();
}

} // namespace zephrin
