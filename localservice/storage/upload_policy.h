#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// What one upload form allows: one key, one content type, a size range and an expiry. It travels
// in the form as base64 JSON in the shape of S3 POST policies:
// {"expiration": ISO time, "conditions": [{"key": K}, {"Content-Type": T},
//  ["content-length-range", MIN, MAX]]}.
struct UploadPolicy {
    QString key;
    QString contentType;
    qint64 minBytes = 1;
    qint64 maxBytes = 0;
    qint64 expiresAtMs = 0;

    QByteArray encode() const;
    // nullopt for anything that is not exactly such a policy.
    static std::optional<UploadPolicy> decode(QByteArrayView encoded);
};
