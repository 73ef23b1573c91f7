#pragma once

#include "core/shell.h"

namespace zephrin::testing {

// Stands in for the native host where a test needs none of its commands.
class NoShell : public Shell {
public:
    bool isDesktopShell() const override { return false; }
    QCoro::Task<ShellResult> invoke(QString, QJsonObject) override { co_return QStringLiteral("no shell"); }
    ShellResult invokePlatform(const QString&, const QString&, const QJsonObject&) override {
        return QStringLiteral("no shell");
    }
};

} // namespace zephrin::testing
