/*
 * Declares the handlers behind account creation, login, token refresh and handoff codes, each
 * mapping one HttpRequest to one HttpResponse. None of them takes an AuthContext, so a caller
 * needs no session yet. The object keeps only references to what it is given, so all of that must
 * outlive it. The catalogue and clock are read-only here.
 */
#pragma once

#include "core/outcome.h"
#include "http/http_types.h"

class Clock;
class Database;
class HandoffCodeRepository;
class LegalAcceptanceRepository;
class LegalCatalog;
class Router;
class SessionService;
class UserRepository;

// Sign-in, registration, refresh and handoff exchange: everything that hands out a session.
class AuthRoutes {
public:
    AuthRoutes(Database& database, UserRepository& users, LegalAcceptanceRepository& acceptances,
               const LegalCatalog& catalog, SessionService& sessions, HandoffCodeRepository& handoffCodes,
               const Clock& clock);

    void registerRoutes(Router& router);

    HttpResponse registerAccount(const HttpRequest& request);
    HttpResponse login(const HttpRequest& request);
    HttpResponse refresh(const HttpRequest& request);
    HttpResponse exchangeHandoffCode(const HttpRequest& request);

private:
    Database& m_database;
    UserRepository& m_users;
    LegalAcceptanceRepository& m_acceptances;
    const LegalCatalog& m_catalog;
    SessionService& m_sessions;
    HandoffCodeRepository& m_handoffCodes;
    const Clock& m_clock;
};
