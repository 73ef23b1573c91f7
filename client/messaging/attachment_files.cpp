/*
 * Describes local files for sending as attachments: finds them from a URL, names their content
 * type and writes their size for display. A file whose type the system database does not know gets
 * an empty type, which attachmentContentType then fills from the extension.
 */
#include "messaging/attachment_files.h"

#include <QFileInfo>
#include <QMimeDatabase>

namespace zephrin {

using namespace Qt::StringLiterals;

QString attachmentContentType(const LocalFile& file) {
    if (!file.mimeType.isEmpty())
        return file.mimeType;
    // The last dot decides: "a.b.PNG" gives "png", and a name without a dot ends as plain bytes.
    const qsizetype dot = file.name.lastIndexOf(u'.');
    const QString extension = dot < 0 ? QString() : file.name.mid(dot + 1).toLower();
    if (extension == "jpg"_L1 || extension == "jpeg"_L1)
        return u"image/jpeg"_s;
    if (extension == "png"_L1)
        return u"image/png"_s;
    if (extension == "webp"_L1)
        return u"image/webp"_s;
    if (extension == "gif"_L1)
        return u"image/gif"_s;
    if (extension == "pdf"_L1)
        return u"application/pdf"_s;
    return u"application/octet-stream"_s;
}

QString formatFileSize(qint64 bytes) {
    constexpr double kib = 1024.0;
    if (bytes < 1024)
        return QString::number(bytes) + " B"_L1;
    // 1536 bytes give "1.5 KB"; from 1048576 on the unit is MB, so 2621440 gives "2.5 MB".
    if (bytes < 1024 * 1024)
        return QString::number(double(bytes) / kib, 'f', 1) + " KB"_L1;
    return QString::number(double(bytes) / (kib * kib), 'f', 1) + " MB"_L1;
}

std::optional<LocalFile> localFileAt(const QUrl& url) {
    if (!url.isLocalFile())
        return std::nullopt;
    const QFileInfo info(url.toLocalFile());
    if (!info.isFile())
        return std::nullopt;
    const QMimeDatabase mimeTypes;
    // Matches by name alone, without reading the file's contents.
    const QMimeType type = mimeTypes.mimeTypeForFile(info, QMimeDatabase::MatchExtension);
    // The database's catch-all type tells nothing about the file.
    const QString mimeType = type.isDefault() ? QString() : type.name();
    return LocalFile{info.absoluteFilePath(), info.fileName(), info.size(), mimeType};
}

} // namespace zephrin
