/*
 * Checks a media type by walking once over the text with a small cursor-based reader. Each reading
 * step reports whether its piece was there, and the validator chains these steps in grammar order,
 * so the first missing piece rejects the whole text. Acceptance needs the cursor at the very end.
 */
#include "transfers/media_type.h"

namespace zephrin {

namespace {

bool isTokenChar(QChar c) {
    const char16_t u = c.unicode();
    if ((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z'))
        return true;
    return QStringView(u"!#$%&'*+-.^_`|~").contains(c);
}

// Reads the characters of a media-type grammar from left to right.
class MediaTypeReader {
public:
    // Holds a view, not a copy: the text has to outlive the reader.
    explicit MediaTypeReader(QStringView text)
        : m_text(text) {}

    bool atEnd() const { return m_at == m_text.size(); }

    // Needs at least one character. On failure the cursor has not moved, so another alternative
    // can be tried at the same place.
    bool token() {
        const qsizetype start = m_at;
        while (!atEnd() && isTokenChar(m_text[m_at]))
            ++m_at;
        return m_at > start;
    }

    bool literal(QChar c) {
        if (atEnd() || m_text[m_at] != c)
            return false;
        ++m_at;
        return true;
    }

    void optionalWhiteSpace() {
        while (!atEnd() && (m_text[m_at] == u' ' || m_text[m_at] == u'\t'))
            ++m_at;
    }

    // Visible ASCII and tabs inside the quotes; a backslash escapes the next such character.
    bool quotedString() {
        if (!literal(u'"'))
            return false;
        while (!atEnd()) {
            const QChar c = m_text[m_at++];
            if (c == u'"')
                return true;
            if (c == u'\\') {
                if (atEnd() || !isQuotable(m_text[m_at]))
                    return false;
                ++m_at;
            } else if (!isQuotable(c)) {
                return false;
            }
        }
        // The text ran out before the closing quote.
        return false;
    }

private:
    static bool isQuotable(QChar c) {
        const char16_t u = c.unicode();
        return u == u'\t' || (u >= 0x20 && u <= 0x7E);
    }

    QStringView m_text;
    qsizetype m_at = 0;
};

} // namespace

bool isValidMediaType(const QString& text) {
    MediaTypeReader reader(text);
    if (!reader.token() || !reader.literal(u'/') || !reader.token())
        return false;
    // One round per parameter. For "text/plain; a=b" the first round reads "; a=b" and the second
    // finds the end. "text/plain;" fails, because a semicolon demands a name after it.
    for (;;) {
        reader.optionalWhiteSpace();
        if (reader.atEnd())
            return true;
        if (!reader.literal(u';'))
            return false;
        reader.optionalWhiteSpace();
        if (!reader.token() || !reader.literal(u'='))
            return false;
        if (!reader.token() && !reader.quotedString())
            return false;
    }
}

} // namespace zephrin
