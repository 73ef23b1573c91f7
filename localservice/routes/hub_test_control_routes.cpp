/*
 * Lets end-to-end tests steer the chat hub over HTTP: cut connections, make the transport refuse
 * clients, grant group access, push invocations and read back what happened. Apart from setFaults,
 * the handlers take a user name from the body or the query, resolve it through userNamed and then
 * act on the user's id. Input is checked in full before the hub, endpoint or access object is
 * touched, so a refused request changes nothing. The handlers keep no state of their own; effects
 * live in the objects passed to the constructor.
 */
#include "routes/hub_test_control_routes.h"

#include "core/logging.h"
#include "http/json_body.h"
#include "http/router.h"
#include "hub/chat_hub.h"
#include "hub/hub_endpoint.h"
#include "hub/hub_group_access.h"
#include "users/user_repository.h"

// Turns a missing user into the users.not_found error, which the handlers pass on unchanged as
// their answer.
Outcome<User> HubTestControlRoutes::userNamed(const QString& username) const {
    const std::optional<User> user = m_users.findByUsername(username);
    if (!user)
        return errors::notFound("users.not_found", "No user has that user name.");
    return *user;
}

HubTestControlRoutes::HubTestControlRoutes(ChatHub& hub, HubEndpoint& endpoint, GrantedGroupAccess& access,
                                           UserRepository& users)
    : m_hub(hub)
    , m_endpoint(endpoint)
    , m_access(access)
    , m_users(users) {}

// The lambdas capture this, so the object must live as long as the router can still call them.
// They take the request alone, with no signed-in caller: the user acted on is named in the
// request.
void HubTestControlRoutes::registerRoutes(Router& router) {
    router.add("POST", "/api/_test/hub/drop", [this](const HttpRequest& r) { return drop(r); });
    router.add("POST", "/api/_test/hub/faults", [this](const HttpRequest& r) { return setFaults(r); });
    router.add("GET", "/api/_test/hub/group-log", [this](const HttpRequest& r) { return groupLog(r); });
    router.add("POST", "/api/_test/hub/grants", [this](const HttpRequest& r) { return grant(r); });
    router.add("GET", "/api/_test/hub/connections", [this](const HttpRequest& r) { return connections(r); });
    router.add("POST", "/api/_test/hub/invoke", [this](const HttpRequest& r) { return invoke(r); });
}

// {username, afterJoins?}: breaks the user's connections now, or right after their
// afterJoins-th next group join (before its answer), to cut a group sync in the middle.
HttpResponse HubTestControlRoutes::drop(const HttpRequest& request) {
    const Outcome<QJsonObject> body = parseJsonObject(request);
    if (!body)
        return HttpResponse::error(body.error());
    const auto username = optionalString(body.value(), "username");
    const auto afterJoins = optionalInt(body.value(), "afterJoins");
    if (!username)
        return HttpResponse::error(username.error());
    if (!afterJoins)
        return HttpResponse::error(afterJoins.error());
    // An absent username becomes an empty string and goes through the same lookup, so it has no
    // error of its own.
    const Outcome<User> user = userNamed(username.value().value_or(QString()));
    if (!user)
        return HttpResponse::error(user.error());
    // Without afterJoins, or with zero or a negative number, the drop happens at once. With
    // afterJoins 2 the hub is armed for the second join from now, and the answer says 0 because
    // nothing has been dropped yet.
    if (afterJoins.value().value_or(0) > 0) {
        m_hub.dropUserAfterJoins(user->id, *afterJoins.value());
        return HttpResponse::json(QJsonObject{{"dropped", 0}});
    }
    return HttpResponse::json(QJsonObject{{"dropped", m_hub.dropUser(user->id)}});
}

// {refuseWebSockets?, refuseNextUpgrades?}
HttpResponse HubTestControlRoutes::setFaults(const HttpRequest& request) {
    const Outcome<QJsonObject> body = parseJsonObject(request);
    if (!body)
        return HttpResponse::error(body.error());
    const auto refuseWebSockets = optionalBool(body.value(), "refuseWebSockets");
    const auto refuseNextUpgrades = optionalInt(body.value(), "refuseNextUpgrades");
    // Both fields are checked before either is applied, so a bad refuseNextUpgrades cannot leave
    // refuseWebSockets half changed.
    if (!refuseWebSockets)
        return HttpResponse::error(refuseWebSockets.error());
    if (!refuseNextUpgrades)
        return HttpResponse::error(refuseNextUpgrades.error());
    // A reference, so the assignments below change the endpoint's own settings and not a copy.
    HubTransportFaults& faults = m_endpoint.faults();
    // The outer result says whether the field was valid, the inner optional whether it was there.
    // An absent field keeps its setting: {"refuseNextUpgrades": 3} leaves refuseWebSockets as it
    // was.
    if (refuseWebSockets.value())
        faults.refuseWebSockets = *refuseWebSockets.value();
    // A negative count is stored as 0, so -2 means the same as refusing none.
    if (refuseNextUpgrades.value())
        faults.refuseNextUpgrades = qMax(0, *refuseNextUpgrades.value());
    qCInfo(lcTestControls) << "hub faults: refuse WebSockets" << faults.refuseWebSockets
                           << "refuse next upgrades" << faults.refuseNextUpgrades;
    return HttpResponse::noContent();
}

// ?username=: every join and leave of the user's connections, oldest first.
HttpResponse HubTestControlRoutes::groupLog(const HttpRequest& request) {
    const Outcome<User> user = userNamed(request.query.queryItemValue("username"));
    if (!user)
        return HttpResponse::error(user.error());
    // Entries keep the order in which the hub returns them; a user without any gets an empty
    // array.
    QJsonArray entries;
    for (const ChatHub::GroupLogEntry& entry : m_hub.groupLog(user->id))
        entries.append(QJsonObject{
            {"connectionId", entry.connectionId}, {"action", entry.action}, {"group", entry.group}});
    return HttpResponse::json(entries);
}

// {username, kind: server|channel|conversation, id}: lets the user join that group.
HttpResponse HubTestControlRoutes::grant(const HttpRequest& request) {
    const Outcome<QJsonObject> body = parseJsonObject(request);
    if (!body)
        return HttpResponse::error(body.error());
    const Outcome<User> user = userNamed(body->value("username").toString());
    if (!user)
        return HttpResponse::error(user.error());
    const QString kind = body->value("kind").toString();
    const QString id = body->value("id").toString();
    // toString gives an empty string for anything that is not a JSON string, so {"id": 42} is
    // refused here just like a missing id.
    if (id.isEmpty())
        return HttpResponse::error(errors::invalidRequest("id is required.", "id"));
    // The match is exact and case-sensitive: "Server" ends in the error below. Whether the id
    // names an existing group is not checked here.
    if (kind == QLatin1String("server"))
        m_access.grant(GrantedGroupAccess::Kind::Server, user->id, id);
    else if (kind == QLatin1String("channel"))
        m_access.grant(GrantedGroupAccess::Kind::Channel, user->id, id);
    else if (kind == QLatin1String("conversation"))
        m_access.grant(GrantedGroupAccess::Kind::Conversation, user->id, id);
    else
        return HttpResponse::error(
            errors::invalidRequest("kind must be server, channel or conversation.", "kind"));
    return HttpResponse::noContent();
}

// ?username=: how many of the user's connections have a transport and are open.
HttpResponse HubTestControlRoutes::connections(const HttpRequest& request) {
    const Outcome<User> user = userNamed(request.query.queryItemValue("username"));
    if (!user)
        return HttpResponse::error(user.error());
    return HttpResponse::json(QJsonObject{{"open", m_hub.openConnectionCount(user->id)}});
}

// {username, event, arguments: [...]}: the user's connections receive that invocation as it stands,
// so clients can be shown payloads the service itself would never send.
HttpResponse HubTestControlRoutes::invoke(const HttpRequest& request) {
    const Outcome<QJsonObject> body = parseJsonObject(request);
    if (!body)
        return HttpResponse::error(body.error());
    const Outcome<User> user = userNamed(body->value("username").toString());
    if (!user)
        return HttpResponse::error(user.error());
    const QString event = body->value("event").toString();
    // The isArray test is needed because toArray would quietly turn a missing or wrong value into
    // an empty list. An empty array passes, for events without arguments.
    if (event.isEmpty() || !body->value("arguments").isArray())
        return HttpResponse::error(errors::invalidRequest("event and arguments are required.", "event"));
    // The answer is the same however many connections the user has, so a test that needs one open
    // should ask connections first.
    m_hub.sendRaw(user->id, event, body->value("arguments").toArray());
    return HttpResponse::noContent();
}
