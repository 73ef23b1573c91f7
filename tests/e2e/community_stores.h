#pragma once

#include "client_fixture.h"
#include "frame/toast_store.h"
#include "frame/workspace_store.h"
#include "i18n/i18n.h"
#include "net/auth_store.h"
#include "net/server_api.h"
#include "state/community_loader.h"
#include "state/community_store.h"
#include "state/unread_store.h"
#include "voice/voice_store.h"

namespace zephrin::testing {

// The community stores and their loader over a client, with the hub replaced by a recorder.
struct CommunityStores {
    explicit CommunityStores(ClientFixture& client)
        : client(client) {}

    ClientFixture& client;
    I18n i18n{[] { return QStringLiteral("en-US"); }};
    ServerApi api{client.api};
    CommunityStore community;
    UnreadStore unread;
    VoiceStore voice;
    WorkspaceStore workspace;
    RecordingRealtime realtime;
    ToastStore toasts{std::chrono::milliseconds(4000)};
    AuthStore auth{client.tokens};
    CommunityLoader loader{
        {api, community, unread, voice, workspace, realtime, realtime, toasts, i18n, auth}};
};

} // namespace zephrin::testing
