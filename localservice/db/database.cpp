/*
 * Wraps one SQLite connection that Qt keeps under a unique name and that is looked up again for
 * each use. open() has to succeed before callers run anything; exec(), run() and prepare() then
 * build their queries on that connection and log what fails. transaction() counts its nesting, so
 * that only the outermost call begins and commits.
 */
#include "db/database.h"

#include "core/logging.h"

#include <QSqlError>
#include <QUuid>

Database::Database()
    : m_connectionName(
          QStringLiteral("localservice-%1").arg(QUuid::createUuid().toString(QUuid::WithoutBraces))) {}

Database::~Database() {
    {
        // The handle lives in an inner block because Qt expects no copy of it to be left when
        // removeDatabase runs; false keeps the lookup from opening the connection.
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

bool Database::open(const QString& filePath, QString* error) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    db.setDatabaseName(filePath);
    // A statement that meets a lock keeps trying for up to 5000 ms before it fails.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open()) {
        *error = QStringLiteral("cannot open database %1: %2").arg(filePath, db.lastError().text());
        return false;
    }
    // journal_mode answers with the mode in effect; anything but "wal" means the file system refused it.
    QSqlQuery walQuery = exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    if (!walQuery.next() ||
        walQuery.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
        *error = QStringLiteral("cannot switch database %1 to WAL mode").arg(filePath);
        return false;
    }
    // SQLite keeps the foreign_keys setting per connection, not in the file, so the cascades of
    // the schema depend on this line at each open.
    if (!run(QStringLiteral("PRAGMA foreign_keys=ON")) || !run(QStringLiteral("PRAGMA synchronous=NORMAL"))) {
        *error = QStringLiteral("cannot configure database %1").arg(filePath);
        return false;
    }
    return true;
}

QSqlDatabase Database::connection() const {
    return QSqlDatabase::database(m_connectionName, false);
}

QSqlQuery Database::exec(const QString& sql, std::initializer_list<QVariant> bindings) const {
    QSqlQuery query(connection());
    if (!query.prepare(sql)) {
        qCWarning(lcDb).noquote() << "prepare failed:" << query.lastError().text() << "in"
                                  << sql.simplified();
        return query;
    }
    for (const QVariant& value : bindings)
        query.addBindValue(value);
    if (!query.exec())
        qCWarning(lcDb).noquote() << "statement failed:" << query.lastError().text() << "in"
                                  << sql.simplified();
    return query;
}

QSqlQuery Database::prepare(const QString& sql) const {
    QSqlQuery query(connection());
    if (!query.prepare(sql))
        qCWarning(lcDb).noquote() << "prepare failed:" << query.lastError().text() << "in"
                                  << sql.simplified();
    return query;
}

bool Database::run(const QString& sql, std::initializer_list<QVariant> bindings) const {
    // A query is active only after a successful exec, so a failed prepare gives false as well.
    return exec(sql, bindings).isActive();
}

bool Database::transaction(const std::function<bool()>& work) {
    // A nested call just passes on the result of work: its false undoes nothing unless the
    // outermost work returns false too.
    if (m_transactionDepth > 0) {
        ++m_transactionDepth;
        const bool ok = work();
        --m_transactionDepth;
        return ok;
    }
    QSqlDatabase db = connection();
    if (!db.transaction()) {
        qCWarning(lcDb) << "cannot begin transaction:" << db.lastError().text();
        return false;
    }
    ++m_transactionDepth;
    bool ok = false;
    try {
        ok = work();
    } catch (...) {
        --m_transactionDepth;
        db.rollback();
        throw;
    }
    --m_transactionDepth;
    // A failed commit falls through to the rollback, which ends the transaction.
    if (ok && db.commit())
        return true;
    if (ok)
        qCWarning(lcDb) << "commit failed:" << db.lastError().text();
    db.rollback();
    return false;
}
