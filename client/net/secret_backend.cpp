/*
 * Persists the session tokens in a JSON file or in the platform keychain. The file backend mirrors
 * its entries in m_values and rewrites the whole file on a change, so load has to run before the
 * first write or entries not yet in memory would be lost. The keychain backend runs one job per
 * key, and a failed load switches m_available off, after which writes and removals do nothing.
 */
#include "net/secret_backend.h"

#include "core/logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTimer>

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

#include <chrono>

namespace zephrin {

QCoro::Task<QHash<QString, QString>> OwnerOnlyFileSecretBackend::load(QStringList keys)
{
    m_values.clear();
    QFile file(m_filePath);
    if (file.open(QIODevice::ReadOnly)) {
        // A file that does not parse gives an empty object, the same result as no file. Only the
        // requested keys enter m_values, so the next persist drops other entries.
        const auto object = QJsonDocument::fromJson(file.readAll()).object();
        for (const auto& key : std::as_const(keys)) {
            const auto value = object.value(key);
            if (value.isString())
                m_values.insert(key, value.toString());
        }
    }
    co_return QHash<QString, QString>(m_values); // a copy: co_return would move the member out
}

void OwnerOnlyFileSecretBackend::write(const QString& key, const QString& value)
{
    m_values.insert(key, value);
    persist();
}

void OwnerOnlyFileSecretBackend::remove(const QString& key)
{
    // Removing an unknown key leaves the file untouched.
    if (m_values.remove(key) > 0)
        persist();
}

void OwnerOnlyFileSecretBackend::persist()
{
    QJsonObject object;
    for (auto it = m_values.constBegin(); it != m_values.constEnd(); ++it)
        object.insert(it.key(), *it);
    // QSaveFile does not create missing directories. It writes to a temporary file and replaces
    // the real one in commit, so a failure midway leaves the previous tokens intact.
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcStorage) << "token file cannot be opened:" << file.errorString();
        return;
    }
    // Restrict before any secret is written into the file.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(object).toJson(QJsonDocument::Compact));
    // commit also fails when an earlier write failed, which is why the result of write is not
    // tested on its own.
    if (!file.commit())
        qCWarning(lcStorage) << "token file write failed:" << file.errorString();
}

namespace {
// The limit applies to each key: with two keys, a slow first answer and a silent second one can
// hold load for nearly 10 seconds.
constexpr auto keychainLoadLimit = std::chrono::seconds(5);
}

QCoro::Task<QHash<QString, QString>> KeychainSecretBackend::load(QStringList keys)
{
    QHash<QString, QString> values;
    for (const auto& key : std::as_const(keys)) {
        auto* job = new QKeychain::ReadPasswordJob(m_service);
        job->setAutoDelete(true);
        job->setKey(key);
        job->start();
        // A keychain daemon that never answers must not hold up the start.
        const auto finished = co_await qCoro(job, &QKeychain::Job::finished, keychainLoadLimit);
        // Values already read are discarded as well, so the caller never gets half a session from
        // a keychain that stopped answering.
        if (!finished) {
            qCWarning(lcStorage) << "keychain did not answer; tokens stay in memory for this run";
            m_available = false;
            co_return {};
        }
        // A missing entry is normal before the first sign-in and leaves the keychain in use. The
        // job deletes itself after finishing, so it must not be touched after the next suspension.
        if (job->error() == QKeychain::EntryNotFound)
            continue;
        if (job->error() != QKeychain::NoError) {
            qCWarning(lcStorage) << "keychain unavailable; tokens stay in memory for this run:"
                                 << job->errorString();
            m_available = false;
            co_return {};
        }
        values.insert(key, job->textData());
    }
    co_return values;
}

void KeychainSecretBackend::write(const QString& key, const QString& value)
{
    // After a failed load the new token stays only in the caller's memory.
    if (!m_available)
        return;
    auto* job = new QKeychain::WritePasswordJob(m_service);
    job->setAutoDelete(true);
    job->setKey(key);
    job->setTextData(value);
    QObject::connect(job, &QKeychain::Job::finished, [](QKeychain::Job* done) {
        if (done->error() != QKeychain::NoError)
            qCWarning(lcStorage) << "keychain write failed:" << done->errorString();
    });
    job->start();
}

void KeychainSecretBackend::remove(const QString& key)
{
    if (!m_available)
        return;
    auto* job = new QKeychain::DeletePasswordJob(m_service);
    job->setAutoDelete(true);
    job->setKey(key);
    job->start();
}

QString KeychainSecretBackend::describe() const
{
    return m_available ? QStringLiteral("keychain") : QStringLiteral("memory (keychain unavailable)");
}

} // namespace zephrin
