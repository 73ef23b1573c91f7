#pragma once

#include <QLoggingCategory>

// Every logging category of the client, one per area. Tokens, passwords and message bodies are
// never logged.
Q_DECLARE_LOGGING_CATEGORY(lcShell)
Q_DECLARE_LOGGING_CATEGORY(lcNet)
Q_DECLARE_LOGGING_CATEGORY(lcAuth)
Q_DECLARE_LOGGING_CATEGORY(lcStorage)
Q_DECLARE_LOGGING_CATEGORY(lcI18n)
Q_DECLARE_LOGGING_CATEGORY(lcHub)
// The hub protocol client (connection, transports, dispatcher): warnings and worse by default.
Q_DECLARE_LOGGING_CATEGORY(lcHubClient)
Q_DECLARE_LOGGING_CATEGORY(lcUi)
Q_DECLARE_LOGGING_CATEGORY(lcNotifications)
Q_DECLARE_LOGGING_CATEGORY(lcVoice)
// The microphone's noise suppression (RNNoise, its real-time stage and worker).
Q_DECLARE_LOGGING_CATEGORY(lcDenoise)
Q_DECLARE_LOGGING_CATEGORY(lcMessaging)
