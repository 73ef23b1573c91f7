/*
 * Splits a multipart/form-data body into parts whose content stays a view of that body.
 * parseMultipartFormData takes the boundary from the request's Content-Type, then walks from
 * delimiter to delimiter with one byte position that only moves forward. Each header block goes
 * through partHeaders, and its Content-Disposition through headerParameters, the same parser that
 * found the boundary. The first departure from the format ends the parse with an error, so a
 * caller never gets a partial list.
 */
#include "storage/multipart_form.h"

#include <QByteArrayMatcher>

namespace {
constexpr qsizetype kMaxParts = 32;
constexpr qsizetype kMaxPartHeaderBytes = 16 * 1024;
constexpr qsizetype kMaxBoundaryLength = 70;
constexpr QByteArrayView kCrlf = "\r\n";

bool isSpace(char c) {
    return c == ' ' || c == '\t';
}

QByteArrayView trimmed(QByteArrayView text) {
    while (!text.isEmpty() && isSpace(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isSpace(text.back()))
        text.chop(1);
    return text;
}

// The first match wins when a parameter is repeated. An absent parameter gives nullopt, which
// differs from one that is present but empty.
std::optional<QByteArray> parameter(const QList<QPair<QByteArray, QByteArray>>& parameters,
                                    QByteArrayView name) {
    for (const auto& [key, value] : parameters) {
        if (name.compare(key, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

// Where a quoted parameter value ends: the first quote followed by nothing but spaces before ";"
// or the end, preferring one not escaped by a backslash. Clients differ in how they write a quote
// inside a file name (curl \", browsers %22, some not at all); this reads each of them.
std::optional<qsizetype> closingQuote(QByteArrayView value, qsizetype from) {
    std::optional<qsizetype> escaped;
    for (qsizetype j = from; j < value.size(); ++j) {
        if (value[j] != '"')
            continue;
        qsizetype k = j + 1;
        while (k < value.size() && isSpace(value[k]))
            ++k;
        // Text after the quote means it belongs to the value: in "a"b.png" the quote after the
        // first a is passed over and the last one closes.
        if (k < value.size() && value[k] != ';')
            continue;
        // An odd run of backslashes escapes the quote, an even run is made of escaped backslashes.
        // An escaped quote is only remembered, for values such as "C:\" where no better one
        // follows.
        qsizetype backslashes = 0;
        for (qsizetype b = j - 1; b >= from && value[b] == '\\'; --b)
            ++backslashes;
        if (backslashes % 2 == 0)
            return j;
        if (!escaped)
            escaped = j;
    }
    return escaped;
}

struct PartHeaders {
    QByteArray disposition;
    QByteArray contentType;
};

// Takes the header lines without the blank line that ends them. Other headers are ignored, and a
// repeated one overwrites the earlier value.
std::optional<PartHeaders> partHeaders(QByteArrayView block) {
    PartHeaders headers;
    while (!block.isEmpty()) {
        const qsizetype end = block.indexOf(kCrlf);
        const QByteArrayView line = end < 0 ? block : block.first(end);
        block = end < 0 ? QByteArrayView() : block.sliced(end + 2);
        const qsizetype colon = line.indexOf(':');
        // Refuses a line with no colon or with nothing before it; a folded continuation line
        // without a colon fails here too.
        if (colon <= 0)
            return std::nullopt;
        const QByteArrayView name = trimmed(line.first(colon));
        const QByteArrayView value = trimmed(line.sliced(colon + 1));
        if (name.compare("Content-Disposition", Qt::CaseInsensitive) == 0)
            headers.disposition = value.toByteArray();
        else if (name.compare("Content-Type", Qt::CaseInsensitive) == 0)
            headers.contentType = value.toByteArray();
    }
    return headers;
}
} // namespace

ApiError formMalformed(const QString& why, const QString& field) {
    QJsonObject metadata;
    if (!field.isEmpty())
        metadata.insert("field", field);
    return ApiError{400, "storage.form_malformed",
                    QStringLiteral("The upload form is malformed: %1.").arg(why), metadata};
}

// At the top of each round i stands at the start of a piece, and each branch moves it past that
// piece's ";". Repeated names are all kept, in order. mediaType is written unconditionally, so it
// must not be null.
QList<QPair<QByteArray, QByteArray>> headerParameters(QByteArrayView value, QByteArray* mediaType) {
    const qsizetype semicolon = value.indexOf(';');
    *mediaType = trimmed(semicolon < 0 ? value : value.first(semicolon)).toByteArray();
    QList<QPair<QByteArray, QByteArray>> parameters;
    qsizetype i = semicolon < 0 ? value.size() : semicolon + 1;
    while (i < value.size()) {
        const qsizetype equals = value.indexOf('=', i);
        const qsizetype next = value.indexOf(';', i);
        // In "form-data; x; name=a" the ";" after x comes before the next "=", so x is dropped and
        // the scan resumes at name.
        if (equals < 0 || (next >= 0 && next < equals)) { // not a parameter: skipped
            i = next < 0 ? value.size() : next + 1;
            continue;
        }
        const QByteArray name = trimmed(value.sliced(i, equals - i)).toByteArray();
        i = equals + 1;
        while (i < value.size() && isSpace(value[i]))
            ++i;
        QByteArray parsed;
        if (i < value.size() && value[i] == '"') {
            // Without a closing quote the end of the value is unknown, so parsing stops and keeps
            // the parameters found so far.
            const std::optional<qsizetype> close = closingQuote(value, i + 1);
            if (!close)
                break;
            for (qsizetype j = i + 1; j < *close; ++j) {
                if (value[j] == '\\' && j + 1 < *close && (value[j + 1] == '"' || value[j + 1] == '\\'))
                    ++j;
                parsed.append(value[j]);
            }
            // Searching from the closing quote keeps a ";" inside the quotes from splitting the
            // value.
            const qsizetype end = value.indexOf(';', *close);
            i = end < 0 ? value.size() : end + 1;
        } else {
            const qsizetype end = value.indexOf(';', i);
            parsed = trimmed(value.sliced(i, (end < 0 ? value.size() : end) - i)).toByteArray();
            i = end < 0 ? value.size() : end + 1;
        }
        if (!name.isEmpty())
            parameters.append({name, parsed});
    }
    return parameters;
}

Outcome<QList<MultipartPart>> parseMultipartFormData(QByteArrayView contentTypeHeader, QByteArrayView body) {
    QByteArray mediaType;
    const auto typeParameters = headerParameters(contentTypeHeader, &mediaType);
    if (mediaType.compare("multipart/form-data", Qt::CaseInsensitive) != 0)
        return formMalformed("the request is not multipart/form-data");
    const std::optional<QByteArray> boundary = parameter(typeParameters, "boundary");
    if (!boundary || boundary->isEmpty() || boundary->size() > kMaxBoundaryLength ||
        boundary->contains('\r') || boundary->contains('\n'))
        return formMalformed("no usable boundary");

    // Every delimiter but the first starts on a new line; the first may open the body.
    const QByteArray delimiter = "\r\n--" + *boundary;
    // Prepared once and reused for each search through the body.
    const QByteArrayMatcher matcher(delimiter);
    qsizetype position;
    // An opening delimiter at the very start lacks the line break. For boundary "abc" the
    // delimiter has 7 bytes, but only 5 are present, so the position is 5. Otherwise text before
    // the first delimiter is skipped.
    if (body.startsWith(QByteArrayView(delimiter).sliced(2)))
        position = delimiter.size() - 2;
    else if (const qsizetype first = matcher.indexIn(body); first >= 0)
        position = first + delimiter.size();
    else
        return formMalformed("no boundary in the body");

    QList<MultipartPart> parts;
    for (;;) {
        // "--" right after a delimiter closes the form. Whatever follows is ignored, and a form
        // without parts gives an empty list.
        if (body.sliced(position).startsWith("--"))
            return parts;
        while (position < body.size() && isSpace(body[position]))
            ++position;
        if (!body.sliced(position).startsWith(kCrlf))
            return formMalformed("a boundary line is followed by other text");
        position += 2;
        if (parts.size() == kMaxParts)
            return formMalformed("too many parts");

        // Without headers a part has no name either.
        if (body.sliced(position).startsWith(kCrlf))
            return formMalformed("a part has no headers");
        // The offset is relative to position, so the content begins 4 bytes past it, after the
        // blank line.
        const qsizetype headersEnd = body.sliced(position).indexOf("\r\n\r\n");
        if (headersEnd < 0 || headersEnd > kMaxPartHeaderBytes)
            return formMalformed("a part's headers do not end");
        const std::optional<PartHeaders> headers = partHeaders(body.sliced(position, headersEnd));
        if (!headers)
            return formMalformed("a part header is not a header");
        const qsizetype contentStart = position + headersEnd + 4;
        // The line break before a boundary is part of the delimiter, so it is not counted as file
        // content.
        const qsizetype contentEnd = matcher.indexIn(body, contentStart);
        if (contentEnd < 0)
            return formMalformed("the body ends before its closing boundary");

        // A part without Content-Disposition leaves this empty and fails the form-data check
        // below.
        QByteArray disposition;
        const auto dispositionParameters = headerParameters(headers->disposition, &disposition);
        const std::optional<QByteArray> name = parameter(dispositionParameters, "name");
        if (disposition.compare("form-data", Qt::CaseInsensitive) != 0 || !name || name->isEmpty())
            return formMalformed("a part is not a named form-data field");
        parts.append({*name, parameter(dispositionParameters, "filename"), headers->contentType,
                      body.sliced(contentStart, contentEnd - contentStart)});
        position = contentEnd + delimiter.size();
    }
}
