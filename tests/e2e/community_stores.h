/*
 * Assembles the account, community, messaging, notification, voice and frame features over one
 * ClientFixture, so tests can drive them together without a hub. Calls go out through the client's
 * API, group wishes land in the recorder, and hub events are dispatched by hand into the shared
 * table. Later features take stores from earlier ones, so the declaration order is also the
 * construction order and must be kept.
 */
#pragma once

#include "account/account.h"
#include "client_fixture.h"
#include "community/community.h"
#include "frame/frame.h"
#include "hub/hub_event_table.h"
#include "hub/connection_store.h"
#include "i18n/i18n.h"
#include "messaging/messaging.h"
#include "notifications/notifications.h"
#include "voice/voice.h"

namespace zephrin::testing {

// The features a session wires together, over a client, with the hub replaced by a recorder
// and an event table the test can dispatch into.
struct CommunityStores {
    explicit CommunityStores(ClientFixture& client)
        : client(client) {}

    // Held by reference, so the fixture must outlive this struct.
    ClientFixture& client;
    I18n i18n{[] { return QStringLiteral("en-US"); }};
    HubEventTable events;
    RecordingRealtime realtime;
    Account accountFeature{{client.api, client.tokens, i18n, events}};
    // The recorder is passed twice because it implements both the group and the connection
    // interface.
    Community communityFeature{{client.api, realtime, realtime, events, i18n, *accountFeature.auth()}};
    ConnectionStore connection;
    Messaging messaging{{client.api, realtime, connection, events, communityFeature, *accountFeature.auth(), i18n,
                         client.localStorage, [](const QString&) {}}};
    Notifications notifications{{{client.api, client.endpoints, client.http, client.tokens},
                                 events,
                                 *communityFeature.store(),
                                 *accountFeature.auth(),
                                 i18n}};
    Voice voiceFeature{{client.api, *communityFeature.store(), *communityFeature.loader(), *communityFeature.events(),
                        events, *accountFeature.auth(), i18n, client.localStorage, client.sessionStorage, {}}};
    Frame frame{{accountFeature, communityFeature, realtime, notifications, messaging, i18n}};

    // Shortcuts into the features above; they must stay below them, as they are bound during
    // construction.
    ServerApi& api = communityFeature.api();
    CommunityStore& community = *communityFeature.store();
    CommunityLoader& loader = *communityFeature.loader();
    UnreadStore& unread = *communityFeature.unread();
    VoiceStore& voice = *voiceFeature.store();
    WorkspaceStore& workspace = *frame.workspace();
    ToastStore& toasts = *frame.toasts();
    AuthStore& auth = *accountFeature.auth();
};

} // namespace zephrin::testing
