#pragma once

#include "core/shell.h"
#include "i18n/i18n.h"
#include "net/endpoints.h"
#include "session/session.h"
#include "net/session_hooks.h"
#include "state/settings_store.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QNetworkAccessManager;

namespace zephrin {

class HttpTransport;
class LocalStorage;
class SecretBackend;
class SessionStorage;
class TokenStore;

// The client's composition root for one process: storage, tokens, translation and the current
// Session, which it rebuilds when the views must start afresh.
class App : public QObject, public SessionHooks {
    Q_OBJECT
    Q_PROPERTY(zephrin::Session* session READ session NOTIFY sessionChanged)
    Q_PROPERTY(zephrin::Shell* shell READ shell CONSTANT)
    Q_PROPERTY(zephrin::I18n* i18n READ i18n CONSTANT)
    Q_PROPERTY(zephrin::SettingsStore* settings READ settings CONSTANT)
    Q_PROPERTY(QString version READ version CONSTANT)

public:
    struct Config {
        QString dataDir; // empty: nothing persists (tests)
        Endpoints endpoints;
        std::unique_ptr<SecretBackend> secrets;
        QString version;
        // The media rooms of voice; none when the build has no media client.
        RoomClientFactory roomFactory = {};
    };

    App(Config config, Shell& shell, QObject* parent = nullptr);
    ~App() override;

    // Restores the tokens, then mounts the first session.
    QCoro::Task<> start();

    Session* session() const { return m_session; }
    Shell* shell() const { return &m_shell; }
    I18n* i18n() const { return m_i18n.get(); }
    // Preferences outlive sign-out and reloads, so they belong to the process, not the session.
    SettingsStore* settings() const { return m_settings.get(); }
    QString version() const { return m_version; }
    TokenStore& tokens() const { return *m_tokens; }
    LocalStorage& localStorage() const { return *m_localStorage; }
    SessionStorage& sessionStorage() const { return *m_sessionStorage; }
    const Endpoints& endpoints() const { return m_endpoints; }
    int reloadCount() const { return m_reloadCount; }

    // SessionHooks
    QCoro::Task<> stopRealtime() override;
    QCoro::Task<> restartRealtime() override;
    void reloadViews() override;

signals:
    void sessionChanged();
    void reloaded();

private:
    void mountSession();

    Endpoints m_endpoints;
    QString m_version;
    RoomClientFactory m_roomFactory;
    Shell& m_shell;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<HttpTransport> m_http;
    std::unique_ptr<LocalStorage> m_localStorage;
    std::unique_ptr<SessionStorage> m_sessionStorage;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<SecretBackend> m_secrets;
    std::unique_ptr<I18n> m_i18n;
    std::unique_ptr<TokenStore> m_tokens;
    QPointer<Session> m_session;
    bool m_reloadQueued = false;
    int m_reloadCount = 0;
};

} // namespace zephrin
