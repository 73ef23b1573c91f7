/*
 * Turns a JSON object into a map of entries and renders them with named parameters. Parsing does
 * the slow work once: texts are split into literal ranges and placeholder names, and conditional
 * entries become an ordered list of cases. Rendering then picks the first case that matches and
 * fills its template through ParameterSource. Parameters, defaults and the values that cases
 * compare with all take one text form, so they are compared as strings.
 */
#include "dictionary.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <cmath>

namespace zephrin::i18n {

namespace {

// ASCII only. A brace pair around anything else, such as {user-name} or { count }, is therefore
// literal text.
bool isNameChar(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

QString numberText(double value) {
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    if (value == 0)
        return QStringLiteral("0"); // also -0, as JavaScript prints it
    // Whole numbers print without a fraction or exponent, like JavaScript's String(number).
    if (value == std::trunc(value) && std::fabs(value) < 1e21)
        return QString::number(value, 'f', 0);
    // The shortest digits that read back as the same double, so 0.1 prints as 0.1 and not with its
    // binary rounding error.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// Looks a name up in the caller's parameters, then in the entry's defaults. A null or invalid
// parameter counts as missing and falls through to the default, while an empty string is a value
// and does not. It holds a reference to the map, so it must not outlive the render call.
struct ParameterSource {
    const QVariantMap& params;
    const FunctionEntry* function = nullptr;

    bool operator()(const QString& name, QString* out) const {
        const auto it = params.constFind(name);
        if (it != params.constEnd() && parameterText(*it, out))
            return true;
        if (function) {
            for (const auto& [defaultName, value] : function->defaults) {
                if (defaultName == name)
                    return parameterText(value, out);
            }
        }
        return false;
    }
};

// Uses the same number and boolean forms as parameterText, so an equals of 1 in the JSON matches
// an int or a double parameter of 1: both become "1".
std::optional<QString> jsonScalarText(const QJsonValue& value) {
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return numberText(value.toDouble());
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return std::nullopt;
}

// Assigns to the entry only on success; on failure it sets the error, starting with the key, and
// returns false. When an object has both cases and text, cases win.
bool parseFunction(const QString& key, const QJsonObject& object, Entry* entry, QString* error) {
    auto function = std::make_shared<FunctionEntry>();
    const QJsonObject defaults = object.value(u"defaults").toObject();
    for (auto it = defaults.begin(); it != defaults.end(); ++it)
        function->defaults.append({it.key(), it.value().toVariant()});

    if (object.contains(u"cases")) {
        const QJsonArray cases = object.value(u"cases").toArray();
        for (const QJsonValue& value : cases) {
            const QJsonObject caseObject = value.toObject();
            if (!caseObject.value(u"text").isString()) {
                *error = QStringLiteral("%1: every case needs a text").arg(key);
                return false;
            }
            FunctionEntry::Case c;
            c.ifParameter = caseObject.value(u"if").toString();
            if (caseObject.contains(u"equals"))
                c.equals = jsonScalarText(caseObject.value(u"equals"));
            c.text = Template(caseObject.value(u"text").toString());
            function->cases.append(std::move(c));
        }
        // A final case without a condition guarantees that render finds a text whatever the
        // parameters are.
        if (function->cases.isEmpty() || !function->cases.constLast().ifParameter.isEmpty()) {
            *error = QStringLiteral("%1: the last case must have no condition").arg(key);
            return false;
        }
    } else if (object.value(u"text").isString()) {
        FunctionEntry::Case c;
        c.text = Template(object.value(u"text").toString());
        function->cases.append(std::move(c));
    } else {
        *error = QStringLiteral("%1: an object entry needs a text or cases").arg(key);
        return false;
    }
    entry->function = std::move(function);
    return true;
}

} // namespace

bool parameterText(const QVariant& value, QString* out) {
    if (!value.isValid() || value.isNull())
        return false;
    switch (value.typeId()) {
    case QMetaType::QString:
        *out = value.toString();
        return true;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        *out = QString::number(value.toLongLong());
        return true;
    // Kept apart from the signed types because an unsigned value above 9223372036854775807 would
    // turn negative in toLongLong.
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        *out = QString::number(value.toULongLong());
        return true;
    case QMetaType::Double:
    case QMetaType::Float:
        *out = numberText(value.toDouble());
        return true;
    case QMetaType::Bool:
        *out = value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        return true;
    default:
        *out = value.toString();
        return true;
    }
}

// Stores offsets into m_text instead of copies of the literals. "Hi {name}!" gives one piece with
// literal start 0, length 3 and name "name", and a tail that starts at 9.
Template::Template(const QString& text)
    : m_text(text) {
    qsizetype literalStart = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != u'{')
            continue;
        qsizetype end = i + 1;
        while (end < text.size() && isNameChar(text.at(end)))
            ++end;
        // An empty name, a character outside the name set or a missing closing brace ends up here.
        // Scanning goes on right after the opening brace, so "{{count}" yields a literal brace
        // followed by the placeholder.
        if (end == i + 1 || end >= text.size() || text.at(end) != u'}')
            continue; // not a placeholder: stays as literal text
        m_pieces.append({literalStart, i - literalStart, text.mid(i + 1, end - i - 1)});
        literalStart = end + 1;
        i = end;
    }
    m_tailStart = literalStart;
}

QStringList Template::placeholderNames() const {
    QStringList names;
    for (const Piece& piece : m_pieces)
        names.append(piece.name);
    return names;
}

Dictionary Dictionary::fromJson(const QByteArray& json, QString* error) {
    QString ignored;
    // An empty message after the call means success, which loadDictionary relies on, so any text
    // left by the caller is cleared first.
    QString& message = error ? *error : ignored;
    message.clear();

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        message = QStringLiteral("not a JSON object: %1").arg(parseError.errorString());
        return {};
    }

    Dictionary dictionary;
    const QJsonObject root = document.object();
    dictionary.m_entries.reserve(root.size());
    for (auto it = root.begin(); it != root.end(); ++it) {
        Entry entry;
        if (it.value().isString()) {
            entry.text = Template(it.value().toString());
        } else if (it.value().isObject()) {
            // One bad entry rejects the whole file, so a caller never gets a partly loaded
            // dictionary.
            if (!parseFunction(it.key(), it.value().toObject(), &entry, &message))
                return {};
        } else {
            message = QStringLiteral("%1: an entry is a text or an object").arg(it.key());
            return {};
        }
        dictionary.m_entries.insert(it.key(), std::move(entry));
    }
    return dictionary;
}

// The pointer refers into the hash and is valid only as long as this dictionary is alive and
// unchanged.
const Entry* Dictionary::find(const QString& key) const {
    const auto it = m_entries.constFind(key);
    return it == m_entries.constEnd() ? nullptr : &*it;
}

// With the cases {if count, equals 1, "one item"} and {"{count} items"}, a count of 1 gives "one
// item" and a count of 3 fails the comparison and gives "3 items".
QString Dictionary::render(const Entry& entry, const QVariantMap& params) {
    if (!entry.function)
        return entry.text.render(ParameterSource{params});

    const FunctionEntry& function = *entry.function;
    const ParameterSource source{params, &function};
    QString value;
    for (const FunctionEntry::Case& c : function.cases) {
        if (!c.ifParameter.isEmpty()) {
            // The test is on the text, not on truth: a missing or empty parameter fails, but 0 has
            // the text "0" and passes.
            if (!source(c.ifParameter, &value) || value.isEmpty())
                continue;
            if (c.equals && value != *c.equals)
                continue;
        }
        return c.text.render(source);
    }
    return {};
}

// For a function entry, repeats are dropped and names keep the order in which they are first seen.
// A parameter that is only tested by a condition is not listed, because only the texts are
// searched.
QStringList Dictionary::placeholderNames(const Entry& entry) {
    if (!entry.function)
        return entry.text.placeholderNames();
    QStringList names;
    for (const FunctionEntry::Case& c : entry.function->cases) {
        for (const QString& name : c.text.placeholderNames()) {
            if (!names.contains(name))
                names.append(name);
        }
    }
    return names;
}

QStringList Dictionary::sourceTexts(const Entry& entry) {
    if (!entry.function)
        return {entry.text.source()};
    QStringList texts;
    for (const FunctionEntry::Case& c : entry.function->cases)
        texts.append(c.text.source());
    return texts;
}

} // namespace zephrin::i18n
