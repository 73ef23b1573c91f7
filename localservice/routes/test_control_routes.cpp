/*
 * Gives tests control over the service: ban users, plan failures, hold and release responses,
 * issue handoff codes, shift the clock and reseed chance, and inspect the requests received. The
 * handlers validate their input and then call one of the shared objects, mostly TestControls,
 * which keeps the planned failures, holds and request records. A hold and its release go through
 * the same heldRoute check, so both name a route in the same form. Handoff codes take their times
 * from the same shifted clock that shiftClock moves.
 */
#include "routes/test_control_routes.h"

#include "auth/handoff_code_repository.h"
#include "auth/opaque_tokens.h"
#include "core/clock.h"
#include "core/logging.h"
#include "core/random_source.h"
#include "events/announcer.h"
#include "http/json_body.h"
#include "http/router.h"
#include "testcontrols/test_controls.h"
#include "users/user_repository.h"

namespace {
// Five minutes, or 300000 ms.
constexpr qint64 kHandoffCodeLifetimeMs = 5 * 60 * 1000;

ApiError userNotFound() {
    return errors::notFound("users.not_found", "No user has that user name.");
}

// {method, path} of a hold or release; the test controls themselves are never held.
Outcome<std::pair<QByteArray, QString>> heldRoute(const HttpRequest& request) {
    const Outcome<QJsonObject> body = parseJsonObject(request);
    if (!body)
        return body.error();
    const auto method = optionalString(body.value(), "method");
    const auto path = optionalString(body.value(), "path");
    if (!method)
        return method.error();
    if (!path)
        return path.error();
    // Covers both a missing method and an empty one.
    if (method.value().value_or(QString()).isEmpty())
        return errors::invalidRequest("method is required.", "method");
    // "api/servers" without the leading slash is refused, and so are an empty and a missing path.
    if (!path.value() || !path.value()->startsWith(QLatin1Char('/')))
        return errors::invalidRequest("path must be an absolute request path.", "path");
    // Otherwise a test could hold the answer of the release request that is meant to end the hold.
    if (path.value()->startsWith(QLatin1String("/api/_test/")))
        return errors::invalidRequest("Test control requests cannot be held.", "path");
    // Upper-casing makes "post" and "POST" the same route, so a hold set with one spelling can be
    // released with the other.
    return std::make_pair(method.value()->toUpper().toLatin1(), *path.value());
}
} // namespace

// The clock and the random source are taken as their concrete, non-const types because shiftClock
// and reseed change them. Other holders of the same objects see the change.
TestControlRoutes::TestControlRoutes(TestControls& controls, UserRepository& users,
                                     HandoffCodeRepository& handoffCodes, Announcer& announcer,
                                     ShiftedClock& clock, SeededRandom& random)
    : m_controls(controls)
    , m_users(users)
    , m_handoffCodes(handoffCodes)
    , m_announcer(announcer)
    , m_clock(clock)
    , m_random(random) {}

void TestControlRoutes::registerRoutes(Router& router) {
    router.add("POST", "/api/_test/users/{username}/platform-ban",
               [this](const HttpRequest& r) { return setPlatformBan(r); });
    router.add("POST", "/api/_test/fail-next", [this](const HttpRequest& r) { return failNext(r); });
    router.add("GET", "/api/_test/request-count", [this](const HttpRequest& r) { return requestCount(r); });
    router.add("GET", "/api/_test/last-request", [this](const HttpRequest& r) { return lastRequest(r); });
    // A 302 to any URL, for the client's redirect checks.
    router.add("GET", "/api/_test/redirect", [](const HttpRequest& r) {
        const QString target = r.query.queryItemValue("to", QUrl::FullyDecoded);
        if (target.isEmpty())
            return HttpResponse::error(errors::invalidRequest("The query parameter to is required.", "to"));
        HttpResponse response;
        response.status = 302;
        // toEncoded percent-encodes what a header cannot carry as it is; a space in the target
        // becomes %20.
        response.location = QUrl(target).toEncoded();
        return response;
    });
    // ?method=&path=: the digests that the test controls report for that route, as an array of
    // strings. Both parameters are required.
    router.add("GET", "/api/_test/bearer-digests", [this](const HttpRequest& r) {
        const QString path = r.query.queryItemValue("path", QUrl::FullyDecoded);
        const QByteArray method = r.query.queryItemValue("method").toLatin1();
        if (path.isEmpty() || method.isEmpty())
            return HttpResponse::error(
                errors::invalidRequest("The query parameters method and path are required.", "path"));
        return HttpResponse::json(
            QJsonObject{{"digests", QJsonArray::fromStringList(m_controls.bearerDigests(method, path))}});
    });
    router.add("POST", "/api/_test/handoff-codes",
               [this](const HttpRequest& r) { return createHandoffCode(r); });
    router.add("POST", "/api/_test/hold", [this](const HttpRequest& r) { return hold(r); });
    router.add("POST", "/api/_test/release", [this](const HttpRequest& r) { return release(r); });
    router.add("PUT", "/api/_test/clock", [this](const HttpRequest& r) { return shiftClock(r); });
    router.add("PUT", "/api/_test/random", [this](const HttpRequest& r) { return reseed(r); });
    // ?method=&path=: how many responses are being held, so a test knows its request arrived.
    router.add("GET", "/api/_test/held", [this](const HttpRequest& r) {
        const QString path = r.query.queryItemValue("path", QUrl::FullyDecoded);
        const QByteArray method = r.query.queryItemValue("method").toLatin1();
        if (path.isEmpty() || method.isEmpty())
            return HttpResponse::error(
                errors::invalidRequest("The query parameters method and path are required.", "path"));
        return HttpResponse::json(QJsonObject{{"count", m_controls.heldCount(method, path)}});
    });
}

HttpResponse TestControlRoutes::setPlatformBan(const HttpRequest& request) {
    const Outcome<QJsonObject> body = parseJsonObject(request);
    if (!body)
        return HttpResponse::error(body.error());
    const auto banned = optionalBool(body.value(), "banned");
    if (!banned)
        return HttpResponse::error(banned.error());
    // This tests whether the field was present, not its value: {"banned": false} passes and lifts
    // the ban. The flag itself is *banned.value().
    if (!banned.value())
        return HttpResponse::error(errors::invalidRequest("banned (true or false) is required.", "banned"));

    const std::optional<User> user = m_users.findByUsername(request.pathParam("username"));
    if (!user)
        return HttpResponse::error(userNotFound());
    if (!m_users.setPlatformBanned(user->id, *banned.value()))
        return HttpResponse::error(errors::internal());
    // Announced only after the ban is stored, and only for a ban; lifting one is silent. The
    // earlier state is not compared, so banning a user twice announces it twice.
    if (*banned.value())
        m_announcer.announce("PlatformAccessRevoked", {hubGroups::user(user->id)}, {{"userId", user->id}});
    qCInfo(lcTestControls).noquote() << (*banned.value() ? "banned" : "unbanned") << user->username;
    return HttpResponse::noContent();
}

// Plans a failure for a route: the status and body to answer with, and how many times. Every field
// is checked before addFailure, so a bad request plans nothing.
HttpResponse TestControlRoutes::failNext(const HttpRequest& request) {
    const Outcome<QJsonObject> body = parseJsonObject(request);
    if (!body)
        return HttpResponse::error(body.error());
    const auto method = optionalString(body.value(), "method");
    const auto path = optionalString(body.value(), "path");
    const auto status = optionalInt(body.value(), "status");
    const auto count = optionalInt(body.value(), "count");
    if (!method)
        return HttpResponse::error(method.error());
    if (!path)
        return HttpResponse::error(path.error());
    if (!status)
        return HttpResponse::error(status.error());
    if (!count)
        return HttpResponse::error(count.error());
    if (!path.value() || !path.value()->startsWith(QLatin1Char('/')))
        return HttpResponse::error(errors::invalidRequest("path must be an absolute request path.", "path"));
    // 100 and 599 are both allowed; 99 and 600 are refused, as is a missing status.
    if (!status.value() || *status.value() < 100 || *status.value() > 599)
        return HttpResponse::error(errors::invalidRequest("status must be an HTTP status code.", "status"));
    // A missing count means one failure. An explicit 0 is refused, so it cannot be used to cancel
    // a plan.
    const int times = count.value().value_or(1);
    if (times < 1)
        return HttpResponse::error(errors::invalidRequest("count must be at least 1.", "count"));
    // The field named body inside the request's own JSON. Missing and null both end up as an empty
    // object through toObject. Strings, numbers and arrays are refused, since toObject would
    // silently make them empty as well.
    const QJsonValue failureBody = body.value().value("body");
    if (!failureBody.isUndefined() && !failureBody.isNull() && !failureBody.isObject())
        return HttpResponse::error(errors::invalidRequest("body must be a JSON object.", "body"));

    // A missing method is passed on as an empty one, whereas heldRoute insists on it.
    m_controls.addFailure({method.value().value_or(QString()).toLatin1(), *path.value(), *status.value(),
                           failureBody.toObject(), times});
    return HttpResponse::noContent();
}

HttpResponse TestControlRoutes::requestCount(const HttpRequest& request) {
    const QString path = request.query.queryItemValue("path", QUrl::FullyDecoded);
    if (path.isEmpty())
        return HttpResponse::error(errors::invalidRequest("The query parameter path is required.", "path"));
    // Optional here: without it the controls are asked with an empty method. Only the path is
    // required.
    const QByteArray method = request.query.queryItemValue("method").toLatin1();
    return HttpResponse::json(QJsonObject{{"count", m_controls.requestCount(method, path)}});
}

HttpResponse TestControlRoutes::lastRequest(const HttpRequest& request) {
    const QString path = request.query.queryItemValue("path", QUrl::FullyDecoded);
    const QByteArray method = request.query.queryItemValue("method").toLatin1();
    if (path.isEmpty() || method.isEmpty())
        return HttpResponse::error(
            errors::invalidRequest("The query parameters method and path are required.", "path"));
    const std::optional<QByteArray> body = m_controls.lastBody(method, path);
    // An empty optional means that no such request was recorded. A recorded request with an empty
    // body is different and gets an answer with an empty string.
    if (!body)
        return HttpResponse::error(errors::invalidRequest("No such request was received.", "path"));
    // The body as it arrived, wrapped so that any bytes survive.
    return HttpResponse::json(QJsonObject{{"body", QString::fromUtf8(*body)}});
}

// Issues a handoff code for a user by name, so that a test can exchange one without going through
// whatever normally creates it.
HttpResponse TestControlRoutes::createHandoffCode(const HttpRequest& request) {
    const Outcome<QJsonObject> body = parseJsonObject(request);
    if (!body)
        return HttpResponse::error(body.error());
    const std::optional<User> user = m_users.findByUsername(body.value().value("username").toString());
    if (!user)
        return HttpResponse::error(userNotFound());
    // Only the digest is given to the repository. The plain code exists just in this answer and
    // cannot be looked up again later.
    const QString code = newOpaqueToken();
    // Read once so that creation and expiry are exactly the lifetime apart: 1000000 gives an
    // expiry of 1300000. As this is the shifted clock, a test can outdate the code by moving the
    // time forward.
    const qint64 now = m_clock.nowMs();
    if (!m_handoffCodes.insert(tokenDigest(code), user->id, now, now + kHandoffCodeLifetimeMs))
        return HttpResponse::error(errors::internal());
    return HttpResponse::json(QJsonObject{{"code", code}});
}

// The response is worked out when the request arrives; only its delivery waits for release.
HttpResponse TestControlRoutes::hold(const HttpRequest& request) {
    // The route comes back as a pair: first is the upper-case method, second the path.
    const auto route = heldRoute(request);
    if (!route)
        return HttpResponse::error(route.error());
    m_controls.addHold(route->first, route->second);
    return HttpResponse::noContent();
}

// Needs the same method and path as the hold. The answer passes on what the controls report as
// released.
HttpResponse TestControlRoutes::release(const HttpRequest& request) {
    const auto route = heldRoute(request);
    if (!route)
        return HttpResponse::error(route.error());
    return HttpResponse::json(QJsonObject{{"released", m_controls.release(route->first, route->second)}});
}

// {shiftMs}: from now on the service's clock runs that far ahead (or behind) of the real one, so
// a test steps past an expiry without waiting; 0 puts it back.
HttpResponse TestControlRoutes::shiftClock(const HttpRequest& request) {
    const Outcome<QJsonObject> body = parseJsonObject(request);
    if (!body)
        return HttpResponse::error(body.error());
    const QJsonValue shift = body->value("shiftMs");
    const double shiftMs = shift.toDouble();
    // The round trip through qint64 catches fractions: 1.5 becomes 1, which differs, and is
    // refused. Negative whole numbers such as -60000 pass and set the clock back.
    if (!shift.isDouble() || shiftMs != double(qint64(shiftMs)))
        return HttpResponse::error(errors::invalidRequest("shiftMs must be a whole number.", "shiftMs"));
    m_clock.setShiftMs(qint64(shiftMs));
    qCInfo(lcTestControls) << "the clock is shifted by" << m_clock.shiftMs() << "ms";
    // Both values are read back from the clock, so the test learns the time that the service now
    // uses.
    return HttpResponse::json(QJsonObject{{"shiftMs", m_clock.shiftMs()}, {"nowMs", m_clock.nowMs()}});
}

// {seed}: chance (the bots' dice) repeats from here on.
HttpResponse TestControlRoutes::reseed(const HttpRequest& request) {
    const Outcome<QJsonObject> body = parseJsonObject(request);
    if (!body)
        return HttpResponse::error(body.error());
    const QJsonValue seed = body->value("seed");
    // The default of -1 makes a missing or non-numeric seed fail the range test as well.
    const double value = seed.toDouble(-1);
    // The upper bound is the largest quint32. The range is tested before the cast, so only values
    // that fit reach it; 2.5 is then refused because it becomes 2.
    if (!seed.isDouble() || value < 0 || value > 4294967295.0 || value != double(qint64(value)))
        return HttpResponse::error(
            errors::invalidRequest("seed must be a whole number from 0 to 4294967295.", "seed"));
    // After the checks the value is whole and in range, so neither conversion changes it. Sending
    // the same seed again restarts the same sequence.
    m_random.reseed(quint32(qint64(value)));
    qCInfo(lcTestControls) << "chance is reseeded with" << quint32(qint64(value));
    return HttpResponse::noContent();
}
