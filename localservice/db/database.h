#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <functional>
#include <initializer_list>

// One SQLite connection (WAL, foreign keys on) owned by this object; everything that touches
// the database receives it by reference. Single-threaded, like the HTTP server.
class Database {
public:
    Database();
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    bool open(const QString& filePath, QString* error);
    QSqlDatabase connection() const;

    // Prepares and runs one statement with positional bindings. Failures are logged and
    // reported through isActive()/lastError() of the returned query.
    QSqlQuery exec(const QString& sql, std::initializer_list<QVariant> bindings = {}) const;
    bool run(const QString& sql, std::initializer_list<QVariant> bindings = {}) const;
    // A statement prepared once for many runs (bulk inserts): bind and exec it repeatedly.
    // When preparing fails (logged), every exec fails too.
    QSqlQuery prepare(const QString& sql) const;

    // Runs work inside a transaction, committing when it returns true. Nested calls join the
    // outer transaction, so services can compose without knowing who started it.
    bool transaction(const std::function<bool()>& work);

private:
    QString m_connectionName;
    int m_transactionDepth = 0;
};
