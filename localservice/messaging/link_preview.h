#pragma once

#include "core/outcome.h"

#include <QJsonObject>
#include <QString>
#include <optional>

// The preview card a client resolved for the first link of a message (or a GIF), kept as sent.
struct LinkPreview {
    QString url;
    QString title; // null strings for absent fields
    QString description;
    QString siteName;
    QString imageUrl;

    QJsonObject toJson() const;
    // As stored in the message row; nullopt for text that is no preview.
    static std::optional<LinkPreview> fromStored(const QString& text);
    QString toStored() const;
};

// The `linkPreview` of a send body: nullopt when absent or null; messages.request_invalid when
// it is not an object with an http(s) `url` and text (or null) in the other fields.
Outcome<std::optional<LinkPreview>> linkPreviewOf(const QJsonObject& body);
