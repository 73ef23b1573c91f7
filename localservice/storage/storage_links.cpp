/*
 * Builds the storage URLs and checks the signed ones. accessUrl and checkAccess both build the
 * signed text with accessMessage, so a change to its layout invalidates links already handed out.
 */
#include "storage/storage_links.h"

#include "storage/storage_signer.h"

#include <QUrl>

StorageLinks::StorageLinks(const StorageSigner& signer)
    : m_signer(signer) {}

QString StorageLinks::uploadUrl() const {
    return m_origin + kUploadPath;
}

QString StorageLinks::objectUrl(const QString& key) const {
    return m_origin + kObjectsPath + u'/' + key;
}

// Newlines separate the parts: a key has none, so no two different grants sign the same text,
// and no upload policy (base64) looks like one.
QByteArray StorageLinks::accessMessage(const QString& key, qint64 expiresAtSeconds, const QString& fileName) {
    return "object-access\n" + key.toUtf8() + '\n' + QByteArray::number(expiresAtSeconds) + '\n' +
           fileName.toUtf8();
}

QString StorageLinks::accessUrl(const QString& key, const QString& fileName, qint64 expiresAtSeconds) const {
    const QByteArray signature = m_signer.sign(accessMessage(key, expiresAtSeconds, fileName));
    // Name and signature go in with one arg call: a percent-encoded name such as "a%20b" would
    // otherwise be taken for a place marker by the next call.
    return objectUrl(key) +
           QStringLiteral("?expires=%1&name=%2&signature=%3")
               .arg(expiresAtSeconds)
               .arg(QString::fromLatin1(QUrl::toPercentEncoding(fileName)), QString::fromLatin1(signature));
}

std::variant<StorageLinks::Grant, StorageLinks::Refusal>
StorageLinks::checkAccess(const QString& key, const QUrlQuery& query, qint64 nowSeconds) const {
    // The name must be present but may be empty.
    if (!query.hasQueryItem("expires") || !query.hasQueryItem("signature") || !query.hasQueryItem("name"))
        return Refusal::Unsigned;
    bool isNumber = false;
    const qint64 expires = query.queryItemValue("expires").toLongLong(&isNumber);
    // Fully decoded because the signature covers the original name, not its percent-encoded form.
    const QString fileName = query.queryItemValue("name", QUrl::FullyDecoded);
    if (!isNumber ||
        !m_signer.verify(accessMessage(key, expires, fileName), query.queryItemValue("signature").toLatin1()))
        return Refusal::BadSignature;
    // Tested after the signature, so Expired is reported only for links that were really signed. A
    // link still works in the second it expires.
    if (expires < nowSeconds)
        return Refusal::Expired;
    return Grant{fileName};
}
