#pragma once

#include "core/result.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QObject>

#include <QCoroTask>

namespace zephrin {

// A command's value, or the user-facing text it failed with.
using ShellResult = Result<QJsonValue, QString>;

// The native host as the client sees it: its own command catalogue, the platform operations its
// access list grants, and events pushed back. Tests provide fakes.
class Shell : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isDesktopShell READ isDesktopShell CONSTANT)

public:
    using QObject::QObject;

    virtual bool isDesktopShell() const = 0;

    // One of the host's own commands, with one JSON argument object.
    virtual QCoro::Task<ShellResult> invoke(QString command, QJsonObject arguments) = 0;

    // A platform operation such as ("window", "minimize"); refused unless the access list grants it.
    virtual ShellResult invokePlatform(const QString& family, const QString& command,
                                       const QJsonObject& arguments = {}) = 0;

    // QML entry to the window family: the value of a query, or nothing.
    Q_INVOKABLE QVariant window(const QString& command)
    {
        const auto result = invokePlatform(QStringLiteral("window"), command);
        return result.ok() ? result.value().toVariant() : QVariant();
    }

signals:
    // An event such as "zephrin://tray-action" with its payload.
    void event(const QString& name, const QJsonValue& payload);
};

} // namespace zephrin
