#pragma once

#include "core/outcome.h"

#include <QJsonObject>
#include <QList>
#include <QString>

inline constexpr qint64 kAttachmentMaxBytes = 26'214'400; // 25 MiB
inline constexpr int kAttachmentsPerMessage = 5;

// A file named in a send request: an uploaded object and the name it is shown under.
struct AttachmentReference {
    QString objectKey;
    QString fileName;
};

// What the client asks to upload before sending.
struct AttachmentDeclaration {
    QString fileName;
    QString contentType;
    qint64 size = 0;
};

namespace errors {
ApiError attachmentFileNameInvalid();
ApiError attachmentUploadInvalid(const QString& message);
ApiError attachmentLimitExceeded();
ApiError attachmentDuplicate();
ApiError attachmentNotFound();
} // namespace errors

// Not blank, at most 255 characters, and none of "/", "\" or a control character (U+0000 to
// U+001F, U+007F to U+009F): names end up in save dialogs and download headers.
bool isValidAttachmentFileName(const QString& fileName);

// A media type fit to be echoed in a response header: "type/subtype" with optional parameters,
// printable ASCII only.
bool isValidAttachmentContentType(const QString& contentType);

// The upload-session body {fileName, contentType, size}.
Outcome<AttachmentDeclaration> attachmentDeclaration(const QJsonObject& body);

// The `attachments` of a send body (absent or null: none), checked for shape, count, repeated
// keys and names. Whether the keys may be used is the message service's question.
Outcome<QList<AttachmentReference>> attachmentReferences(const QJsonObject& body);
