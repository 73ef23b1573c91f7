/*
 * Defines the logging categories of the service, one for each area. QtInfoMsg is the lowest level
 * enabled by default, so debug messages stay off until a filter rule turns them on. The shared
 * dotted prefix lets a single wildcard rule cover them all.
 */
#include "core/logging.h"

Q_LOGGING_CATEGORY(lcService, "zephrin.localservice", QtInfoMsg)
Q_LOGGING_CATEGORY(lcHttp, "zephrin.localservice.http", QtInfoMsg)
Q_LOGGING_CATEGORY(lcDb, "zephrin.localservice.db", QtInfoMsg)
Q_LOGGING_CATEGORY(lcAuth, "zephrin.localservice.auth", QtInfoMsg)
Q_LOGGING_CATEGORY(lcUsers, "zephrin.localservice.users", QtInfoMsg)
Q_LOGGING_CATEGORY(lcEvents, "zephrin.localservice.events", QtInfoMsg)
Q_LOGGING_CATEGORY(lcHub, "zephrin.localservice.hub", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSeed, "zephrin.localservice.seed", QtInfoMsg)
Q_LOGGING_CATEGORY(lcStorage, "zephrin.localservice.storage", QtInfoMsg)
Q_LOGGING_CATEGORY(lcTestControls, "zephrin.localservice.testcontrols", QtInfoMsg)
Q_LOGGING_CATEGORY(lcNotifications, "zephrin.localservice.notifications", QtInfoMsg)
Q_LOGGING_CATEGORY(lcVoice, "zephrin.localservice.voice", QtInfoMsg)
// The media server child: its start, its end and its own log lines.
Q_LOGGING_CATEGORY(lcMedia, "zephrin.localservice.media", QtInfoMsg)
