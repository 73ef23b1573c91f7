#pragma once

#include "core/outcome.h"
#include "http/http_types.h"

#include <QJsonObject>
#include <optional>

// The request body as a JSON object. An empty body counts as {} (clients send nothing for
// "no fields"); anything that is not a JSON object is an invalid request.
Outcome<QJsonObject> parseJsonObject(const HttpRequest& request);

// Typed field readers: std::nullopt when the field is absent or null, an error when it has the
// wrong type, so that {"status": 3} is refused instead of being silently ignored.
Outcome<std::optional<QString>> optionalString(const QJsonObject& body, const QString& field);
Outcome<std::optional<bool>> optionalBool(const QJsonObject& body, const QString& field);
Outcome<std::optional<int>> optionalInt(const QJsonObject& body, const QString& field);
