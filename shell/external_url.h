#pragma once

#include "core/shell.h"

namespace zephrin {

// The `open_external_url` command: starts the system's URL opener with the parsed URL's own
// serialisation as its only argument. Only absolute http and https URLs are opened.
class ExternalUrlOpener {
public:
    // `program`: the opener to start ("xdg-open" on the desktop; a recording script in tests).
    explicit ExternalUrlOpener(QString program = QStringLiteral("xdg-open"))
        : m_program(std::move(program)) {}

    ShellResult open(const QJsonObject& arguments) const;

private:
    QString m_program;
};

} // namespace zephrin
