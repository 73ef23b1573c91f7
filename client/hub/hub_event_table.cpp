/*
 * Keeps an ordered list of event names and handlers, which attachTo replays onto a connection in
 * the order of registration. Handlers added after attachTo reach only connections attached later.
 * The hubPayload readers turn missing or mistyped fields into empty values instead of failing.
 */
#include "hub/hub_event_table.h"

#include "hub/hub_connection.h"

namespace zephrin {

void HubEventTable::on(const QString& event, Handler handler) {
    m_entries.append({event, std::move(handler)});
}

QStringList HubEventTable::eventNames() const {
    QStringList names;
    for (const Entry& entry : m_entries) {
        // Compared with regard to case, unlike in dispatch, so two spellings of one event are both
        // listed.
        if (!names.contains(entry.event))
            names.append(entry.event);
    }
    return names;
}

void HubEventTable::attachTo(HubConnection& connection) const {
    for (const Entry& entry : m_entries)
        connection.on(entry.event, entry.handler);
}

void HubEventTable::dispatch(const QString& event, const QJsonArray& arguments) const {
    for (const Entry& entry : m_entries) {
        if (entry.event.compare(event, Qt::CaseInsensitive) == 0)
            entry.handler(arguments);
    }
}

namespace hubPayload {

QJsonObject of(const QJsonArray& arguments) {
    return arguments.isEmpty() ? QJsonObject() : arguments.first().toObject();
}

QString text(const QJsonObject& payload, QLatin1StringView key) {
    const QJsonValue value = payload.value(key);
    return value.isString() ? value.toString() : QString();
}

std::optional<QString> optionalText(const QJsonObject& payload, QLatin1StringView key) {
    const QJsonValue value = payload.value(key);
    if (value.isString())
        return value.toString();
    return std::nullopt;
}

std::optional<QString> clearableText(const QJsonObject& payload, QLatin1StringView key) {
    const QJsonValue value = payload.value(key);
    // Tested first because optionalText reports null as absent: {"name": null} gives an empty
    // string here, while {} gives nullopt.
    if (value.isNull())
        return QString();
    return optionalText(payload, key);
}

} // namespace hubPayload

} // namespace zephrin
