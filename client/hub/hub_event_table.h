#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace zephrin {

class HubConnection;

// The events pushed by the hub and who handles them: each feature registers its own handlers
// here; every new connection is given all of them before it starts. An event that nobody
// registered is ignored by the connection.
class HubEventTable {
public:
    using Handler = std::function<void(const QJsonArray& arguments)>;

    // Several handlers may share one event; they run in registration order.
    void on(const QString& event, Handler handler);
    QStringList eventNames() const;

    void attachTo(HubConnection& connection) const;
    // Runs the handlers of one event as a connection would (tests drive the features with it).
    void dispatch(const QString& event, const QJsonArray& arguments) const;

private:
    struct Entry {
        QString event;
        Handler handler;
    };
    QList<Entry> m_entries;
};

// Tolerant readers of an event's payload: the first argument when it is an object.
namespace hubPayload {
QJsonObject of(const QJsonArray& arguments);
// The field when it is a string, else empty.
QString text(const QJsonObject& payload, QLatin1StringView key);
// Present-and-string, so an update without the field keeps what is stored.
std::optional<QString> optionalText(const QJsonObject& payload, QLatin1StringView key);
// As optionalText, with null meaning "cleared" (an empty string).
std::optional<QString> clearableText(const QJsonObject& payload, QLatin1StringView key);
} // namespace hubPayload

} // namespace zephrin
