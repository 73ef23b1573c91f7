/*
 * Maps storage keys to files below one root folder. Reads and writes both go through pathFor, so a
 * refused key never reaches the file system.
 */
#include "storage/object_store.h"

#include "storage/object_key.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

ObjectStore::ObjectStore(QString root)
    : m_root(QDir::cleanPath(QFileInfo(root).absoluteFilePath())) {
    // Checked once, at construction; a folder that becomes unwritable later shows up only as a
    // failed write.
    m_usable = QDir().mkpath(m_root) && QFileInfo(m_root).isWritable();
}

std::optional<QString> ObjectStore::pathFor(const QString& key) const {
    if (!isSafeObjectKey(key))
        return std::nullopt;
    // The key rules already keep it inside; this holds even if they are loosened one day.
    const QString path = QDir::cleanPath(m_root + u'/' + key);
    // The trailing "/" matters: without it, a root of /data/store would also accept
    // /data/store2/x.
    if (!path.startsWith(m_root + u'/'))
        return std::nullopt;
    return path;
}

std::optional<QString> ObjectStore::write(const QString& key, QByteArrayView bytes) {
    const std::optional<QString> path = pathFor(key);
    if (!path)
        return QStringLiteral("unsafe storage key");
    if (!QDir().mkpath(QFileInfo(*path).absolutePath()))
        return QStringLiteral("cannot create the folder of %1").arg(*path);
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so each early
    // return leaves the target untouched.
    QSaveFile file(*path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot open %1: %2").arg(*path, file.errorString());
    if (file.write(bytes.data(), bytes.size()) != bytes.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return QStringLiteral("cannot write %1: %2").arg(*path, error);
    }
    if (!file.commit())
        return QStringLiteral("cannot save %1: %2").arg(*path, file.errorString());
    return std::nullopt;
}

std::optional<QString> ObjectStore::existingPath(const QString& key) const {
    const std::optional<QString> path = pathFor(key);
    // A key can pass the rules and still name a folder, such as "attachments"; isFile turns that
    // away.
    if (!path || !QFileInfo(*path).isFile())
        return std::nullopt;
    return path;
}
