#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <memory>
#include <optional>

namespace zephrin::i18n {

// The text form of a parameter: numbers as JavaScript would print them, strings as they are.
// Returns false when the parameter is missing (absent, null or invalid).
bool parameterText(const QVariant& value, QString* out);

// A text with named placeholders such as {count}, split once at load time so that filling it
// is a single pass with one allocation for the result.
class Template {
public:
    Template() = default;
    explicit Template(const QString& text);

    // Calls `lookup(name, QString* out) -> bool` for each placeholder; a placeholder whose
    // lookup fails is left out of the result.
    template <typename Lookup> QString render(Lookup&& lookup) const;

    bool hasPlaceholders() const { return !m_pieces.isEmpty(); }
    QStringList placeholderNames() const;
    const QString& source() const { return m_text; }

private:
    struct Piece {
        qsizetype literalStart;
        qsizetype literalLength;
        QString name;
    };
    QString m_text;
    QList<Piece> m_pieces;
    qsizetype m_tailStart = 0;
};

// An entry whose text needs logic: parameters with default values and cases chosen by the
// parameters, tried in order (see README.md for the JSON form).
struct FunctionEntry {
    struct Case {
        QString ifParameter; // empty: always matches
        std::optional<QString> equals;
        Template text;
    };
    QList<std::pair<QString, QVariant>> defaults;
    QList<Case> cases;
};

struct Entry {
    Template text;
    std::shared_ptr<const FunctionEntry> function; // set for function entries
};

// One language's map from key to entry, parsed from its JSON file.
class Dictionary {
public:
    // Parses a dictionary file; on a malformed file returns an empty dictionary and sets `error`.
    static Dictionary fromJson(const QByteArray& json, QString* error = nullptr);

    const Entry* find(const QString& key) const;
    bool contains(const QString& key) const { return m_entries.contains(key); }
    QStringList keys() const { return m_entries.keys(); }
    qsizetype size() const { return m_entries.size(); }

    // Renders an entry with the parameters; see the lookup rules in README.md.
    static QString render(const Entry& entry, const QVariantMap& params);

    // Every placeholder name an entry can produce (all cases of a function entry).
    static QStringList placeholderNames(const Entry& entry);

    // Every text an entry can produce, unfilled (all cases of a function entry).
    static QStringList sourceTexts(const Entry& entry);

private:
    QHash<QString, Entry> m_entries;
};

template <typename Lookup> QString Template::render(Lookup&& lookup) const {
    if (m_pieces.isEmpty())
        return m_text; // shared, no copy
    QString result;
    result.reserve(m_text.size() + 8 * m_pieces.size());
    QString value;
    for (const Piece& piece : m_pieces) {
        result.append(QStringView(m_text).mid(piece.literalStart, piece.literalLength));
        if (lookup(piece.name, &value))
            result.append(value);
    }
    result.append(QStringView(m_text).mid(m_tailStart));
    return result;
}

} // namespace zephrin::i18n
