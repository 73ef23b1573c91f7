/*
 * Keeps string pairs in a hash that answers every read; the file is read once, at construction,
 * and written whole after a change. A change goes to memory first, then to the file, and only then
 * is it signalled, so a slot reads the new value whether or not the write succeeded.
 * SessionStorage, at the end, is a plain in-memory lookup with no file behind it.
 */
#include "state/local_storage.h"

#include "core/logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace zephrin {

LocalStorage::LocalStorage(QString filePath, QObject* parent)
    : QObject(parent)
    , m_filePath(std::move(filePath)) {
    load();
}

void LocalStorage::load() {
    if (m_filePath.isEmpty())
        return;
    QFile file(m_filePath);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcStorage) << "cannot read local storage" << m_filePath << file.errorString();
        return;
    }
    QJsonParseError error{};
    const auto doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        // A damaged file must not stop the client; start from an empty storage.
        qCWarning(lcStorage) << "local storage is not a JSON object, starting empty:" << error.errorString();
        return;
    }
    const auto object = doc.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // A value that is not a string is skipped, and since persist() writes only m_items, its
        // key leaves the file at the next successful write.
        if (it->isString())
            m_items.insert(it.key(), it->toString());
    }
}

std::optional<QString> LocalStorage::getItem(const QString& key) const {
    const auto it = m_items.constFind(key);
    if (it == m_items.constEnd())
        return std::nullopt;
    return *it;
}

void LocalStorage::setItem(const QString& key, const QString& value) {
    const auto it = m_items.constFind(key);
    // An equal value causes neither a write nor a signal, so setting the same text again does not
    // retry a write that failed.
    if (it != m_items.constEnd() && *it == value)
        return;
    m_items.insert(key, value);
    persist();
    emit itemChanged(key);
}

void LocalStorage::removeItem(const QString& key) {
    if (m_items.remove(key) == 0)
        return;
    persist();
    emit itemChanged(key);
}

void LocalStorage::persist() {
    if (m_filePath.isEmpty())
        return;
    QJsonObject object;
    for (auto it = m_items.constBegin(); it != m_items.constEnd(); ++it)
        object.insert(it.key(), *it);

    // QSaveFile does not create missing folders. It writes to a temporary file and replaces the
    // target only in commit(), so a failure before that leaves the former contents in place.
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    QSaveFile file(m_filePath);
    const bool written = file.open(QIODevice::WriteOnly) &&
                         file.write(QJsonDocument(object).toJson(QJsonDocument::Compact)) >= 0 &&
                         file.commit();
    m_lastWriteFailed = !written;
    if (!written)
        qCWarning(lcStorage) << "local storage write failed:" << file.errorString();
}

std::optional<QString> SessionStorage::getItem(const QString& key) const {
    const auto it = m_items.constFind(key);
    if (it == m_items.constEnd())
        return std::nullopt;
    return *it;
}

} // namespace zephrin
