#pragma once

#include <QHttpMultiPart>
#include <QIODevice>
#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <utility>

namespace zephrin {

// The value of the "Content-Type" field, else of "content-type", else nothing.
std::optional<QString> fileContentTypeFromFields(const QList<std::pair<QString, QString>>& fields);

// A multipart/form-data body: one text part per field in order, then the part "file" with the
// given file name, content type (none: no header of its own) and content, which the form takes
// over and reads as the request goes out.
std::unique_ptr<QHttpMultiPart> buildUploadForm(const QList<std::pair<QString, QString>>& fields,
                                                const QString& fileName,
                                                const std::optional<QString>& contentType,
                                                std::unique_ptr<QIODevice> content);

} // namespace zephrin
