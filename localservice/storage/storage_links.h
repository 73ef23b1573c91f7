#pragma once

#include <QString>
#include <QUrlQuery>
#include <optional>
#include <variant>

class StorageSigner;

// The absolute URLs of the storage endpoints. The origin is the service's listening address,
// known once it listens; messages name their files by these URLs, so they are worked out when a
// record is sent, never stored.
//
// An object's bare URL serves nothing. An access link adds `expires` (Unix seconds), `name` (the
// download name for Content-Disposition) and `signature` over key, expiry and name.
class StorageLinks {
public:
    static inline const QString kUploadPath = QStringLiteral("/storage/upload");
    static inline const QString kObjectsPath = QStringLiteral("/storage/objects");

    explicit StorageLinks(const StorageSigner& signer);

    void setOrigin(const QString& origin) { m_origin = origin; }

    QString uploadUrl() const;
    QString objectUrl(const QString& key) const;
    QString accessUrl(const QString& key, const QString& fileName, qint64 expiresAtSeconds) const;

    struct Grant {
        QString fileName;
    };
    enum class Refusal { Unsigned, BadSignature, Expired };
    // What an access link's query grants for `key` at `nowSeconds`.
    std::variant<Grant, Refusal> checkAccess(const QString& key, const QUrlQuery& query,
                                             qint64 nowSeconds) const;

private:
    static QByteArray accessMessage(const QString& key, qint64 expiresAtSeconds, const QString& fileName);

    const StorageSigner& m_signer;
    QString m_origin;
};
