#pragma once

#include "core/outcome.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <optional>

// One part of a multipart/form-data body. `content` points into the parsed body (no copy of a
// 25 MiB file), so the body must outlive the part.
struct MultipartPart {
    QByteArray name;
    std::optional<QByteArray> fileName; // present on file parts, as sent
    QByteArray contentType;             // empty when the part has no Content-Type header
    QByteArrayView content;
};

// 400 storage.form_malformed, saying why (and which field, when one is to blame).
ApiError formMalformed(const QString& why, const QString& field = {});

// Parses a multipart/form-data body (RFC 7578) in any order of parts. A body that does not follow
// the format (no or bad boundary, a part without a name, missing headers, no closing delimiter,
// too many parts) is refused with 400 storage.form_malformed.
Outcome<QList<MultipartPart>> parseMultipartFormData(QByteArrayView contentTypeHeader, QByteArrayView body);

// The parameters of a header value such as `form-data; name="file"; filename="a.png"`, quoted
// strings unquoted; pieces that are no parameter are skipped. `mediaType` receives the part
// before the first ";".
QList<QPair<QByteArray, QByteArray>> headerParameters(QByteArrayView value, QByteArray* mediaType);
