/*
 * Builds the body of a form upload: the text fields come first and the file part last, with names
 * quoted so that they cannot break out of their header. The content type is looked up among the
 * same fields, which are still sent as ordinary parts.
 */
#include "transfers/multipart_form.h"

namespace zephrin {

using namespace Qt::StringLiterals;

namespace {

// As browsers write names in form-data headers: UTF-8, with the three characters that would end
// the quoted value or the header percent-encoded.
QByteArray quotedParameter(const QString& value) {
    QByteArray escaped = value.toUtf8();
    // A name such as a"b goes out as a%22b. A percent sign already in the name stays as it is.
    escaped.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
    return '"' + escaped + '"';
}

} // namespace

std::optional<QString> fileContentTypeFromFields(const QList<std::pair<QString, QString>>& fields) {
    // The outer loop runs over the spellings, so "Content-Type" wins even when "content-type"
    // stands earlier in the list. Other spellings are not matched.
    for (const QString& name : {u"Content-Type"_s, u"content-type"_s}) {
        for (const auto& [key, value] : fields) {
            if (key == name)
                return value;
        }
    }
    return std::nullopt;
}

std::unique_ptr<QHttpMultiPart> buildUploadForm(const QList<std::pair<QString, QString>>& fields,
                                                const QString& fileName,
                                                const std::optional<QString>& contentType,
                                                std::unique_ptr<QIODevice> content) {
    auto form = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    for (const auto& [name, value] : fields) {
        QHttpPart part;
        part.setRawHeader("Content-Disposition", "form-data; name=" + quotedParameter(name));
        part.setBody(value.toUtf8());
        form->append(part);
    }
    QHttpPart file;
    file.setRawHeader("Content-Disposition",
                      "form-data; name=\"file\"; filename=" + quotedParameter(fileName));
    if (contentType)
        file.setRawHeader("Content-Type", contentType->toLatin1());
    // QHttpPart does not own its body device. With the form as parent, the device lives as long as
    // the form and is deleted with it.
    content->setParent(form.get());
    file.setBodyDevice(content.release());
    form->append(file);
    return form;
}

} // namespace zephrin
