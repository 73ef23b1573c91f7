/*
 * Builds the services that last as long as the process, restores the tokens and then mounts a
 * Session that borrows those services. Through the hook methods the hub can be stopped or
 * restarted, or a reload asked for, which replaces the session and keeps the services. Observers
 * follow along through sessionChanged and see a null session between the old one and the new.
 */
#include "session/app.h"

#include "core/logging.h"
#include "core/shell.h"
#include "i18n/i18n.h"
#include "net/http_transport.h"
#include "net/secret_backend.h"
#include "net/token_store.h"
#include "session/session.h"
#include "state/local_storage.h"
#include "state/locale_binding.h"
#include "state/settings_store.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QSysInfo>
#include <QTimer>

namespace zephrin {

// Members are built in declaration order, so each must be declared after those it refers to. The
// HTTP transport's text reads m_version because config.version has been moved from by then.
App::App(Config config, Shell& shell, QObject* parent)
    : QObject(parent)
    , m_endpoints(std::move(config.endpoints))
    , m_version(std::move(config.version))
    , m_roomFactory(std::move(config.roomFactory))
    , m_shell(shell)
    , m_network(std::make_unique<QNetworkAccessManager>())
    , m_http(std::make_unique<HttpTransport>(
          *m_network, QStringLiteral("Zephrin/%1 (%2)").arg(m_version, QSysInfo::prettyProductName()).toUtf8()))
    , m_localStorage(std::make_unique<LocalStorage>(
          config.dataDir.isEmpty() ? QString() : QDir(config.dataDir).filePath(QStringLiteral("local-storage.json"))))
    , m_sessionStorage(std::make_unique<SessionStorage>())
    , m_settings(std::make_unique<SettingsStore>(*m_localStorage))
    , m_secrets(config.secrets ? std::move(config.secrets) : std::make_unique<MemorySecretBackend>())
    , m_i18n(std::make_unique<I18n>())
    , m_tokens(std::make_unique<TokenStore>(m_endpoints, *m_http, *m_localStorage, *m_sessionStorage, *m_secrets,
                                            *this))
{
    bindLocalePreference(*m_settings, *m_i18n);
}

// The session refers to the members, and those are destroyed before QObject deletes its children,
// so it has to go first.
App::~App()
{
    delete m_session;
}

QCoro::Task<> App::start()
{
    // The App may be destroyed during the wait; then nothing is mounted.
    QPointer self(this);
    co_await m_tokens->restore();
    if (self)
        mountSession();
}

// Overwrites the pointer without deleting, so a previous session must already be gone.
void App::mountSession()
{
    m_session = new Session({.endpoints = m_endpoints,
                             .http = *m_http,
                             .tokens = *m_tokens,
                             .hooks = *this,
                             .i18n = *m_i18n,
                             .localStorage = *m_localStorage,
                             .sessionStorage = *m_sessionStorage,
                             .shell = &m_shell,
                             .roomFactory = m_roomFactory},
                            this);
    emit sessionChanged();
}

QCoro::Task<> App::stopRealtime()
{
    if (m_session)
        co_await m_session->hub()->stopSignalR();
}

QCoro::Task<> App::restartRealtime()
{
    if (m_session)
        co_await m_session->hub()->restartSignalR();
}

void App::reloadViews()
{
    // Queued: the caller may be inside a store or view that the reload destroys.
    if (m_reloadQueued)
        return;
    // Further calls before the timer fires share this one reload.
    m_reloadQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the work, so a reload asked for while the new session is built is queued
        // again and not lost.
        m_reloadQueued = false;
        qCInfo(lcUi) << "reloading the views";
        Session* old = m_session;
        m_session = nullptr;
        emit sessionChanged(); // the views let go of the old session first
        // Deleted at once and not with deleteLater(), so the old session is gone before the new
        // one takes up the same services.
        delete old;
        mountSession();
        ++m_reloadCount;
        emit reloaded();
    });
}

} // namespace zephrin
