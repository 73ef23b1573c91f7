/*
 * Creates accounts and opens or renews sessions from JSON requests. Registration validates the
 * body first, then looks for conflicts, and only then writes the user, the accepted documents and
 * the session inside one transaction. Login and the handoff exchange each identify a user in their
 * own way, refuse a banned one and open a session; refresh passes its token to the session
 * service. Every session result leaves through answer(), which turns an Outcome into either JSON
 * or an error response.
 */
#include "routes/auth_routes.h"

#include "auth/credential_rules.h"
#include "auth/handoff_code_repository.h"
#include "auth/opaque_tokens.h"
#include "auth/passwords.h"
#include "auth/session_service.h"
#include "core/clock.h"
#include "core/logging.h"
#include "db/database.h"
#include "http/json_body.h"
#include "http/router.h"
#include "legal/legal_acceptance_repository.h"
#include "legal/legal_catalog.h"
#include "users/user_repository.h"

#include <QJsonArray>
#include <QUuid>

namespace {
// Compared with QString::size(), which counts UTF-16 units, so an emoji outside the basic plane
// counts as two.
constexpr int kPasswordMaxLength = 1024;

HttpResponse answer(const Outcome<QJsonObject>& outcome) {
    return outcome ? HttpResponse::json(outcome.value()) : HttpResponse::error(outcome.error());
}

// Reads a field that must be a string; anything else counts as missing.
QString stringField(const QJsonObject& body, const QString& field) {
    // toString() does not convert: the number 42 gives an empty string just as an absent field
    // does, so callers only need to test for emptiness.
    return body.value(field).toString();
}

using AcceptedDocuments = std::vector<std::pair<QString, QString>>;

// An absent or null list means nothing was accepted and is no error by itself; whether that is
// enough is decided by missingRequiredDocuments. A value of another type is rejected.
Outcome<AcceptedDocuments> readAcceptedDocuments(const QJsonObject& body) {
    const QJsonValue value = body.value("acceptedLegalDocuments");
    AcceptedDocuments accepted;
    if (value.isUndefined() || value.isNull())
        return accepted;
    if (!value.isArray())
        return errors::invalidRequest("acceptedLegalDocuments must be a list.", "acceptedLegalDocuments");
    for (const QJsonValue& entry : value.toArray()) {
        // An entry that is not an object becomes an empty one, so it is skipped like an entry
        // without slug or version. If it stood for a required document, that document is then
        // reported as missing.
        const QJsonObject object = entry.toObject();
        const QString slug = object.value("slug").toString();
        const QString version = object.value("version").toString();
        if (!slug.isEmpty() && !version.isEmpty())
            accepted.emplace_back(slug, version);
    }
    return accepted;
}

// The required documents not accepted at their current version.
QStringList missingRequiredDocuments(const LegalCatalog& catalog, const AcceptedDocuments& accepted) {
    QStringList missing;
    for (const LegalDocument& document : catalog.documents()) {
        if (!document.requiredForRegistration)
            continue;
        // Slug and version must both match exactly. With the catalog at version "2", an acceptance
        // of "1" leaves the document in the missing list.
        const bool found = std::any_of(accepted.begin(), accepted.end(), [&](const auto& entry) {
            return entry.first == document.slug && entry.second == document.version;
        });
        if (!found)
            missing.append(document.slug);
    }
    return missing;
}

// Only acceptances of documents that exist at that version are worth recording.
AcceptedDocuments currentAcceptances(const LegalCatalog& catalog, const AcceptedDocuments& accepted) {
    // Optional documents are kept too, as long as the accepted version is the catalog's. Unknown
    // slugs and old versions are dropped without an error.
    AcceptedDocuments current;
    for (const auto& entry : accepted) {
        for (const LegalDocument& document : catalog.documents()) {
            if (document.slug == entry.first && document.version == entry.second)
                current.push_back(entry);
        }
    }
    return current;
}
} // namespace

AuthRoutes::AuthRoutes(Database& database, UserRepository& users, LegalAcceptanceRepository& acceptances,
                       const LegalCatalog& catalog, SessionService& sessions,
                       HandoffCodeRepository& handoffCodes, const Clock& clock)
    : m_database(database)
    , m_users(users)
    , m_acceptances(acceptances)
    , m_catalog(catalog)
    , m_sessions(sessions)
    , m_handoffCodes(handoffCodes)
    , m_clock(clock) {}

// The handlers capture `this`, so this object must outlive the router's use of them.
void AuthRoutes::registerRoutes(Router& router) {
    router.add("POST", "/api/auth/register", [this](const HttpRequest& r) { return registerAccount(r); });
    router.add("POST", "/api/auth/login", [this](const HttpRequest& r) { return login(r); });
    router.add("POST", "/api/auth/refresh", [this](const HttpRequest& r) { return refresh(r); });
    router.add("POST", "/api/auth/handoff/exchange",
               [this](const HttpRequest& r) { return exchangeHandoffCode(r); });
}

HttpResponse AuthRoutes::registerAccount(const HttpRequest& request) {
    const Outcome<QJsonObject> body = parseJsonObject(request);
    if (!body)
        return HttpResponse::error(body.error());

    // Username, email and display name are trimmed before they are checked, so the limits apply to
    // what gets stored. The password is taken as typed, because spaces may be part of it; login
    // treats it the same way.
    const QString username = stringField(body.value(), "username").trimmed();
    if (!credentialRules::isValidUsername(username))
        return HttpResponse::error(errors::usernameInvalid());
    const QString email = stringField(body.value(), "email").trimmed();
    if (!credentialRules::isValidEmail(email))
        return HttpResponse::error(errors::emailInvalid());
    const QString password = stringField(body.value(), "password");
    if (password.size() < credentialRules::kPasswordMinLength || password.size() > kPasswordMaxLength)
        return HttpResponse::error(
            errors::invalidRequest(QStringLiteral("The password must have at least %1 characters.")
                                       .arg(credentialRules::kPasswordMinLength),
                                   "password"));
    QString displayName = stringField(body.value(), "displayName").trimmed();
    if (displayName.size() > credentialRules::kDisplayNameMaxLength)
        return HttpResponse::error(
            errors::invalidRequest(QStringLiteral("The display name can have at most %1 characters.")
                                       .arg(credentialRules::kDisplayNameMaxLength),
                                   "displayName"));
    // An absent, non-string or blank display name ends up here, so an account is not created with
    // an empty one.
    if (displayName.isEmpty())
        displayName = username;

    const Outcome<AcceptedDocuments> accepted = readAcceptedDocuments(body.value());
    if (!accepted)
        return HttpResponse::error(accepted.error());
    // Refused before anything is stored, and the error carries all the missing slugs, so a client
    // can ask for them in one go.
    const QStringList missing = missingRequiredDocuments(m_catalog, accepted.value());
    if (!missing.isEmpty())
        return HttpResponse::error(errors::legalDocumentsRequired(missing));

    // These lookups give the caller a specific reason. If insert() itself fails later, the answer
    // is only an internal error.
    if (m_users.usernameExists(username))
        return HttpResponse::error(errors::usernameTaken());
    if (m_users.emailExists(email))
        return HttpResponse::error(errors::emailTaken());

    User user;
    user.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    user.username = username;
    user.displayName = displayName;
    user.email = email;
    // Hashing is done before the transaction starts, so the transaction does not stay open during
    // it. An empty result counts as failure and stops the registration before an account without a
    // password hash is stored.
    user.passwordHash = hashPassword(password);
    user.createdAtMs = m_clock.nowMs();
    if (user.passwordHash.isEmpty())
        return HttpResponse::error(errors::internal());

    // Stays empty when the user or the acceptances could not be stored, and holds an error when
    // opening the session failed. The failure answer below uses this to choose between an internal
    // error and the session's own.
    std::optional<Outcome<QJsonObject>> session;
    const bool created = m_database.transaction([&] {
        // The user goes first because the acceptances and the session refer to it. Each step runs
        // only if the one before succeeded, and the acceptances carry the account's creation time.
        if (!m_users.insert(user) ||
            !m_acceptances.record(user.id, currentAcceptances(m_catalog, accepted.value()), user.createdAtMs))
            return false;
        session = m_sessions.open(user, ClientInfo::fromRequest(request));
        return session->ok();
    });
    if (!created)
        return HttpResponse::error(session ? session->error() : errors::internal());
    qCInfo(lcUsers).noquote() << "registered" << user.username;
    // Holds a value here: the lambda returns true only after session->ok() did.
    return answer(*session);
}

HttpResponse AuthRoutes::login(const HttpRequest& request) {
    const Outcome<QJsonObject> body = parseJsonObject(request);
    if (!body)
        return HttpResponse::error(body.error());
    const QString identifier = stringField(body.value(), "identifier").trimmed();
    if (identifier.isEmpty())
        return HttpResponse::error(errors::credentialRequired());
    const QString password = stringField(body.value(), "password");

    const std::optional<User> user = m_users.findByIdentifier(identifier);
    // An unknown identifier, an empty password and a wrong one get the same answer, so it does not
    // tell which accounts exist. The `!user` test must stay first, since the last one dereferences
    // user.
    if (!user || password.isEmpty() || !verifyPassword(password, user->passwordHash))
        return HttpResponse::error(errors::invalidCredentials());
    // Checked after the password so that a ban is not revealed to someone who does not know it.
    if (user->platformBanned)
        return HttpResponse::error(errors::platformBanned());
    return answer(m_sessions.open(*user, ClientInfo::fromRequest(request)));
}

HttpResponse AuthRoutes::refresh(const HttpRequest& request) {
    const Outcome<QJsonObject> body = parseJsonObject(request);
    if (!body)
        return HttpResponse::error(body.error());
    const QString token = stringField(body.value(), "token").trimmed();
    // An empty token is answered like an invalid one and does not reach the session service.
    if (token.isEmpty())
        return HttpResponse::error(errors::refreshTokenInvalid());
    return answer(m_sessions.refresh(token, ClientInfo::fromRequest(request)));
}

HttpResponse AuthRoutes::exchangeHandoffCode(const HttpRequest& request) {
    const Outcome<QJsonObject> body = parseJsonObject(request);
    if (!body)
        return HttpResponse::error(body.error());
    const QString code = stringField(body.value(), "code").trimmed();
    if (code.isEmpty())
        return HttpResponse::error(errors::handoffCodeRequired());

    // The repository is given only the digest, so whatever stores a code must key it with the same
    // tokenDigest. Trimming comes before, because one extra space would produce another digest.
    // The current time is passed along for the repository to judge the code by.
    const std::optional<QString> userId = m_handoffCodes.consume(tokenDigest(code), m_clock.nowMs());
    if (!userId)
        return HttpResponse::error(errors::handoffCodeInvalid());
    // A user who no longer exists is reported as an invalid code, so the answer does not say that
    // the code itself was found.
    const std::optional<User> user = m_users.findById(*userId);
    if (!user)
        return HttpResponse::error(errors::handoffCodeInvalid());
    // This path opens a session without going through login(), so it needs its own ban check.
    if (user->platformBanned)
        return HttpResponse::error(errors::platformBanned());
    return answer(m_sessions.open(*user, ClientInfo::fromRequest(request)));
}
