/*
 * Drives the sign-in page from typed fields to a stored session. Setters update the fields and
 * signal changes, switchMode flips between login and registration and fetches the agreements when
 * they are first needed, and submitForm sends the request for the current mode. A successful
 * answer goes to the AuthStore, a failed one becomes the form's error text. Coroutines check that
 * the form still exists after each await, and agreement loads also check that the mode has not
 * changed.
 */
#include "account/sign_in_form.h"

#include "account/auth_api.h"
#include "account/auth_store.h"
#include "i18n/i18n.h"

#include <QJsonObject>
#include <QPointer>

namespace zephrin {

SignInForm::SignInForm(AuthApi& api, AuthStore& auth, const I18n& i18n, QObject* parent)
    : QObject(parent)
    , m_api(api)
    , m_auth(auth)
    , m_i18n(i18n) {}

// Works from the whole catalog on each call; a document without the flag counts as not required.
// Empty until the agreements are loaded.
QJsonArray SignInForm::requiredDocuments() const {
    QJsonArray required;
    for (const auto& document : m_documents) {
        if (document.toObject().value(QStringLiteral("requiredForRegistration")).toBool())
            required.append(document);
    }
    return required;
}

QVariantList SignInForm::documents() const {
    return requiredDocuments().toVariantList();
}

QVariantMap SignInForm::readerDocument() const {
    if (m_readerSlug.isEmpty())
        return {};
    // Searches the whole catalog, not just the required documents. An unknown slug gives an empty
    // map, as a closed reader does.
    for (const auto& document : m_documents) {
        if (document.toObject().value(QStringLiteral("slug")).toString() == m_readerSlug)
            return document.toObject().toVariantMap();
    }
    return {};
}

void SignInForm::setUsername(const QString& value) {
    // Lowering before the comparison means that typing "Ann" over "ann" changes nothing and emits
    // no signal.
    assignField(m_fields.username, value.toLower());
}

void SignInForm::assignField(QString& field, const QString& value) {
    // Stops the loop of a two-way binding, where a signal makes the view write the same value
    // back.
    if (value == field)
        return;
    field = value;
    emit fieldsChanged();
}

void SignInForm::setDisplayName(const QString& value) {
    assignField(m_fields.displayName, value);
}
void SignInForm::setEmail(const QString& value) {
    assignField(m_fields.email, value);
}
void SignInForm::setIdentifier(const QString& value) {
    assignField(m_fields.identifier, value);
}
void SignInForm::setPassword(const QString& value) {
    assignField(m_fields.password, value);
}

void SignInForm::setError(const QString& error) {
    if (error == m_error)
        return;
    m_error = error;
    emit errorChanged();
}

void SignInForm::setBusy(bool busy) {
    if (busy == m_busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

void SignInForm::switchMode() {
    m_mode = registerMode() ? SignInMode::Login : SignInMode::Register;
    ++m_modeGeneration; // an agreements request of the old mode is dropped when it returns
    setError({});
    m_legalLoadError.clear();
    // A dropped request returns before it resets this flag, so it has to be reset here.
    m_legalLoading = false;
    m_readerSlug.clear();
    m_accepted.clear();
    // Carries over what was typed for registration, the email first: with no email and the user
    // name "ann", the identifier becomes "ann". An identifier already typed is kept.
    if (m_fields.identifier.isEmpty()) {
        m_fields.identifier = !m_fields.email.isEmpty() ? m_fields.email : m_fields.username;
        emit fieldsChanged();
    }
    emit modeChanged();
    emit fieldsChanged(); // the rules depend on the mode
    emit legalChanged();
    // The catalog is kept once loaded, so later switches to registration reuse it. After a failed
    // or dropped load, switching back tries again.
    if (registerMode() && !m_legalLoaded)
        loadAgreements();
}

void SignInForm::setAccepted(const QString& slug, bool accepted) {
    if (accepted) {
        // Records the version on show together with the slug, because submitForm compares
        // versions. A slug outside the required documents is not recorded.
        for (const auto& document : requiredDocuments()) {
            const auto object = document.toObject();
            if (object.value(QStringLiteral("slug")).toString() == slug)
                m_accepted.insert(slug, object.value(QStringLiteral("version")).toString());
        }
    } else {
        m_accepted.remove(slug);
    }
    emit legalChanged();
}

void SignInForm::openReader(const QString& slug) {
    m_readerSlug = slug;
    emit legalChanged();
}

void SignInForm::closeReader() {
    m_readerSlug.clear();
    emit legalChanged();
}

QCoro::Task<> SignInForm::loadAgreements() {
    QPointer self(this);
    // Example: registration opens at generation 1, and going back to login makes it 2. The answer
    // still carries 1 and is ignored, m_legalLoaded stays false, and the next switch loads afresh.
    const int generation = m_modeGeneration;
    m_legalLoading = true;
    m_legalLoadError.clear();
    emit legalChanged();

    const auto result = co_await m_api.legalCatalog();
    if (!self || generation != m_modeGeneration)
        co_return;
    if (result.ok()) {
        m_documents = result.value();
        m_legalLoaded = true;
    } else if (!result.error().isSessionEnded()) {
        m_legalLoadError =
            describeApiError(result.error(), m_i18n, QStringLiteral("login.error.legalUnavailable"));
    }
    m_legalLoading = false;
    emit legalChanged();
}

void SignInForm::showError(const ApiError& error) {
    setError(describeApiError(error, m_i18n, QStringLiteral("login.error.generic")));
}

QCoro::Task<> SignInForm::submitForm() {
    // A repeated submit while one is running, or with a field that breaks the rules, does nothing
    // and shows no error.
    if (m_busy || !invalidFields().isEmpty())
        co_return;
    QPointer self(this);
    setError({});
    setBusy(true);

    // A placeholder, since the outcome needs a value before the mode's branch assigns the real
    // one.
    ApiOutcome<SessionRecord> outcome = ApiError{};
    if (registerMode()) {
        const QJsonArray required = requiredDocuments();
        // Registration does not go ahead without at least one required document, so a catalog that
        // failed to load stops it here too.
        if (m_legalLoading || required.isEmpty()) {
            setError(m_i18n.translate(QStringLiteral("login.error.legalLoadingRetry")));
            setBusy(false);
            co_return;
        }
        RegistrationRequest request{
            m_fields.username, m_fields.displayName, m_fields.email, m_fields.password, {}};
        for (const auto& document : required) {
            const auto object = document.toObject();
            const QString slug = object.value(QStringLiteral("slug")).toString();
            const QString version = object.value(QStringLiteral("version")).toString();
            // Consent holds for one version: if "1" was accepted and the catalog says "2", this
            // fails. A document never accepted gives an empty string, which fails against any
            // version text.
            if (m_accepted.value(slug).toString() != version) {
                setError(m_i18n.translate(QStringLiteral("login.error.legalAcceptanceRequired")));
                setBusy(false);
                co_return;
            }
            request.acceptedLegalDocuments.append({slug, version});
        }
        outcome = co_await m_api.registerAccount(std::move(request));
    } else {
        outcome = co_await m_api.login(m_fields.identifier, m_fields.password);
    }
    if (!self)
        co_return;

    if (outcome.ok()) {
        const SessionRecord& record = outcome.value();
        m_auth.setAuth(record.user, record.accessToken, record.refreshToken);
    } else if (!outcome.error().isSessionEnded()) {
        setError(describeApiError(outcome.error(), m_i18n, QStringLiteral("login.error.generic")));
    }
    // Checked again because setAuth announces a sign-in, and the page may close in response and
    // take the form with it.
    if (self)
        setBusy(false);
}

} // namespace zephrin
