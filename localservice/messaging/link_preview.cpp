/*
 * Carries a link preview between a send body, the LinkPreview struct and the JSON text kept in the
 * message row. linkPreviewOf is the strict way in and names the field it refuses, while fromStored
 * is lenient and drops what it cannot read. A null string stands for an absent field in the struct
 * and becomes JSON null in both outputs.
 */
#include "messaging/link_preview.h"

#include <QJsonDocument>
#include <QUrl>

namespace {
constexpr int kUrlMaxLength = 2048;
constexpr int kTextMaxLength = 1000;

// `field`: the preview's field at fault, empty for the preview as a whole.
ApiError previewInvalid(const QString& field, const QString& message) {
    // A fault in `title` is reported as "linkPreview.title", one in the whole as "linkPreview".
    const QString path =
        field.isEmpty() ? QStringLiteral("linkPreview") : QStringLiteral("linkPreview.") + field;
    return ApiError{400, "messages.request_invalid", message, {{"field", path}}};
}

bool isWebUrl(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == u"http" || scheme == u"https");
}

QJsonValue nullable(const QString& text) {
    // Tests for null, not empty: a title sent as "" stays "" and only an absent one becomes JSON
    // null.
    return text.isNull() ? QJsonValue() : QJsonValue(text);
}
} // namespace

QJsonObject LinkPreview::toJson() const {
    return QJsonObject{{"url", url},
                       {"title", nullable(title)},
                       {"description", nullable(description)},
                       {"siteName", nullable(siteName)},
                       {"imageUrl", nullable(imageUrl)}};
}

QString LinkPreview::toStored() const {
    return QString::fromUtf8(QJsonDocument(toJson()).toJson(QJsonDocument::Compact));
}

std::optional<LinkPreview> LinkPreview::fromStored(const QString& text) {
    if (text.isEmpty())
        return std::nullopt;
    // Text that is not JSON gives an empty object here, so the url check below turns it away as
    // well.
    const QJsonObject json = QJsonDocument::fromJson(text.toUtf8()).object();
    if (!json.value("url").isString())
        return std::nullopt;
    const auto field = [&](const char* name) {
        const QJsonValue value = json.value(QLatin1String(name));
        return value.isString() ? value.toString() : QString();
    };
    return LinkPreview{field("url"), field("title"), field("description"), field("siteName"),
                       field("imageUrl")};
}

Outcome<std::optional<LinkPreview>> linkPreviewOf(const QJsonObject& body) {
    const QJsonValue value = body.value("linkPreview");
    // No preview is a success holding an empty optional, which callers must tell apart from an
    // error.
    if (value.isUndefined() || value.isNull())
        return std::optional<LinkPreview>{};
    if (!value.isObject())
        return previewInvalid({}, QStringLiteral("linkPreview must be an object."));
    const QJsonObject json = value.toObject();
    LinkPreview preview;
    preview.url = json.value("url").toString();
    // Sizes count UTF-16 units: 2048 pass, 2049 do not.
    if (!json.value("url").isString() || preview.url.size() > kUrlMaxLength || !isWebUrl(preview.url))
        return previewInvalid("url", QStringLiteral("linkPreview.url must be an http or https URL."));

    // Each row points into `preview`, so the loop writes the fields in place. A skipped field
    // keeps its null string.
    const struct {
        const char* name;
        QString* target;
        int maxLength;
    } texts[] = {{"title", &preview.title, kTextMaxLength},
                 {"description", &preview.description, kTextMaxLength},
                 {"siteName", &preview.siteName, kTextMaxLength},
                 {"imageUrl", &preview.imageUrl, kUrlMaxLength}};
    for (const auto& text : texts) {
        const QJsonValue field = json.value(QLatin1String(text.name));
        if (field.isUndefined() || field.isNull())
            continue;
        const QString name = QLatin1String(text.name);
        if (!field.isString() || field.toString().size() > text.maxLength)
            return previewInvalid(name,
                                  QStringLiteral("linkPreview.%1 must be text of at most %2 characters.")
                                      .arg(name)
                                      .arg(text.maxLength));
        *text.target = field.toString();
    }
    // An empty image address is no image.
    if (preview.imageUrl.isEmpty())
        preview.imageUrl = QString();
    else if (!isWebUrl(preview.imageUrl))
        return previewInvalid("imageUrl",
                              QStringLiteral("linkPreview.imageUrl must be an http or https URL."));
    return std::optional<LinkPreview>{preview};
}
