#include "core/logging.h"

Q_LOGGING_CATEGORY(lcShell, "zephrin.shell")
Q_LOGGING_CATEGORY(lcNet, "zephrin.net")
Q_LOGGING_CATEGORY(lcAuth, "zephrin.auth")
Q_LOGGING_CATEGORY(lcStorage, "zephrin.storage")
Q_LOGGING_CATEGORY(lcI18n, "zephrin.i18n")
Q_LOGGING_CATEGORY(lcHub, "zephrin.hub")
Q_LOGGING_CATEGORY(lcHubClient, "zephrin.hub.client", QtWarningMsg)
Q_LOGGING_CATEGORY(lcUi, "zephrin.ui")
Q_LOGGING_CATEGORY(lcNotifications, "zephrin.notifications")
Q_LOGGING_CATEGORY(lcVoice, "zephrin.voice")
Q_LOGGING_CATEGORY(lcDenoise, "zephrin.voice.denoise")
Q_LOGGING_CATEGORY(lcMessaging, "zephrin.messaging")
