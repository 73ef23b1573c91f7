/*
 * Declares a group of HTTP handlers that share collaborators held by reference. The handlers are
 * private and have one shape, an HttpRequest in and an HttpResponse out, so other code reaches
 * them through registerRoutes and a Router. Nothing passed to the constructor is owned here.
 */
#pragma once

#include "http/http_types.h"

class Announcer;
class Clock;
class HandoffCodeRepository;
class Router;
class SeededRandom;
class ShiftedClock;
class TestControls;
class UserRepository;

// /api/_test/...: levers for end-to-end tests. Registered only with --test-controls.
class TestControlRoutes {
public:
    TestControlRoutes(TestControls& controls, UserRepository& users, HandoffCodeRepository& handoffCodes,
                      Announcer& announcer, ShiftedClock& clock, SeededRandom& random);

    void registerRoutes(Router& router);

private:
    HttpResponse setPlatformBan(const HttpRequest& request);
    HttpResponse failNext(const HttpRequest& request);
    HttpResponse requestCount(const HttpRequest& request);
    HttpResponse lastRequest(const HttpRequest& request);
    HttpResponse createHandoffCode(const HttpRequest& request);
    HttpResponse hold(const HttpRequest& request);
    HttpResponse release(const HttpRequest& request);
    HttpResponse shiftClock(const HttpRequest& request);
    HttpResponse reseed(const HttpRequest& request);

    // References cannot be reseated, so the objects given to the constructor must outlive this
    // one.
    TestControls& m_controls;
    UserRepository& m_users;
    HandoffCodeRepository& m_handoffCodes;
    Announcer& m_announcer;
    ShiftedClock& m_clock;
    SeededRandom& m_random;
};
