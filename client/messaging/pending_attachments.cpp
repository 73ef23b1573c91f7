/*
 * Holds the files queued for the next message as rows of a Qt list model. Both ways of adding
 * files meet in addChecked, which applies the limits, inserts the accepted files as one block and
 * reports the refused ones in one message. Later changes find their entry by id, since rows shift
 * when an earlier file is removed.
 */
#include "messaging/pending_attachments.h"

#include "messaging/attachment_files.h"

#include <QUuid>

namespace zephrin {

using namespace Qt::StringLiterals;

namespace {
// The view receives these strings through StatusRole, so they must stay as the header lists them.
// The switch has no default, which lets the compiler warn about a status without a name.
QString statusName(PendingAttachment::Status status) {
    switch (status) {
    case PendingAttachment::Status::Pending:
        return u"pending"_s;
    case PendingAttachment::Status::Uploading:
        return u"uploading"_s;
    case PendingAttachment::Status::Uploaded:
        return u"uploaded"_s;
    case PendingAttachment::Status::Error:
        return u"error"_s;
    }
    return {};
}

// Both size limits are inclusive: 1 byte and 26,214,400 bytes pass, 0 and 26,214,401 do not. A
// name of nothing but spaces is refused.
bool acceptable(const LocalFile& file) {
    return !file.name.trimmed().isEmpty() && file.size >= 1 &&
           file.size <= PendingAttachmentList::kMaxFileBytes;
}
} // namespace

// The list is flat, so a valid parent, which would be one of its own rows, has no children.
int PendingAttachmentList::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant PendingAttachmentList::data(const QModelIndex& index, int role) const {
    // Turns away invalid and out-of-range indexes, which makes the at() below valid.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const PendingAttachment& item = m_items.at(index.row());
    switch (role) {
    case IdRole:
        return item.id;
    case FileNameRole:
        return item.file.name;
    case SizeTextRole:
        return formatFileSize(item.file.size);
    case StatusRole:
        return statusName(item.status);
    case ErrorRole:
        return item.error;
    case PreviewPathRole:
        return item.previewPath;
    case IsImageRole:
        return !item.previewPath.isEmpty();
    case ProgressRole:
        return item.progress;
    default:
        return {};
    }
}

// QML delegates bind to these names, so renaming one breaks them without a compile error.
QHash<int, QByteArray> PendingAttachmentList::roleNames() const {
    return {{IdRole, "attachmentId"}, {FileNameRole, "fileName"}, {SizeTextRole, "sizeText"},
            {StatusRole, "status"},   {ErrorRole, "error"},       {PreviewPathRole, "previewPath"},
            {IsImageRole, "isImage"}, {ProgressRole, "progress"}};
}

// The pointer leads into the list itself and may dangle after entries are added or removed, so use
// it at once.
const PendingAttachment* PendingAttachmentList::find(const QString& id) const {
    const qsizetype index = indexOf(id);
    return index < 0 ? nullptr : &m_items.at(index);
}

QString PendingAttachmentList::refusalText(int count) {
    // These two texts exist in one language only.
    if (count == 1)
        return u"Bir dosya eklenemedi. Dosya başına sınır 25 MB."_s;
    return u"%1 dosya eklenemedi. Dosya başına sınır 25 MB."_s.arg(count);
}

void PendingAttachmentList::addFiles(const QList<LocalFile>& files) {
    QList<std::optional<LocalFile>> checked;
    checked.reserve(files.size());
    for (const LocalFile& file : files)
        checked.append(file);
    addChecked(checked);
}

void PendingAttachmentList::addUrls(const QList<QUrl>& urls) {
    QList<std::optional<LocalFile>> checked;
    checked.reserve(urls.size());
    // An unreadable URL stays in as an empty entry instead of being skipped, so that it counts as
    // refused.
    for (const QUrl& url : urls)
        checked.append(localFileAt(url));
    addChecked(checked);
}

void PendingAttachmentList::addChecked(const QList<std::optional<LocalFile>>& files) {
    QList<PendingAttachment> accepted;
    int refusedCount = 0;
    for (const std::optional<LocalFile>& file : files) {
        // The limit counts files already queued plus those accepted in this batch: with 3 queued,
        // 4 good files give 2 accepted and 2 refused. A refused file takes no place, so a later
        // one can still fit.
        if (!file || !acceptable(*file) || m_items.size() + accepted.size() >= kMaxAttachments) {
            ++refusedCount;
            continue;
        }
        PendingAttachment attachment;
        // Each entry gets a fresh id, so the same file added twice makes two separate entries.
        attachment.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        attachment.file = *file;
        if (attachmentContentType(*file).startsWith("image/"_L1))
            attachment.previewPath = file->path;
        accepted.append(std::move(attachment));
    }
    if (!accepted.isEmpty()) {
        // Must come before the append, because count() still has to be the old size. With 3 queued
        // and 2 accepted the new rows are 3 to 4, both ends included.
        beginInsertRows({}, count(), count() + int(accepted.size()) - 1);
        m_items.append(accepted);
        endInsertRows();
        emit countChanged();
    }
    if (refusedCount > 0)
        emit refused(refusalText(refusedCount));
}

void PendingAttachmentList::removeAttachment(const QString& id) {
    const qsizetype index = indexOf(id);
    if (index < 0)
        return;
    beginRemoveRows({}, int(index), int(index));
    m_items.removeAt(index);
    endRemoveRows();
    emit countChanged();
}

void PendingAttachmentList::clearAttachments() {
    if (m_items.isEmpty())
        return;
    beginResetModel();
    m_items.clear();
    endResetModel();
    emit countChanged();
}

// The callback works on the entry in place and must not add or remove attachments, since the index
// would no longer fit.
void PendingAttachmentList::patchAttachment(const QString& id,
                                            const std::function<void(PendingAttachment&)>& change) {
    const qsizetype index = indexOf(id);
    if (index < 0)
        return;
    change(m_items[index]);
    // replaceAttachment overwrites the whole entry, id included; putting the id back keeps the
    // entry reachable for whoever started its upload.
    m_items[index].id = id;
    const QModelIndex row = this->index(int(index));
    // Without a list of roles, views refresh all of them. The number of rows is unchanged, so
    // countChanged stays silent.
    emit dataChanged(row, row);
}

void PendingAttachmentList::replaceAttachment(const QString& id, const PendingAttachment& attachment) {
    patchAttachment(id, [&attachment](PendingAttachment& item) { item = attachment; });
}

qsizetype PendingAttachmentList::indexOf(const QString& id) const {
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i).id == id)
            return i;
    }
    return -1;
}

} // namespace zephrin
