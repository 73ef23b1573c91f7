/*
 * Holds the whole service in one object: the options, the bound port and a unique_ptr for each
 * part. A caller constructs it from parsed options, calls start and, if that returns true, reads
 * the port or base URL. Declaration order matters, because members are destroyed in reverse and a
 * part stands below those it is built from. The part types are only forward declared, so code that
 * creates or deletes them belongs in the source file that includes their headers.
 */
#pragma once

#include "app/command_line.h"

#include <QString>
#include <memory>

class Announcer;
class AttachmentRoutes;
class ChannelEvents;
class ChatHub;
class CommandRoutes;
class CommunityGroupAccess;
class GrantedGroupAccess;
class HubEndpoint;
class HubTestControlRoutes;
class AuthRoutes;
class Authenticator;
class Clock;
class CommunityRepository;
class ConversationRepository;
class ConversationRoutes;
class Database;
class HandoffCodeRepository;
class HttpServer;
class JwtCodec;
class LegalAcceptanceRepository;
class LegalCatalog;
class LegalRoutes;
class MediaReportRoutes;
class MediaServerProcess;
class MessageRepository;
class MessageRoutes;
class MessageService;
class MessageTestControlRoutes;
class RoomTokenIssuer;
class NotificationRepository;
class NotificationRoutes;
class NotificationService;
class NotificationSettingsRepository;
class ObjectStore;
class ReadStateRepository;
class Router;
class SeededRandom;
class SendPacing;
class SessionRepository;
class ServerRoutes;
class SessionRoutes;
class SessionService;
class ShiftedClock;
class StorageLinks;
class StorageRoutes;
class StorageSigner;
class SystemClock;
class TestControlRoutes;
class TestControls;
class UploadForms;
class UploadSessionRepository;
class UserRepository;
class UserRoutes;
class VoiceDropouts;
class VoicePresenceRepository;
class VoiceRooms;
class VoiceRoutes;
class VoiceTestControlRoutes;

// The composition root: builds every part of the service in dependency order and owns them.
class LocalService {
public:
    // Opens no folder, database or port; that is left to start.
    explicit LocalService(ServiceOptions options);
    // Defined in the source file because unique_ptr needs the complete types to delete its
    // objects.
    ~LocalService();

    // Opens the data folder and database, migrates, seeds, and starts listening.
    bool start(QString* error);
    // 0 until start has listened, then the bound port, which differs from the port option when
    // that is 0.
    quint16 port() const { return m_port; }
    QString baseUrl() const;

private:
    bool openStorage(QString* error);
    // Returns no status and checks no pointer, so it may run only after openStorage returned true.
    void buildRoutes();
    // Where clients reach the service: the listening address, loopback for a wildcard one.
    QString reachableOrigin() const;
    // Starts the service's own media server and hands out its URL; without it, joins keep
    // handing out --media-url.
    void startMediaServer();

    // Stays as configured after construction: the URL of the service's own media server goes to
    // the voice routes and not into mediaUrl.
    ServiceOptions m_options;
    quint16 m_port = 0;

    // Real time beneath m_clock. Parts that need a clock are given m_clock, so a shift reaches
    // them all.
    std::unique_ptr<SystemClock> m_systemClock;
    std::unique_ptr<ShiftedClock> m_clock;  // shifted only through the test controls
    std::unique_ptr<SeededRandom> m_random; // reseeded only through the test controls
    // Who may join which hub group: membership, plus what the test controls grant.
    std::unique_ptr<GrantedGroupAccess> m_hubGrants;
    std::unique_ptr<CommunityGroupAccess> m_hubAccess;
    std::unique_ptr<Announcer> m_announcer; // the hub
    // Not owned: the same object as m_announcer, valid as long as that one is.
    ChatHub* m_hub = nullptr;
    // Empty until openStorage; the repositories below refer to it and are destroyed before it.
    std::unique_ptr<Database> m_database;
    std::unique_ptr<JwtCodec> m_jwt;
    std::unique_ptr<UserRepository> m_users;
    std::unique_ptr<SessionRepository> m_sessions;
    std::unique_ptr<HandoffCodeRepository> m_handoffCodes;
    std::unique_ptr<LegalAcceptanceRepository> m_legalAcceptances;
    std::unique_ptr<CommunityRepository> m_community;
    std::unique_ptr<ConversationRepository> m_conversations;
    std::unique_ptr<VoicePresenceRepository> m_voicePresence;
    // Empty until openStorage loads or creates it.
    QByteArray m_voiceSecret;
    std::unique_ptr<RoomTokenIssuer> m_roomTokens;
    std::unique_ptr<MessageRepository> m_messages;
    std::unique_ptr<ReadStateRepository> m_readStates;
    std::unique_ptr<ObjectStore> m_objectStore;
    std::unique_ptr<StorageSigner> m_storageSigner;
    // Has no origin from this class until start has listened.
    std::unique_ptr<StorageLinks> m_storageLinks;
    std::unique_ptr<UploadSessionRepository> m_uploadSessions;
    std::unique_ptr<NotificationRepository> m_notifications;
    std::unique_ptr<NotificationSettingsRepository> m_notificationSettings;
    std::unique_ptr<UploadForms> m_uploadForms;
    std::unique_ptr<LegalCatalog> m_legalCatalog;
    std::unique_ptr<SessionService> m_sessionService;
    std::unique_ptr<Authenticator> m_authenticator;
    std::unique_ptr<ChannelEvents> m_channelEvents;
    std::unique_ptr<VoiceRooms> m_voiceRooms;
    std::unique_ptr<VoiceDropouts> m_voiceDropouts;
    std::unique_ptr<NotificationService> m_notificationService;
    std::unique_ptr<MessageService> m_messageService;
    std::unique_ptr<SendPacing> m_sendPacing;
    // Null unless the testControls option is set, as are the four test control route objects
    // below.
    std::unique_ptr<TestControls> m_testControls;
    std::unique_ptr<HubEndpoint> m_hubEndpoint;

    // The destructor resets this by hand, since reverse declaration order alone would destroy the
    // route objects below while their handlers were still registered.
    std::unique_ptr<Router> m_router;
    std::unique_ptr<AuthRoutes> m_authRoutes;
    std::unique_ptr<SessionRoutes> m_sessionRoutes;
    std::unique_ptr<LegalRoutes> m_legalRoutes;
    std::unique_ptr<UserRoutes> m_userRoutes;
    std::unique_ptr<NotificationRoutes> m_notificationRoutes;
    std::unique_ptr<ServerRoutes> m_serverRoutes;
    std::unique_ptr<MessageRoutes> m_messageRoutes;
    std::unique_ptr<CommandRoutes> m_commandRoutes;
    std::unique_ptr<AttachmentRoutes> m_attachmentRoutes;
    std::unique_ptr<StorageRoutes> m_storageRoutes;
    std::unique_ptr<ConversationRoutes> m_conversationRoutes;
    std::unique_ptr<VoiceRoutes> m_voiceRoutes;
    std::unique_ptr<MediaReportRoutes> m_mediaReportRoutes;
    std::unique_ptr<TestControlRoutes> m_testControlRoutes;
    std::unique_ptr<HubTestControlRoutes> m_hubTestControlRoutes;
    std::unique_ptr<MessageTestControlRoutes> m_messageTestControlRoutes;
    std::unique_ptr<VoiceTestControlRoutes> m_voiceTestControlRoutes;
    // Built on m_router and given plain pointers to m_hubEndpoint and m_testControls, so it has to
    // be destroyed before all three.
    std::unique_ptr<HttpServer> m_server;
    // Last: stopped first, while everything it reports to still exists.
    std::unique_ptr<MediaServerProcess> m_mediaServer;
};
