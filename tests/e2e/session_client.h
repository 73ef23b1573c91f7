/*
 * Signs a test user in through a `ClientFixture` and then builds a complete `Session` on that
 * fixture's endpoints, tokens, hooks and storages, so a test drives the same objects as a running
 * client. `start()` does both steps and waits until the loader has brought up the main page. The
 * accessors below it read the community store of that session, so they need a `start()` that got
 * past the sign-in.
 */
#pragma once

#include "client_fixture.h"
#include "community/community_store.h"
#include "hub/connection_store.h"
#include "i18n/i18n.h"
#include "session/session.h"

namespace zephrin::testing {

// A signed-in user's whole session (stores, loader, hub and the features' event handlers),
// started the way the main page starts it.
struct SessionClient {
    ClientFixture client;
    I18n i18n{[] { return QStringLiteral("en-US"); }};
    // Null until `start()` has signed in. Declared after `client` and `i18n`, so it is destroyed
    // before the objects it was built from.
    std::unique_ptr<Session> session;
    // The media rooms of the session's voice; none unless a test sets it before start().
    RoomClientFactory roomFactory;

    explicit SessionClient(const QUrl& origin)
        : client(origin) {}

    // False means either a refused sign-in, which leaves `session` null, or a main page that
    // started without the hub reaching Connected.
    bool start(const QString& username, ChannelTimeline::Schedule messageTimers = {}, Shell* shell = nullptr) {
        if (!client.signIn(username))
            return false;
        session = std::make_unique<Session>(Session::Services{.endpoints = client.endpoints,
                                                              .http = client.http,
                                                              .tokens = client.tokens,
                                                              .hooks = client.hooks,
                                                              .i18n = i18n,
                                                              .localStorage = client.localStorage,
                                                              .sessionStorage = client.sessionStorage,
                                                              .messageTimers = std::move(messageTimers),
                                                              .shell = shell,
                                                              .roomFactory = roomFactory});
        QCoro::waitFor(session->community()->loader()->startMainPage());
        return session->connection()->status() == ConnectionStatus::Connected;
    }

    CommunityStore& community() const { return *session->community()->store(); }
    QString serverId(const QString& name) const {
        for (const ServerRecord& s : community().servers()) {
            if (s.name == name)
                return s.id;
        }
        // An unknown name gives an empty id.
        return {};
    }
    QString channelId(const QString& serverName, const QString& channelName) const {
        for (const ChannelRecord& c : community().channels(serverId(serverName))) {
            if (c.name == channelName)
                return c.id;
        }
        return {};
    }
};

} // namespace zephrin::testing
