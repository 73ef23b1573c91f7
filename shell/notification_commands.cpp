/*
 * Turns the JSON arguments of notification commands into typed values and hands them to the
 * desktop's notification service. A command that reads arguments first sends them through a parser
 * built on one shared rule check, and the service is called only once parsing has succeeded, so a
 * malformed request changes nothing. The outcome is a JSON value, an error text for the rejected
 * argument, or no result when the command is not handled here.
 */
#include "notification_commands.h"

#include "command_arguments.h"

#include <QJsonArray>
#include <initializer_list>

namespace zephrin {

using namespace Qt::StringLiterals;

namespace {

// One row of a check: optional is the default, so a key that must be present needs an explicit
// true.
struct ArgumentRule {
    QString key;
    QJsonValue::Type type;
    bool required = false;
};

// The key of the first argument that breaks its rule. An optional argument may be absent or null.
std::optional<QString> invalidArgument(const QJsonObject& arguments,
                                       std::initializer_list<ArgumentRule> rules) {
    // The first broken rule in the given order decides the key reported; keys without a rule are
    // ignored. With a required string `title`, both {} and {title: 5} yield "title", while an
    // optional bool set to null passes.
    for (const ArgumentRule& rule : rules) {
        const QJsonValue value = arguments.value(rule.key);
        const bool absent = value.isUndefined() || value.isNull();
        if (absent ? rule.required : value.type() != rule.type)
            return rule.key;
    }
    return std::nullopt;
}

// None for any malformed part, without saying which: the caller blames the whole `types` argument.
// `actions` may be left out, which gives a type with no actions.
std::optional<NotificationActionType> actionTypeArgument(const QJsonValue& value) {
    const QJsonObject object = value.toObject();
    if (!value.isObject() ||
        invalidArgument(object, {{u"id"_s, QJsonValue::String, true}, {u"actions"_s, QJsonValue::Array}}))
        return std::nullopt;
    NotificationActionType type{object.value("id"_L1).toString(), {}};
    for (const QJsonValue& actionValue : object.value("actions"_L1).toArray()) {
        const QJsonObject action = actionValue.toObject();
        if (!actionValue.isObject() || invalidArgument(action, {{u"id"_s, QJsonValue::String, true},
                                                                {u"title"_s, QJsonValue::String, true},
                                                                {u"foreground"_s, QJsonValue::Bool}}))
            return std::nullopt;
        type.actions.append({action.value("id"_L1).toString(), action.value("title"_L1).toString(),
                             action.value("foreground"_L1).toBool()});
    }
    return type;
}

// All or nothing: one bad type registers none.
Result<QList<NotificationActionType>, QString> actionTypesArgument(const QJsonObject& arguments) {
    const QJsonValue types = arguments.value("types"_L1);
    if (!types.isArray())
        return invalidArgumentError(u"types"_s);
    // Parsed types are collected here and registered by the caller only when the list is complete:
    // [{id: "a"}, {id: 5}] is an error and "a" stays unregistered. An empty array is valid and
    // registers nothing.
    QList<NotificationActionType> parsed;
    for (const QJsonValue& value : types.toArray()) {
        std::optional<NotificationActionType> type = actionTypeArgument(value);
        if (!type)
            return invalidArgumentError(u"types"_s);
        parsed.append(std::move(*type));
    }
    return parsed;
}

Result<DesktopNotification, QString> notificationArgument(const QJsonObject& arguments) {
    if (const auto invalid = invalidArgument(arguments, {{u"title"_s, QJsonValue::String, true},
                                                         {u"body"_s, QJsonValue::String},
                                                         {u"autoCancel"_s, QJsonValue::Bool},
                                                         {u"extra"_s, QJsonValue::Object},
                                                         {u"actionTypeId"_s, QJsonValue::String},
                                                         {u"group"_s, QJsonValue::String}}))
        return invalidArgumentError(*invalid);
    DesktopNotification notification;
    notification.title = arguments.value("title"_L1).toString();
    notification.body = arguments.value("body"_L1).toString();
    // The one default that is not an empty value: an absent or null `autoCancel` passes the check
    // above, and toBool(true) then makes it true.
    notification.autoCancel = arguments.value("autoCancel"_L1).toBool(true);
    notification.extra = arguments.value("extra"_L1).toObject();
    notification.actionTypeId = arguments.value("actionTypeId"_L1).toString();
    notification.groupKey = arguments.value("group"_L1).toString();
    return notification;
}

// Success without a value. As a JSON null inside a result it stays distinct from the std::nullopt
// that marks an unknown command.
const QJsonValue nothing(QJsonValue::Null);

} // namespace

std::optional<ShellResult> NotificationCommands::invoke(const QString& command,
                                                        const QJsonObject& arguments) {
    if (command == "is_permission_granted"_L1)
        return QJsonValue(m_notifications.isAvailable());
    if (command == "request_permission"_L1)
        return QJsonValue(m_notifications.isAvailable() ? u"granted"_s : u"denied"_s);
    if (command == "register_action_types"_L1) {
        auto types = actionTypesArgument(arguments);
        if (!types)
            return types.error();
        m_notifications.registerActionTypes(types.value());
        return nothing;
    }
    if (command == "notify"_L1 || command == "show"_L1) {
        auto notification = notificationArgument(arguments);
        if (!notification)
            return notification.error();
        m_notifications.show(std::move(notification).value());
        return nothing;
    }
    if (command == "register_listener"_L1)
        return nothing;
    return std::nullopt;
}

QJsonObject NotificationCommands::actionPayload(const QString& actionId, const QJsonObject& extra) {
    QJsonObject payload;
    payload.insert(u"actionId"_s, actionId);
    payload.insert(u"extra"_s, extra);
    return payload;
}

} // namespace zephrin
