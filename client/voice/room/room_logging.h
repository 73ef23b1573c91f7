#pragma once

#include <QLoggingCategory>

namespace zephrin {

// The room client: signalling and media transport. Never logs a signalling URL or a token.
Q_DECLARE_LOGGING_CATEGORY(lcRoom)

} // namespace zephrin
