#pragma once

// Registers every views module linked in statically; include it in one file of a program that
// loads the frame's views.
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Zephrin_UiPlugin)
Q_IMPORT_QML_PLUGIN(Zephrin_HubPlugin)
Q_IMPORT_QML_PLUGIN(Zephrin_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Zephrin_CommunityPlugin)
Q_IMPORT_QML_PLUGIN(Zephrin_MessagingPlugin)
Q_IMPORT_QML_PLUGIN(Zephrin_NotificationsPlugin)
Q_IMPORT_QML_PLUGIN(Zephrin_LinksPlugin)
Q_IMPORT_QML_PLUGIN(Zephrin_FramePlugin)
