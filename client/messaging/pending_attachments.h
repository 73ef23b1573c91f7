#pragma once

#include "core/local_file.h"

#include <QAbstractListModel>
#include <QUrl>

namespace zephrin {

struct PendingAttachment {
    enum class Status { Pending, Uploading, Uploaded, Error };

    QString id;
    LocalFile file;
    // The file itself for images, shown as the preview; empty otherwise.
    QString previewPath;
    QString objectKey;
    QString publicUrl;
    Status status = Status::Pending;
    QString error;
    // Bytes sent of the file while uploading, 0..1.
    double progress = 0;
};

// The files waiting to go with the next message of the open channel, in the order added.
class PendingAttachmentList : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(bool hasAttachments READ hasAttachments NOTIFY countChanged)
    Q_PROPERTY(bool canAddMoreAttachments READ canAddMoreAttachments NOTIFY countChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        FileNameRole,
        SizeTextRole,
        StatusRole, // "pending", "uploading", "uploaded" or "error"
        ErrorRole,
        PreviewPathRole,
        IsImageRole,
        ProgressRole,
    };

    static constexpr int kMaxAttachments = 5;
    static constexpr qint64 kMaxFileBytes = 26'214'400;

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_items.size()); }
    bool hasAttachments() const { return !m_items.isEmpty(); }
    bool canAddMoreAttachments() const { return m_items.size() < kMaxAttachments; }
    const QList<PendingAttachment>& items() const { return m_items; }
    const PendingAttachment* find(const QString& id) const;

    // Appends the files that fit, in order; a refusal of any says so once (`refused`).
    void addFiles(const QList<LocalFile>& files);
    // Dropped or chosen files; anything that is not a readable local file counts as refused.
    Q_INVOKABLE void addUrls(const QList<QUrl>& urls);
    Q_INVOKABLE void removeAttachment(const QString& id);
    void clearAttachments();
    // Changes one entry in place; nothing when it has gone meanwhile.
    void patchAttachment(const QString& id, const std::function<void(PendingAttachment&)>& change);
    void replaceAttachment(const QString& id, const PendingAttachment& attachment);

    // The text of the toast for `count` refused files.
    static QString refusalText(int count);

signals:
    void countChanged();
    void refused(const QString& message);

private:
    void addChecked(const QList<std::optional<LocalFile>>& files);
    qsizetype indexOf(const QString& id) const;

    QList<PendingAttachment> m_items;
};

} // namespace zephrin
