/*
 * Turns a paste into attachments. The clipboard's local files are handed on as they are, and a
 * bare image is first written to a PNG file so that it enters the attachment list by the same URL
 * route. The boolean result travels back through both paste methods and tells the caller whether
 * the paste was consumed.
 */
#include "clipboard_files.h"

#include "core/logging.h"
#include "messaging/pending_attachments.h"

#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUuid>

namespace zephrin {

using namespace Qt::StringLiterals;

ClipboardFiles::ClipboardFiles(QObject* parent)
    : QObject(parent)
    , m_folder(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + u"/pasted"_s) {}

bool ClipboardFiles::paste(PendingAttachmentList* attachments) {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return attachments && data && pasteFrom(*data, *attachments);
}

bool ClipboardFiles::pasteFrom(const QMimeData& data, PendingAttachmentList& attachments) {
    // A full list refuses before anything is written, so no picture file is made that could not be
    // attached.
    if (!attachments.canAddMoreAttachments())
        return false;
    QList<QUrl> files;
    for (const QUrl& url : data.urls()) {
        if (url.isLocalFile())
            files.append(url);
    }
    // Files win over image data: a clipboard offering both attaches the files and ignores the
    // picture.
    if (!files.isEmpty()) {
        attachments.addUrls(files);
        return true;
    }
    if (!data.hasImage())
        return false;
    const QString path = writePicture(qvariant_cast<QImage>(data.imageData()));
    if (path.isEmpty())
        return false;
    attachments.addUrls({QUrl::fromLocalFile(path)});
    return true;
}

QString ClipboardFiles::writePicture(const QImage& picture) {
    QDir folder(m_folder);
    if (picture.isNull() || !folder.mkpath(u"."_s))
        return {};
    const QDateTime now = QDateTime::currentDateTime();
    for (const QFileInfo& old : folder.entryInfoList(QDir::Files)) {
        if (old.lastModified().secsTo(now) > kKeepPastedHours * 3600)
            QFile::remove(old.absoluteFilePath());
    }
    // A folder of its own per picture keeps the plain name the user will see.
    const QString own = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The UUID folder keeps two pictures pasted within the same second apart, since the timestamp
    // in the name has no finer step.
    if (!folder.mkpath(own))
        return {};
    const QString path =
        folder.filePath(own + u"/pasted-"_s + now.toString(u"yyyyMMdd-HHmmss"_s) + u".png"_s);
    // QSaveFile writes to a temporary file and renames it on commit, so a failed encode or write
    // leaves no partial PNG at the returned name.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !picture.save(&file, "PNG") || !file.commit()) {
        qCWarning(lcMessaging) << "a pasted picture could not be written:" << file.errorString();
        return {};
    }
    return path;
}

} // namespace zephrin
