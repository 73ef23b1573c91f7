#pragma once

#include "core/flow_epoch.h"

#include <QCoroTask>
#include <QDeadlineTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QUrl>
#include <QVariantMap>

namespace zephrin {

class I18n;
class MessageApi;
class Shell;

// Reading stored attachments: the short-lived access URLs thumbnails, players and the preview
// show, and saving a file to disk through the native host.
class AttachmentAccess : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList saving READ saving NOTIFY savingChanged)
    // The image shown over the whole window: the attachment with its channel and message ids;
    // empty while closed.
    Q_PROPERTY(QVariantMap preview READ preview NOTIFY previewChanged)

public:
    struct Dependencies {
        MessageApi& api;
        // No shell: nothing can be saved, and saving says so.
        Shell* shell;
        const I18n& i18n;
    };

    // Access URLs live about five minutes on the service; a little less here.
    static constexpr int kAccessUrlLifetimeMs = 4 * 60 * 1000;
    static constexpr int kMaxRemembered = 500;

    explicit AttachmentAccess(Dependencies deps, QObject* parent = nullptr);

    // A fresh access URL of the attachment, or nothing yet: then one is asked for and
    // `accessUrlReady` brings it (an empty URL when the service refused).
    Q_INVOKABLE QUrl accessUrl(const QString& channelId, const QString& messageId,
                               const QString& attachmentId);
    // Asks where to save the attachment, then saves it there from a new access URL.
    Q_INVOKABLE void save(const QString& channelId, const QString& messageId, const QString& attachmentId,
                          const QString& fileName);
    QCoro::Task<> saveAttachment(QString channelId, QString messageId, QString attachmentId,
                                 QString fileName);
    // Attachment ids whose save runs now.
    QStringList saving() const { return QStringList(m_saving.cbegin(), m_saving.cend()); }
    Q_INVOKABLE bool isSaving(const QString& attachmentId) const { return m_saving.contains(attachmentId); }
    // Bytes received of a running save, 0..1 (0 while the size is unknown).
    Q_INVOKABLE double saveProgress(const QString& attachmentId) const {
        return m_progress.value(attachmentId);
    }
    void setSaveProgress(const QString& attachmentId, double progress);

    QVariantMap preview() const { return m_preview; }
    Q_INVOKABLE void openPreview(const QString& channelId, const QString& messageId,
                                 const QVariantMap& attachment);
    Q_INVOKABLE void closePreview();

    // Sign-out: answers on their way are dropped, remembered URLs forgotten.
    void reset();

signals:
    void accessUrlReady(const QString& attachmentId, const QUrl& url);
    void savingChanged();
    void saveProgressChanged(const QString& attachmentId);
    void saved(const QString& message);
    void saveFailed(const QString& message);
    void previewChanged();

private:
    struct Remembered {
        QUrl url;
        QDeadlineTimer validUntil;
    };

    QCoro::Task<> fetchAccessUrl(QString channelId, QString messageId, QString attachmentId);
    void remember(const QString& attachmentId, const QUrl& url);
    void setSaving(const QString& attachmentId, bool saving);

    Dependencies m_deps;
    FlowEpoch m_flows;
    QHash<QString, Remembered> m_urls;
    QSet<QString> m_fetching;
    QSet<QString> m_saving;
    QHash<QString, double> m_progress;
    QVariantMap m_preview;
};

} // namespace zephrin
