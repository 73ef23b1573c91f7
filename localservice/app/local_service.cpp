/*
 * Wires the service together and brings it up. start runs openStorage, then buildRoutes, then
 * listens, and starts the media server last if the options ask for it; the later steps dereference
 * objects that the earlier ones created, so the order is fixed. The parts live in members and
 * reach each other by reference, which is how one clock, one database and one announcer are
 * shared. The bound port is known only after listening, so the storage links and the media server
 * get their address at the end. A storage or listen failure makes start return false, while a
 * media server failure is only logged.
 */
#include "app/local_service.h"

#include "auth/authenticator.h"
#include "auth/handoff_code_repository.h"
#include "auth/jwt.h"
#include "auth/session_repository.h"
#include "auth/session_service.h"
#include "auth/signing_secret.h"
#include "community/community_group_access.h"
#include "community/community_repository.h"
#include "conversations/conversation_repository.h"
#include "conversations/conversation_routes.h"
#include "core/clock.h"
#include "core/logging.h"
#include "core/random_source.h"
#include "core/secret_file.h"
#include "db/database.h"
#include "db/migrations.h"
#include "events/announcer.h"
#include "http/http_server.h"
#include "http/router.h"
#include "hub/chat_hub.h"
#include "hub/hub_endpoint.h"
#include "hub/hub_group_access.h"
#include "interactions/command_routes.h"
#include "legal/legal_acceptance_repository.h"
#include "legal/legal_catalog.h"
#include "messaging/attachment_routes.h"
#include "messaging/channel_events.h"
#include "messaging/message_repository.h"
#include "messaging/message_routes.h"
#include "messaging/message_service.h"
#include "messaging/message_test_control_routes.h"
#include "messaging/read_state_repository.h"
#include "messaging/send_pacing.h"
#include "notifications/notification_repository.h"
#include "notifications/notification_routes.h"
#include "notifications/notification_service.h"
#include "notifications/notification_settings_repository.h"
#include "routes/auth_routes.h"
#include "routes/hub_test_control_routes.h"
#include "routes/legal_routes.h"
#include "routes/server_routes.h"
#include "routes/session_routes.h"
#include "routes/test_control_routes.h"
#include "routes/user_routes.h"
#include "seed/demo_seed.h"
#include "storage/object_store.h"
#include "storage/storage_links.h"
#include "storage/storage_routes.h"
#include "storage/storage_signer.h"
#include "storage/upload_forms.h"
#include "storage/upload_session_repository.h"
#include "testcontrols/test_controls.h"
#include "users/user_repository.h"
#include "voice/media_report_routes.h"
#include "voice/media_server_process.h"
#include "voice/room_tokens.h"
#include "voice/voice_dropouts.h"
#include "voice/voice_presence_repository.h"
#include "voice/voice_rooms.h"
#include "voice/voice_routes.h"
#include "voice/voice_test_control_routes.h"

#include <QDir>
#include <QFileInfo>

// Sets up the clocks, the random source and the hub, none of which needs the data folder. The
// initializers dereference earlier members, so they depend on the declaration order in the class:
// the system clock before the shifted one, the grants before the access object.
LocalService::LocalService(ServiceOptions options)
    : m_options(std::move(options))
    , m_systemClock(std::make_unique<SystemClock>())
    , m_clock(std::make_unique<ShiftedClock>(*m_systemClock))
    , m_random(std::make_unique<SeededRandom>())
    , m_hubGrants(std::make_unique<GrantedGroupAccess>())
    , m_hubAccess(std::make_unique<CommunityGroupAccess>(*m_hubGrants)) {
    // The raw pointer is taken before the move, which leaves the local one empty. m_announcer owns
    // the object, and m_hub is the same object seen as a ChatHub, for the hub endpoint and the hub
    // test controls.
    auto hub = std::make_unique<ChatHub>(*m_hubAccess, HubTimings{});
    m_hub = hub.get();
    m_announcer = std::move(hub);
}

// Routes and the server go first: they hold references into everything declared before them.
LocalService::~LocalService() {
    // The media server goes first, then the HTTP server, then the router that server was built on;
    // the other members follow in reverse declaration order. After a failed start some of these
    // are still empty, and resetting an empty pointer does nothing.
    m_mediaServer.reset();
    m_server.reset();
    m_router.reset();
}

namespace {
QString httpOrigin(const QHostAddress& host, quint16 port) {
    const QString text = host.protocol() == QAbstractSocket::IPv6Protocol
                             ? QStringLiteral("[%1]").arg(host.toString())
                             : host.toString();
    return QStringLiteral("http://%1:%2").arg(text).arg(port);
}
} // namespace

// Keeps the configured address even when it is a wildcard, and carries port 0 until start has
// listened.
QString LocalService::baseUrl() const {
    return httpOrigin(m_options.host, m_port);
}

QString LocalService::reachableOrigin() const {
    if (m_options.host == QHostAddress::AnyIPv6)
        return httpOrigin(QHostAddress::LocalHostIPv6, m_port);
    // Any listens on both address families, so the IPv4 loopback reaches it as well.
    if (m_options.host == QHostAddress::AnyIPv4 || m_options.host == QHostAddress::Any)
        return httpOrigin(QHostAddress::LocalHost, m_port);
    return baseUrl();
}

// Prepares what lives under the data folder and creates the repositories that buildRoutes relies
// on. It stops at the first failure; parts built up to then stay in their members until the
// service is destroyed.
bool LocalService::openStorage(QString* error) {
    const QString dataDir = QFileInfo(m_options.dataDir).absoluteFilePath();
    // mkpath also succeeds when the folder already exists, so its result alone does not show that
    // files can be written there.
    if (!QDir().mkpath(dataDir) || !QFileInfo(dataDir).isDir() || !QFileInfo(dataDir).isWritable()) {
        *error = QStringLiteral("cannot create or write the data folder %1").arg(dataDir);
        return false;
    }

    m_database = std::make_unique<Database>();
    if (!m_database->open(QDir(dataDir).filePath(QStringLiteral("zephrin-localservice.sqlite3")), error))
        return false;
    // The schema has to be current before the seed or a request goes through the repositories.
    if (!migrateDatabase(*m_database, error))
        return false;

    QByteArray secret;
    if (!loadOrCreateSigningSecret(dataDir, &secret, error))
        return false;
    m_jwt = std::make_unique<JwtCodec>(secret);

    // Kept like the token key, but separate: one leaking does not forge the other.
    QByteArray storageSecret;
    if (!loadOrCreateSecretFile(QDir(dataDir).filePath(QStringLiteral("storage-secret")),
                                StorageSigner::kSecretBytes, &storageSecret, error))
        return false;
    m_storageSigner = std::make_unique<StorageSigner>(storageSecret);
    m_storageLinks = std::make_unique<StorageLinks>(*m_storageSigner);
    // The media server checks room tokens with this key; it too is kept apart from the others.
    if (!loadOrCreateSecretFile(QDir(dataDir).filePath(QStringLiteral("voice-secret")),
                                RoomTokenIssuer::kSecretBytes, &m_voiceSecret, error))
        return false;
    // This secret stays in a member, unlike the two before it, because buildRoutes derives the
    // media report bearer and startMediaServer the media server key from the same bytes.
    m_roomTokens = std::make_unique<RoomTokenIssuer>(m_voiceSecret);
    m_objectStore = std::make_unique<ObjectStore>(QDir(dataDir).filePath(QStringLiteral("storage")));
    // A constructor returns no status, so the store is asked separately whether its folder can be
    // used.
    if (!m_objectStore->isUsable()) {
        *error = QStringLiteral("cannot create or write the storage folder %1").arg(m_objectStore->root());
        return false;
    }

    m_users = std::make_unique<UserRepository>(*m_database);
    m_sessions = std::make_unique<SessionRepository>(*m_database);
    m_handoffCodes = std::make_unique<HandoffCodeRepository>(*m_database);
    m_legalAcceptances = std::make_unique<LegalAcceptanceRepository>(*m_database);
    m_community = std::make_unique<CommunityRepository>(*m_database);
    m_conversations = std::make_unique<ConversationRepository>(*m_database);
    m_voicePresence = std::make_unique<VoicePresenceRepository>(*m_database);
    m_messages = std::make_unique<MessageRepository>(*m_database);
    m_readStates = std::make_unique<ReadStateRepository>(*m_database);
    m_uploadSessions = std::make_unique<UploadSessionRepository>(*m_database);
    m_notifications = std::make_unique<NotificationRepository>(*m_database);
    m_notificationSettings = std::make_unique<NotificationSettingsRepository>(*m_database);
    // The access object was made in the constructor, before there was a database, so it receives
    // its repositories only now.
    m_hubAccess->useCommunity(*m_community);
    m_hubAccess->useConversations(*m_conversations);

    // Comes last because the seed is given the migrated database, the user repository and the
    // object store. It is called on each start with this option, not just for a new folder.
    if (m_options.seed == QLatin1String("demo")) {
        DemoSeed seed(*m_database, *m_users, *m_objectStore, *m_clock);
        if (!seed.run(error))
            return false;
    }
    return true;
}

// Requires a successful openStorage, since the repositories and key holders are dereferenced
// unchecked. Inside the method an object is created after the ones it takes; moving a block above
// one of its dependencies would dereference an empty pointer. Route objects add their handlers to
// the one shared router through registerRoutes.
void LocalService::buildRoutes() {
    m_legalCatalog = std::make_unique<LegalCatalog>(LegalCatalog::demo());
    // Both lifetimes are in seconds; the defaults are 900 (15 minutes) and 2592000 (30 days).
    m_sessionService = std::make_unique<SessionService>(
        *m_sessions, *m_users, *m_jwt, *m_clock,
        TokenLifetimes{m_options.accessTokenLifetimeSeconds, m_options.refreshTokenLifetimeSeconds});
    m_authenticator = std::make_unique<Authenticator>(*m_jwt, *m_sessions, *m_users, *m_clock);

    m_router = std::make_unique<Router>();
    m_authRoutes = std::make_unique<AuthRoutes>(*m_database, *m_users, *m_legalAcceptances, *m_legalCatalog,
                                                *m_sessionService, *m_handoffCodes, *m_clock);
    m_authRoutes->registerRoutes(*m_router);
    m_sessionRoutes = std::make_unique<SessionRoutes>(*m_authenticator, *m_sessions, *m_clock);
    m_sessionRoutes->registerRoutes(*m_router);
    m_legalRoutes = std::make_unique<LegalRoutes>(*m_legalCatalog);
    m_legalRoutes->registerRoutes(*m_router);
    m_userRoutes = std::make_unique<UserRoutes>(*m_authenticator, *m_users, *m_community, *m_announcer);
    m_userRoutes->registerRoutes(*m_router);
    // Stands here because the voice rooms take it and the server routes take the voice rooms. The
    // message service further down uses the same object.
    m_channelEvents = std::make_unique<ChannelEvents>(*m_announcer, *m_community);
    m_voiceRooms = std::make_unique<VoiceRooms>(*m_voicePresence, *m_community, *m_conversations, *m_users,
                                                *m_channelEvents, *m_announcer, *m_clock);
    m_serverRoutes =
        std::make_unique<ServerRoutes>(*m_authenticator, *m_community, *m_announcer, *m_voiceRooms);
    m_serverRoutes->registerRoutes(*m_router);
    m_notificationService = std::make_unique<NotificationService>(*m_notifications, *m_notificationSettings,
                                                                  *m_community, *m_announcer, *m_clock);
    m_notificationRoutes = std::make_unique<NotificationRoutes>(
        *m_authenticator, *m_community, *m_notifications, *m_notificationSettings, *m_notificationService,
        *m_announcer, *m_clock);
    m_notificationRoutes->registerRoutes(*m_router);
    m_messageService = std::make_unique<MessageService>(*m_messages, *m_uploadSessions, *m_channelEvents,
                                                        *m_notificationService, *m_storageLinks, *m_clock);
    // Only an unset option falls back to kBurstCount. An explicit 0 is passed on as 0, which lifts
    // the limit, and 5 is passed on as 5.
    m_sendPacing =
        std::make_unique<SendPacing>(*m_clock, m_options.sendBurstLimit.value_or(SendPacing::kBurstCount));
    m_messageRoutes =
        std::make_unique<MessageRoutes>(*m_authenticator, *m_community, *m_messages, *m_readStates,
                                        *m_messageService, *m_sendPacing, *m_storageLinks, *m_clock);
    m_messageRoutes->registerRoutes(*m_router);
    // Takes the same message service and pacing objects as the message routes, not a second set.
    m_commandRoutes = std::make_unique<CommandRoutes>(*m_authenticator, *m_community, *m_users,
                                                      *m_messageService, *m_sendPacing, *m_random, *m_clock);
    m_commandRoutes->registerRoutes(*m_router);
    m_uploadForms =
        std::make_unique<UploadForms>(*m_uploadSessions, *m_storageSigner, *m_storageLinks, *m_clock);
    m_attachmentRoutes = std::make_unique<AttachmentRoutes>(*m_authenticator, *m_community, *m_messageService,
                                                            *m_uploadForms, *m_storageLinks, *m_clock);
    m_attachmentRoutes->registerRoutes(*m_router);
    m_storageRoutes = std::make_unique<StorageRoutes>(*m_uploadSessions, *m_objectStore, *m_storageSigner,
                                                      *m_storageLinks, *m_clock);
    m_storageRoutes->registerRoutes(*m_router);

    m_conversationRoutes = std::make_unique<ConversationRoutes>(*m_authenticator, *m_conversations);
    m_conversationRoutes->registerRoutes(*m_router);
    // Shared by the voice routes and the media report routes, so it has to exist before both.
    m_voiceDropouts = std::make_unique<VoiceDropouts>(*m_voiceRooms, *m_clock);
    // The URL given here is the configured one; startMediaServer replaces it later if the
    // service's own server comes up.
    m_voiceRoutes = std::make_unique<VoiceRoutes>(*m_authenticator, *m_community, *m_conversations,
                                                  *m_voiceRooms, *m_voiceDropouts, *m_roomTokens,
                                                  *m_announcer, *m_clock, m_options.mediaUrl);
    m_voiceRoutes->registerRoutes(*m_router);
    m_mediaReportRoutes = std::make_unique<MediaReportRoutes>(
        RoomTokenIssuer::mediaReportBearer(m_voiceSecret), *m_voiceDropouts);
    m_mediaReportRoutes->registerRoutes(*m_router);

    m_hubEndpoint = std::make_unique<HubEndpoint>(*m_hub, *m_authenticator);
    m_hubEndpoint->registerRoutes(*m_router);

    m_server = std::make_unique<HttpServer>(*m_router);
    // The server gets a plain pointer. m_hubEndpoint keeps ownership and is destroyed after the
    // server.
    m_server->setStreamingEndpoint(m_hubEndpoint.get());
    // Without the option neither these objects nor their routes are created, and the server has no
    // interceptor or holder from here.
    if (m_options.testControls) {
        m_testControls = std::make_unique<TestControls>();
        m_testControlRoutes = std::make_unique<TestControlRoutes>(*m_testControls, *m_users, *m_handoffCodes,
                                                                  *m_announcer, *m_clock, *m_random);
        m_testControlRoutes->registerRoutes(*m_router);
        m_hubTestControlRoutes =
            std::make_unique<HubTestControlRoutes>(*m_hub, *m_hubEndpoint, *m_hubGrants, *m_users);
        m_hubTestControlRoutes->registerRoutes(*m_router);
        m_messageTestControlRoutes = std::make_unique<MessageTestControlRoutes>(
            *m_community, *m_messages, *m_messageService, *m_users, *m_storageLinks, *m_clock);
        m_messageTestControlRoutes->registerRoutes(*m_router);
        m_voiceTestControlRoutes =
            std::make_unique<VoiceTestControlRoutes>(*m_voiceRooms, *m_community, *m_conversations, *m_users);
        m_voiceTestControlRoutes->registerRoutes(*m_router);
        // Both lambdas capture a plain pointer, which stays valid because m_testControls outlives
        // m_server.
        m_server->addInterceptor([controls = m_testControls.get()](const HttpRequest& request) {
            return controls->intercept(request);
        });
        m_server->setHolder([controls = m_testControls.get()](const HttpRequest& request,
                                                              const HttpServer::Delivery& delivery) {
            return controls->hold(request, delivery);
        });
        qCWarning(lcService) << "test controls are enabled; never expose this instance";
    }
}

bool LocalService::start(QString* error) {
    if (!openStorage(error))
        return false;
    buildRoutes();
    // listen returns the port that was bound, so a request for port 0 may come back as 49152, for
    // example. A result of 0 therefore means failure, whatever port was asked for.
    m_port = m_server->listen(m_options.host, m_options.port);
    if (m_port == 0) {
        *error =
            QStringLiteral("cannot listen on %1 port %2").arg(m_options.host.toString()).arg(m_options.port);
        return false;
    }
    // The links were created before the port was known, so they learn their origin here.
    m_storageLinks->setOrigin(reachableOrigin());
    if (m_options.startMediaServer)
        startMediaServer();
    return true;
}

// Runs after listening because the configuration carries the service's own origin with the bound
// port. The key handed over comes from the same secret as the room token issuer.
void LocalService::startMediaServer() {
    m_mediaServer = std::make_unique<MediaServerProcess>(MediaServerProcess::Config{
        m_options.mediaServerScript, reachableOrigin(), RoomTokenIssuer::mediaServerKey(m_voiceSecret)});
    QString error;
    const QString url = m_mediaServer->start(&error);
    // An empty URL signals failure. The voice routes then keep the configured URL, and the process
    // object is dropped, which leaves the same state as when no media server was requested.
    if (url.isEmpty()) {
        qCWarning(lcMedia).noquote()
            << QStringLiteral("no media server: %1; voice joins hand out %2, where nobody answers")
                   .arg(error, m_options.mediaUrl);
        m_mediaServer.reset();
        return;
    }
    // Replaces the configured URL that the voice routes were built with.
    m_voiceRoutes->setMediaUrl(url);
    qCInfo(lcMedia).noquote() << "media server ready at" << url;
}
