#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <QCoroTask>

namespace zephrin {

// Where the session tokens persist. Reads happen once at start-up (the token store then serves
// them from memory); writes and removals are fire-and-forget and applied in order.
class SecretBackend {
public:
    virtual ~SecretBackend() = default;

    virtual QCoro::Task<QHash<QString, QString>> load(QStringList keys) = 0;
    virtual void write(const QString& key, const QString& value) = 0;
    virtual void remove(const QString& key) = 0;
    virtual QString describe() const = 0;
};

// Keeps nothing: the tokens live as long as the process. The safe default where no keychain
// service exists.
class MemorySecretBackend final : public SecretBackend {
public:
    QCoro::Task<QHash<QString, QString>> load(QStringList) override { co_return {}; }
    void write(const QString&, const QString&) override {}
    void remove(const QString&) override {}
    QString describe() const override { return QStringLiteral("memory"); }
};

// A JSON file readable by the owner only. A development convenience that must be switched on
// explicitly; never the default.
class OwnerOnlyFileSecretBackend final : public SecretBackend {
public:
    explicit OwnerOnlyFileSecretBackend(QString filePath) : m_filePath(std::move(filePath)) {}

    QCoro::Task<QHash<QString, QString>> load(QStringList keys) override;
    void write(const QString& key, const QString& value) override;
    void remove(const QString& key) override;
    QString describe() const override { return QStringLiteral("owner-only file"); }

private:
    void persist();

    QString m_filePath;
    QHash<QString, QString> m_values;
};

// The platform keychain through QtKeychain. When the keychain cannot be reached at start-up the
// backend falls back to memory for the rest of the run rather than storing secrets elsewhere.
class KeychainSecretBackend final : public SecretBackend {
public:
    explicit KeychainSecretBackend(QString service) : m_service(std::move(service)) {}

    QCoro::Task<QHash<QString, QString>> load(QStringList keys) override;
    void write(const QString& key, const QString& value) override;
    void remove(const QString& key) override;
    QString describe() const override;

private:
    QString m_service;
    bool m_available = true;
};

} // namespace zephrin
