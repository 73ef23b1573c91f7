/*
 * Rebuilds a text document from a list of segment maps whenever the document, the segments, a
 * colour or the link switch changes. Each setter and bound property reports through the same
 * signal, which drives the rendering, so a change of several properties renders once for each of
 * them.
 */
#include "message_text_formatter.h"

#include <QQuickTextDocument>
#include <QTextCursor>
#include <QTextDocument>

namespace zephrin {

using namespace Qt::StringLiterals;

MessageTextFormatter::MessageTextFormatter(QObject* parent)
    : QObject(parent) {
    connect(this, &MessageTextFormatter::changed, this, &MessageTextFormatter::render);
}

void MessageTextFormatter::setDocument(QQuickTextDocument* document) {
    if (document == m_document)
        return;
    m_document = document;
    emit changed();
}

void MessageTextFormatter::setSegments(const QVariantList& segments) {
    if (segments == m_segments)
        return;
    m_segments = segments;
    emit changed();
}

void MessageTextFormatter::render() {
    if (!m_document)
        return;
    QTextDocument* document = m_document->textDocument();
    // The whole content is replaced on each run, so formats from earlier colours or segments
    // cannot linger.
    document->clear();
    QTextCursor cursor(document);
    QTextCharFormat plain;
    plain.setForeground(m_textColor);
    for (const QVariant& item : std::as_const(m_segments)) {
        const QVariantMap segment = item.toMap();
        const QString kind = segment.value(u"kind"_s).toString();
        const QString text = segment.value(u"text"_s).toString();
        // A segment of an unlisted kind keeps this format and still shows its text.
        QTextCharFormat format = plain;
        if (kind == u"link") {
            format.setForeground(m_linkColor);
            format.setFontUnderline(true);
            if (m_linksActive) {
                format.setAnchor(true);
                format.setAnchorHref(segment.value(u"target"_s).toString());
            }
        } else if (kind == u"user" || kind == u"role" || kind == u"broadcast") {
            // An absent or unparsable colour gives an invalid QColor, which selects the general
            // mention colours below.
            const QColor roleColor(segment.value(u"color"_s).toString());
            format.setForeground(roleColor.isValid() ? roleColor : m_mentionColor);
            QColor background = roleColor.isValid() ? roleColor : m_mentionBackground;
            // Replaces the alpha of either colour, including one set on the mention background
            // itself.
            background.setAlphaF(0.18f);
            format.setBackground(background);
            format.setFontWeight(QFont::DemiBold);
        }
        cursor.insertText(text, format);
    }
}

} // namespace zephrin
