#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace zephrin {

// Writes a message's segments into a read-only text edit's document as plain text runs with
// their own formats: mentions and broadcasts as tinted pills, links as anchors. The content is
// never parsed as markup, so "<b>x</b>" shows as those characters.
class MessageTextFormatter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickTextDocument* document READ document WRITE setDocument NOTIFY changed)
    Q_PROPERTY(QVariantList segments READ segments WRITE setSegments NOTIFY changed)
    Q_PROPERTY(QColor textColor MEMBER m_textColor NOTIFY changed)
    Q_PROPERTY(QColor linkColor MEMBER m_linkColor NOTIFY changed)
    Q_PROPERTY(QColor mentionColor MEMBER m_mentionColor NOTIFY changed)
    Q_PROPERTY(QColor mentionBackground MEMBER m_mentionBackground NOTIFY changed)
    // Links are anchors only when something handles their activation.
    Q_PROPERTY(bool linksActive MEMBER m_linksActive NOTIFY changed)

public:
    explicit MessageTextFormatter(QObject* parent = nullptr);

    QQuickTextDocument* document() const { return m_document; }
    void setDocument(QQuickTextDocument* document);
    QVariantList segments() const { return m_segments; }
    void setSegments(const QVariantList& segments);

signals:
    void changed();

private:
    void render();

    QPointer<QQuickTextDocument> m_document;
    QVariantList m_segments;
    QColor m_textColor;
    QColor m_linkColor;
    QColor m_mentionColor;
    QColor m_mentionBackground;
    bool m_linksActive = false;
};

} // namespace zephrin
