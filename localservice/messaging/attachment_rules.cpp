/*
 * Checks what clients say about attachments before anything is stored or sent.
 * attachmentDeclaration reads the single file of an upload request, and attachmentReferences reads
 * the list in a send request. Both share the file name rule, so a name refused at upload is
 * refused at sending too. The first broken rule decides the error, and nothing here keeps state
 * between calls.
 */
#include "messaging/attachment_rules.h"

#include <QJsonArray>
#include <QSet>
#include <algorithm>

namespace errors {
ApiError attachmentFileNameInvalid() {
    return ApiError{400, "messages.attachment_file_name_invalid", "The file name is invalid.", {}};
}

ApiError attachmentUploadInvalid(const QString& message) {
    return ApiError{400, "messages.attachment_upload_invalid", message, {}};
}

// The limit travels in the error details, so a client can show it without parsing the message.
ApiError attachmentLimitExceeded() {
    return ApiError{400,
                    "messages.attachment_limit_exceeded",
                    "The attachment limit has been exceeded.",
                    {{"maxAttachments", kAttachmentsPerMessage}}};
}

ApiError attachmentDuplicate() {
    return ApiError{
        400, "messages.attachment_duplicate", "The same file cannot be attached more than once.", {}};
}

ApiError attachmentNotFound() {
    return notFound("messages.attachment_not_found", "The attachment could not be found.");
}
} // namespace errors

namespace {
constexpr qsizetype kFileNameMaxLength = 255;
constexpr qsizetype kContentTypeMaxLength = 255;

bool isControl(QChar c) {
    return c.unicode() <= 0x1f || (c.unicode() >= 0x7f && c.unicode() <= 0x9f);
}
} // namespace

// Length counts UTF-16 units, so a character outside the basic plane, such as an emoji, takes two.
// Trimming serves only the blank test; surrounding spaces stay in the name.
bool isValidAttachmentFileName(const QString& fileName) {
    return !fileName.trimmed().isEmpty() && fileName.size() <= kFileNameMaxLength &&
           std::none_of(fileName.begin(), fileName.end(),
                        [](QChar c) { return c == u'/' || c == u'\\' || isControl(c); });
}

bool isValidAttachmentContentType(const QString& contentType) {
    if (contentType.isEmpty() || contentType.size() > kContentTypeMaxLength ||
        std::any_of(contentType.begin(), contentType.end(), [](QChar c) { return c < u' ' || c > u'~'; }))
        return false;
    // Parameters after the first ";" are dropped, so only the type is tested for shape.
    // "text/plain; charset=utf-8" leaves "text/plain", with the slash at 4 of 10 characters.
    // "image/" fails because nothing follows the slash, "/png" because nothing precedes it.
    const QString essence = contentType.section(u';', 0, 0);
    const qsizetype slash = essence.indexOf(u'/');
    return slash > 0 && slash < essence.size() - 1 && !essence.contains(u' ');
}

Outcome<AttachmentDeclaration> attachmentDeclaration(const QJsonObject& body) {
    const QJsonValue fileName = body.value("fileName");
    if (!fileName.isString() || !isValidAttachmentFileName(fileName.toString()))
        return errors::attachmentFileNameInvalid();
    const QJsonValue contentType = body.value("contentType");
    if (!contentType.isString() || !isValidAttachmentContentType(contentType.toString()))
        return errors::attachmentUploadInvalid("contentType must be a media type such as image/png.");
    const QJsonValue size = body.value("size");
    // Anything but a number becomes -1, which is below the minimum.
    const double bytes = size.toDouble(-1);
    // The round trip through qint64 exposes fractions: 1.5 becomes 1 and no longer matches.
    // 26214400 is still accepted, 26214401 is not.
    if (!size.isDouble() || bytes != double(qint64(bytes)) || bytes < 1 || bytes > kAttachmentMaxBytes)
        return errors::attachmentUploadInvalid(
            QStringLiteral("size must be a whole number of bytes from 1 to %1.").arg(kAttachmentMaxBytes));
    return AttachmentDeclaration{fileName.toString(), contentType.toString(), qint64(bytes)};
}

Outcome<QList<AttachmentReference>> attachmentReferences(const QJsonObject& body) {
    const QJsonValue value = body.value("attachments");
    if (value.isUndefined() || value.isNull())
        return QList<AttachmentReference>{};
    if (!value.isArray())
        return ApiError{400,
                        "messages.request_invalid",
                        "attachments must be a list of {objectKey, fileName}.",
                        {{"field", "attachments"}}};
    const QJsonArray list = value.toArray();
    // Counted before the entries are read, so six entries give the limit error even if one is also
    // malformed.
    if (list.size() > kAttachmentsPerMessage)
        return errors::attachmentLimitExceeded();
    QList<AttachmentReference> references;
    QSet<QString> keys;
    for (const QJsonValue& item : list) {
        // toObject turns an entry that is not an object into an empty one, so a bare string in the
        // list fails as a missing objectKey.
        const QJsonValue key = item.toObject().value("objectKey");
        const QJsonValue fileName = item.toObject().value("fileName");
        if (!key.isString() || key.toString().isEmpty())
            return errors::attachmentUploadInvalid("Every attachment needs the objectKey of its upload.");
        if (!fileName.isString() || !isValidAttachmentFileName(fileName.toString()))
            return errors::attachmentFileNameInvalid();
        // Only the key identifies a file: two uploads may share a name, but one upload cannot
        // appear twice.
        if (keys.contains(key.toString()))
            return errors::attachmentDuplicate();
        keys.insert(key.toString());
        references.append({key.toString(), fileName.toString()});
    }
    return references;
}
