/*
 * Hands out short-lived access URLs for attachments and saves attachments through the shell. A
 * lookup answers from the remembered URLs or starts a fetch whose result arrives by signal; a save
 * asks for a new URL, remembers it and passes it on. Both take a ticket before waiting and drop
 * their result once reset has ended the flows. The sets of running ids keep a second fetch or save
 * of an attachment from starting beside the first.
 */
#include "messaging/attachment_access.h"

#include "core/logging.h"
#include "core/shell.h"
#include "i18n/i18n.h"
#include "messaging/message_api.h"

#include <QJsonObject>

namespace zephrin {

using namespace Qt::StringLiterals;

AttachmentAccess::AttachmentAccess(Dependencies deps, QObject* parent)
    : QObject(parent)
    , m_deps(deps) {}

QUrl AttachmentAccess::accessUrl(const QString& channelId, const QString& messageId,
                                 const QString& attachmentId) {
    // An expired entry counts as missing, yet stays until a new URL overwrites it or remember
    // makes room.
    const auto found = m_urls.constFind(attachmentId);
    if (found != m_urls.cend() && !found->validUntil.hasExpired())
        return found->url;
    if (!m_fetching.contains(attachmentId) && !channelId.isEmpty() && !messageId.isEmpty())
        fetchAccessUrl(channelId, messageId, attachmentId);
    return {};
}

// The ids are taken by value because the coroutine goes on after the caller's strings may be gone.
QCoro::Task<> AttachmentAccess::fetchAccessUrl(QString channelId, QString messageId, QString attachmentId) {
    const FlowEpoch::Ticket ticket = m_flows.ticket();
    m_fetching.insert(attachmentId);
    ApiOutcome<QUrl> answer = co_await m_deps.api.attachmentAccessUrl(channelId, messageId, attachmentId);
    if (!ticket.current())
        co_return;
    // Removed before the signal, so a listener that calls accessUrl again after a refusal can
    // start a new fetch.
    m_fetching.remove(attachmentId);
    if (!answer) {
        qCInfo(lcMessaging) << "no access URL for an attachment:" << answer.error().status;
        emit accessUrlReady(attachmentId, QUrl());
        co_return;
    }
    remember(attachmentId, answer.value());
    emit accessUrlReady(attachmentId, answer.value());
}

void AttachmentAccess::remember(const QString& attachmentId, const QUrl& url) {
    // Expired entries go first: with 500 held and 120 expired, 380 stay and the new one makes 381.
    if (m_urls.size() >= kMaxRemembered) {
        m_urls.removeIf([](const auto& entry) { return entry.value().validUntil.hasExpired(); });
        // Still full of fresh ones: start over rather than grow for a whole session.
        if (m_urls.size() >= kMaxRemembered)
            m_urls.clear();
    }
    m_urls.insert(attachmentId, {url, QDeadlineTimer(kAccessUrlLifetimeMs)});
}

void AttachmentAccess::save(const QString& channelId, const QString& messageId, const QString& attachmentId,
                            const QString& fileName) {
    saveAttachment(channelId, messageId, attachmentId, fileName);
}

QCoro::Task<> AttachmentAccess::saveAttachment(QString channelId, QString messageId, QString attachmentId,
                                               QString fileName) {
    if (m_saving.contains(attachmentId))
        co_return;
    const FlowEpoch::Ticket ticket = m_flows.ticket();
    setSaving(attachmentId, true);
    ApiOutcome<QUrl> url = co_await m_deps.api.attachmentAccessUrl(channelId, messageId, attachmentId);
    if (!ticket.current())
        co_return;
    if (!url) {
        setSaving(attachmentId, false);
        // A session that ended is not reported as a failed save, but the saving mark is still
        // taken off.
        if (!url.error().isSessionEnded())
            emit saveFailed(describeApiError(url.error(), m_deps.i18n, u"chat.fileSaveFailed"_s));
        co_return;
    }
    remember(attachmentId, url.value());
    ShellResult result = QString();
    if (m_deps.shell) {
        QJsonObject arguments;
        arguments.insert("url"_L1, url.value().toString(QUrl::FullyEncoded));
        arguments.insert("fileName"_L1, fileName);
        // Saves and their progress are keyed by the attachment id, so the same id names the
        // transfer.
        arguments.insert("transferId"_L1, attachmentId);
        result = co_await m_deps.shell->invoke(u"download_attachment_to_path"_s, arguments);
        if (!ticket.current())
            co_return;
    }
    setSaving(attachmentId, false);
    if (!result) {
        qCInfo(lcMessaging) << "saving an attachment failed:" << result.error();
        emit saveFailed(m_deps.i18n.translate(u"chat.fileSaveFailed"_s));
    } else if (result.value().isString()) {
        emit saved(m_deps.i18n.translate(u"chat.fileSaved"_s));
    }
    // A dismissed dialog says nothing.
}

void AttachmentAccess::setSaving(const QString& attachmentId, bool saving) {
    if (saving)
        m_saving.insert(attachmentId);
    else
        m_saving.remove(attachmentId);
    // Dropped at both ends of a save: a new one starts at 0 and a finished one leaves no value
    // behind.
    m_progress.remove(attachmentId);
    emit savingChanged();
    emit saveProgressChanged(attachmentId);
}

void AttachmentAccess::setSaveProgress(const QString& attachmentId, double progress) {
    // Progress that comes in after the save ended is ignored, or it would stay listed for an
    // attachment nobody is saving.
    if (!m_saving.contains(attachmentId))
        return;
    m_progress.insert(attachmentId, progress);
    emit saveProgressChanged(attachmentId);
}

void AttachmentAccess::openPreview(const QString& channelId, const QString& messageId,
                                   const QVariantMap& attachment) {
    m_preview = attachment;
    m_preview.insert(u"channelId"_s, channelId);
    m_preview.insert(u"messageId"_s, messageId);
    emit previewChanged();
}

void AttachmentAccess::closePreview() {
    if (m_preview.isEmpty())
        return;
    m_preview.clear();
    emit previewChanged();
}

void AttachmentAccess::reset() {
    // Ended before the sets are emptied, so a suspended fetch or save cannot later remove an id
    // that a newer one put there.
    m_flows.end();
    m_urls.clear();
    m_fetching.clear();
    m_saving.clear();
    m_progress.clear();
    emit savingChanged();
    closePreview();
}

} // namespace zephrin
