#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <optional>

namespace zephrin {

// Key/value storage that outlives the process: one JSON object in a file, rewritten atomically
// after every change. A write that fails is logged and not retried; the in-memory value stays,
// so the running client keeps working and the next successful write catches the file up.
class LocalStorage : public QObject {
    Q_OBJECT

public:
    // An empty path keeps everything in memory (tests, and the fallback when no data folder).
    explicit LocalStorage(QString filePath = {}, QObject* parent = nullptr);

    std::optional<QString> getItem(const QString& key) const;
    void setItem(const QString& key, const QString& value);
    void removeItem(const QString& key);
    QStringList keys() const { return m_items.keys(); }

    QString filePath() const { return m_filePath; }
    bool lastWriteFailed() const { return m_lastWriteFailed; }

signals:
    void itemChanged(const QString& key);

private:
    void load();
    void persist();

    QString m_filePath;
    QHash<QString, QString> m_items;
    bool m_lastWriteFailed = false;
};

// Key/value storage for one run of the process: survives a reload of the views, not a restart.
class SessionStorage : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    std::optional<QString> getItem(const QString& key) const;
    void setItem(const QString& key, const QString& value) { m_items.insert(key, value); }
    void removeItem(const QString& key) { m_items.remove(key); }

private:
    QHash<QString, QString> m_items;
};

} // namespace zephrin
