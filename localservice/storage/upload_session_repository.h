#pragma once

#include <QString>
#include <optional>

class Database;

// One issued upload form and what became of it.
struct UploadSession {
    QString objectKey;
    QString uploaderId;
    QString channelId;
    QString fileName; // as declared when the form was asked for
    QString contentType;
    qint64 declaredBytes = 0;
    qint64 createdAtMs = 0;
    qint64 expiresAtMs = 0;
    std::optional<qint64> uploadedAtMs;
    std::optional<qint64> storedBytes; // the size of the file that arrived

    bool uploaded() const { return uploadedAtMs.has_value(); }
};

class UploadSessionRepository {
public:
    explicit UploadSessionRepository(Database& database);

    bool insert(const UploadSession& session);
    std::optional<UploadSession> find(const QString& objectKey) const;
    // Records the arrival of the file. False when it had already arrived (one upload per key) or
    // the database failed.
    bool markUploaded(const QString& objectKey, qint64 storedBytes, qint64 atMs);

private:
    Database& m_database;
};
