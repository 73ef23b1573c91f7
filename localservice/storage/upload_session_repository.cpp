/*
 * Keeps one database row per issued upload form. A row is inserted without an arrival time or
 * stored size, can be looked up by its object key, and is marked once when the file arrives. The
 * NULL arrival time is what tells a pending upload from a finished one.
 */
#include "storage/upload_session_repository.h"

#include "db/database.h"

#include <QSqlQuery>

UploadSessionRepository::UploadSessionRepository(Database& database)
    : m_database(database) {}

bool UploadSessionRepository::insert(const UploadSession& s) {
    return m_database.run(
        QStringLiteral(
            "INSERT INTO upload_sessions (object_key, uploader_id, channel_id, file_name, "
            "content_type, declared_bytes, created_at, expires_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
        {s.objectKey, s.uploaderId, s.channelId, s.fileName, s.contentType, s.declaredBytes, s.createdAtMs,
         s.expiresAtMs});
}

std::optional<UploadSession> UploadSessionRepository::find(const QString& objectKey) const {
    QSqlQuery q = m_database.exec(
        QStringLiteral("SELECT object_key, uploader_id, channel_id, file_name, content_type, declared_bytes, "
                       "created_at, expires_at, uploaded_at, stored_bytes FROM upload_sessions "
                       "WHERE object_key = ?"),
        {objectKey});
    if (!q.next())
        return std::nullopt;
    // Read by position, so the order must follow both the SELECT list and the member order of
    // UploadSession.
    UploadSession s{q.value(0).toString(),   q.value(1).toString(),  q.value(2).toString(),
                    q.value(3).toString(),   q.value(4).toString(),  q.value(5).toLongLong(),
                    q.value(6).toLongLong(), q.value(7).toLongLong()};
    // toLongLong() would turn NULL into 0, and a set value of 0 would make uploaded() answer true
    // for a pending session.
    if (!q.value(8).isNull())
        s.uploadedAtMs = q.value(8).toLongLong();
    if (!q.value(9).isNull())
        s.storedBytes = q.value(9).toLongLong();
    return s;
}

bool UploadSessionRepository::markUploaded(const QString& objectKey, qint64 storedBytes, qint64 atMs) {
    // The IS NULL condition makes test and write one statement: of two arrivals for the same key,
    // the second changes no row and keeps the first one's time and size.
    QSqlQuery q =
        m_database.exec(QStringLiteral("UPDATE upload_sessions SET uploaded_at = ?, stored_bytes = ? "
                                       "WHERE object_key = ? AND uploaded_at IS NULL"),
                        {atMs, storedBytes, objectKey});
    // An unknown key also changes no row and so answers false.
    return q.isActive() && q.numRowsAffected() == 1;
}
