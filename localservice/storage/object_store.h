#pragma once

#include <QByteArrayView>
#include <QString>
#include <optional>

// The stored files, each at <root>/<key>. Only safe keys (object_key.h) reach the disk.
class ObjectStore {
public:
    // `root` is created when missing.
    explicit ObjectStore(QString root);

    bool isUsable() const { return m_usable; }
    const QString& root() const { return m_root; }

    // Writes the whole file or nothing (a failed write leaves any earlier file as it was).
    // Answers what went wrong, or nullopt.
    std::optional<QString> write(const QString& key, QByteArrayView bytes);
    // The path of a stored file; nullopt for an unsafe key or a file that is not there.
    std::optional<QString> existingPath(const QString& key) const;

private:
    std::optional<QString> pathFor(const QString& key) const;

    QString m_root;
    bool m_usable = false;
};
