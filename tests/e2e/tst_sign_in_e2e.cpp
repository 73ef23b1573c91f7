/*
 * Drives registration, sign-in, session revocation, handoff codes and sign-out with real client
 * objects against a local service that is started once for the class. The tests build their own
 * clients, but accounts and request counts stay in the shared service from one test to the next,
 * so usernames come from a running counter and request counts are compared before and after a
 * step. A separate control client arranges failures and reads back what the service received.
 * Coroutines are run to their end with waitFor, while loading started by a form's mode switch is
 * polled.
 */
#include "account/auth_api.h"
#include "account/session_list.h"
#include "account/sign_in_form.h"
#include "client_fixture.h"
#include "i18n/i18n.h"
#include "session/session.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace zephrin;
using namespace zephrin::testing;

// A signed-out client with the session's objects, against the local service.
struct SignInFixture : ClientFixture {
    explicit SignInFixture(const QUrl& origin)
        : ClientFixture(origin) {
        // Several tests compare whole English messages, so the locale is set outright instead of
        // resting on the callback's answer.
        i18n.setLocale(Locale::En);
    }

    // The order of these members matters: they are built from top to bottom after the base class,
    // so i18n exists when the session receives it, and the session exists when the form is made
    // from it.
    I18n i18n{[] { return QStringLiteral("en-US"); }};
    Session session{{endpoints, http, tokens, hooks, i18n, localStorage, sessionStorage}};
    SignInForm* form = session.account()->newSignInForm(&session);
};

class TestSignInE2e : public QObject {
    Q_OBJECT

    std::unique_ptr<LocalServiceProcess> m_service;
    std::unique_ptr<TestHttpClient> m_control;
    int m_accounts = 0;

    // A missing or non-numeric count reads as 0, so callers compare two readings instead of
    // relying on one number.
    int count(const QString& method, const QString& path) {
        return m_control->get(QStringLiteral("/api/_test/request-count?method=%1&path=%2").arg(method, path))
            .json()
            .value("count")
            .toInt();
    }

    // The service reports the body as text, which is parsed again here. Without a recorded JSON
    // object the result is empty, so a test that a field is absent needs a second check on a field
    // that must be present.
    QJsonObject lastBody(const QString& method, const QString& path) {
        const auto reply =
            m_control->get(QStringLiteral("/api/_test/last-request?method=%1&path=%2").arg(method, path));
        return QJsonDocument::fromJson(reply.json().value("body").toString().toUtf8()).object();
    }

    // Puts the form in register mode with its agreements loaded and valid fields.
    void fillRegistration(SignInForm& form, const QString& username, const QString& displayName = {}) {
        // The call toggles the mode, so the form handed in must still be in sign-in mode; one
        // already registering would be turned back.
        form.switchMode();
        // The switch starts loading the agreements in the background. They must have arrived
        // before the loop below can tick them.
        QTRY_VERIFY(!form.legalLoading());
        QVERIFY(!form.documents().isEmpty());
        form.setUsername(username);
        form.setDisplayName(displayName);
        form.setEmail(username + "@zephrin.local");
        form.setPassword("correct-horse-1");
        for (const auto& document : form.documents())
            form.setAccepted(document.toMap().value("slug").toString(), true);
        // Stops on a value the form's own rules reject, so that a later failure points at the
        // submission and not at the test data.
        QVERIFY(form.invalidFields().isEmpty());
    }

    // The counter goes up before it is used, so the names run tester1, tester2 and so on. The
    // service outlives the single tests, and fresh names keep their accounts apart.
    QString uniqueName() { return QStringLiteral("tester%1").arg(++m_accounts); }

private slots:
    void initTestCase() {
        m_service = std::make_unique<LocalServiceProcess>(QStringList{"--seed", "demo", "--test-controls"});
        // When the start fails, Qt Test leaves the function here and runs none of the tests, so
        // m_control is not used while it is still null.
        QVERIFY2(m_service->start(), qPrintable(m_service->errorString()));
        m_control = std::make_unique<TestHttpClient>(m_service->baseUrl());
    }

    void registerWithoutDisplayNameSendsNoSuchField() {
        SignInFixture client(m_service->baseUrl());
        const QString name = uniqueName();
        // A display name of blanks counts as none: the field must be left out of the request, not
        // sent as an empty text.
        fillRegistration(*client.form, name, "   ");
        // waitFor runs an event loop until the coroutine has ended, so the checks after it see the
        // final state of the form.
        QCoro::waitFor(client.form->submitForm());
        QVERIFY2(client.form->error().isEmpty(), qPrintable(client.form->error()));
        QVERIFY(client.session.account()->auth()->isAuthenticated());
        const QJsonObject sent = lastBody("POST", "/api/auth/register");
        QVERIFY(!sent.contains("displayName"));
        // This also shows that a body was really read: an empty object would give 0, while
        // fillRegistration has insisted on at least one document.
        QCOMPARE(sent.value("acceptedLegalDocuments").toArray().size(), client.form->documents().size());
    }

    void registerWithDisplayNameSignsIn() {
        SignInFixture client(m_service->baseUrl());
        const QString name = uniqueName();
        // The two leading blanks and the trailing one must be gone from both the request and the
        // signed-in user, while the inner blank stays.
        fillRegistration(*client.form, name, "  Test Person ");
        QCoro::waitFor(client.form->submitForm());
        QVERIFY(client.session.account()->auth()->isAuthenticated());
        QCOMPARE(lastBody("POST", "/api/auth/register").value("displayName").toString(),
                 QStringLiteral("Test Person"));
        QCOMPARE(client.session.account()->auth()->user().value("displayName").toString(),
                 QStringLiteral("Test Person"));
        QVERIFY(client.tokens.readAccessToken());
    }

    void anOutdatedAcceptanceIsRefused() {
        // The form refuses before sending when the ticked version is not the current one...
        SignInFixture client(m_service->baseUrl());
        fillRegistration(*client.form, uniqueName());
        const QString slug = client.form->documents().first().toMap().value("slug").toString();
        client.form->setAccepted(slug, false);
        // Earlier tests may have registered accounts with the same service, so only the difference
        // tells: an unchanged count means the form sent nothing.
        const int before = count("POST", "/api/auth/register");
        QCoro::waitFor(client.form->submitForm());
        QCOMPARE(client.form->error(),
                 QStringLiteral("You must accept every current agreement to complete registration."));
        QCOMPARE(count("POST", "/api/auth/register"), before);

        // ...and the service refuses an old version sent anyway.
        AuthApi api(client.api);
        // Braced initialisers are evaluated from left to right, so uniqueName() raises the counter
        // before the email reads it. If it stood at 4, the request pairs tester5 with old5.
        RegistrationRequest request{
            uniqueName(), {}, QStringLiteral("old%1@zephrin.local").arg(m_accounts), "correct-horse-1", {}};
        // Every current agreement is named, each with an outdated version, so the refusal concerns
        // the version and not a missing entry.
        for (const auto& document : client.form->documents())
            request.acceptedLegalDocuments.append({document.toMap().value("slug").toString(), "1999-01-01"});
        const auto refused = QCoro::waitFor(api.registerAccount(request));
        QVERIFY(!refused.ok());
        QCOMPARE(refused.error().code(), QStringLiteral("auth.legal_documents_required"));
        QCOMPARE(describeApiError(refused.error(), client.i18n, "login.error.generic"),
                 QStringLiteral("You must accept the required agreements to register."));
    }

    void withoutAgreementsNothingIsSent() {
        // Armed before the client exists, so the form's first catalogue request is the one that
        // fails. It covers a single request, which is why the later attempt in this test succeeds.
        m_control->post("/api/_test/fail-next",
                        {{"path", "/api/legal/catalog"}, {"status", 503}, {"body", QJsonObject{}}});
        SignInFixture client(m_service->baseUrl());
        client.form->switchMode();
        QTRY_VERIFY(!client.form->legalLoading());
        QCOMPARE(client.form->legalLoadError(), QStringLiteral("Agreements could not be loaded."));
        // The fields are filled as for a normal registration, leaving the missing agreements as
        // the reason for the refusal.
        client.form->setUsername("nobody");
        client.form->setEmail("nobody@zephrin.local");
        client.form->setPassword("correct-horse-1");
        const int before = count("POST", "/api/auth/register");
        QCoro::waitFor(client.form->submitForm());
        QCOMPARE(client.form->error(), QStringLiteral("Please try again while the agreements are loading."));
        QCOMPARE(count("POST", "/api/auth/register"), before);

        // switching to sign-in and back tries the catalogue again
        client.form->switchMode();
        client.form->switchMode();
        QTRY_VERIFY(!client.form->legalLoading());
        QVERIFY(client.form->legalLoadError().isEmpty());
        QVERIFY(!client.form->documents().isEmpty());
    }

    void switchingModeCarriesTheEmailAndKeepsATypedIdentifier() {
        SignInFixture client(m_service->baseUrl());
        client.form->switchMode();
        client.form->setUsername("Mixed.Case");
        QCOMPARE(client.form->username(), QStringLiteral("mixed.case")); // lower case as typed
        client.form->setEmail("someone@zephrin.local");
        // The slug need not belong to a loaded agreement; what counts is that nothing is left
        // accepted after the switch.
        client.form->setAccepted("anything", true);
        client.form->switchMode();
        QVERIFY(!client.form->registerMode());
        // With both fields filled, the email is carried over and not the username. The second
        // client below has no email, so there the username is taken.
        QCOMPARE(client.form->identifier(), QStringLiteral("someone@zephrin.local"));
        QVERIFY(client.form->accepted().isEmpty());

        client.form->switchMode();
        client.form->setEmail("other@zephrin.local");
        client.form->switchMode();
        // The identifier was already filled by the first switch, so the newer email does not
        // replace it.
        QCOMPARE(client.form->identifier(), QStringLiteral("someone@zephrin.local"));

        SignInFixture second(m_service->baseUrl());
        second.form->switchMode();
        second.form->setUsername("only_name");
        second.form->switchMode();
        QCOMPARE(second.form->identifier(), QStringLiteral("only_name"));
    }

    void signInShowsTheServiceTextOnFailureAndKeepsTheFields() {
        SignInFixture client(m_service->baseUrl());
        client.form->setIdentifier("demo");
        client.form->setPassword("wrong-password");
        QCoro::waitFor(client.form->submitForm());
        QCOMPARE(client.form->error(), QStringLiteral("The username or password is incorrect."));
        QCOMPARE(client.form->identifier(), QStringLiteral("demo"));
        QVERIFY(!client.form->busy());
        QVERIFY(!client.session.account()->auth()->isAuthenticated());

        // Only the password is entered again; the second attempt uses the identifier that survived
        // the failure.
        client.form->setPassword("demo-password");
        QCoro::waitFor(client.form->submitForm());
        QVERIFY(client.form->error().isEmpty());
        QVERIFY(client.session.account()->auth()->isAuthenticated());
        QCOMPARE(client.session.account()->auth()->user().value("username").toString(),
                 QStringLiteral("demo"));
    }

    void sessionsFromTwoClientsAndRevokingTheOther() {
        const QString name = uniqueName();
        {
            // This client goes out of scope without signing out, so its session stays on the
            // service and the later count is 1 + 2 = 3.
            SignInFixture registrar(m_service->baseUrl());
            fillRegistration(*registrar.form, name);
            QCoro::waitFor(registrar.form->submitForm());
            QVERIFY(registrar.session.account()->auth()->isAuthenticated());
        }
        SignInFixture laptop(m_service->baseUrl());
        SignInFixture desktop(m_service->baseUrl());
        QVERIFY(laptop.signIn(name, "correct-horse-1"));
        QVERIFY(desktop.signIn(name, "correct-horse-1"));

        SessionList* list = laptop.session.account()->newSessionList(&laptop.session);
        QCoro::waitFor(list->load());
        QVERIFY(list->loaded());
        QCOMPARE(list->sessions().size(), 3); // the registration's own session is live too
        // Counting the flags, instead of stopping at the first, also catches a list in which two
        // sessions claim to be the current one.
        int current = 0;
        for (const auto& entry : list->sessions())
            current += entry.toMap().value("isCurrent").toBool() ? 1 : 0;
        QCOMPARE(current, 1);
        QVERIFY(list->canRevokeOthers());

        // The spy records only insertions made after it is attached, so it has to exist before the
        // revocation starts.
        QSignalSpy toasts(laptop.session.frame()->toasts(), &QAbstractItemModel::rowsInserted);
        QCoro::waitFor(list->revokeOtherSessions());
        QCOMPARE(toasts.count(), 1);
        QCOMPARE(laptop.session.frame()
                     ->toasts()
                     ->data(laptop.session.frame()->toasts()->index(0), ToastStore::MessageRole)
                     .toString(),
                 QStringLiteral("Other sessions revoked."));
        // No load() is called in between, so the revocation itself must have brought the list up
        // to date.
        QCOMPARE(list->sessions().size(), 1);
        QVERIFY(!list->canRevokeOthers()); // one session left: nothing to sign out

        // The other device is signed out the next time it needs the service.
        const ApiResult refused = QCoro::waitFor(desktop.api.get("/auth/sessions"));
        QVERIFY(refused.error().isSessionEnded());
        // A session ended by the service asks for one reload through the hooks, whereas the plain
        // sign-out tested further down asks for none.
        QCOMPARE(desktop.hooks.reloads, 1);
    }

    void revokingOneSessionReloadsTheList() {
        const QString name = uniqueName();
        SignInFixture first(m_service->baseUrl());
        fillRegistration(*first.form, name);
        QCoro::waitFor(first.form->submitForm());
        SignInFixture second(m_service->baseUrl());
        QVERIFY(second.signIn(name, "correct-horse-1"));

        SessionList* list = first.session.account()->newSessionList(&first.session);
        QCoro::waitFor(list->load());
        QCOMPARE(list->sessions().size(), 2);
        QString other;
        // Registration and the second sign-in give two sessions, one of them current, so the loop
        // ends with the id of the other client's session.
        for (const auto& entry : list->sessions())
            if (!entry.toMap().value("isCurrent").toBool())
                other = entry.toMap().value("id").toString();
        QCoro::waitFor(list->revokeSession(other));
        QCOMPARE(list->sessions().size(), 1);

        QCoro::waitFor(list->revokeSession("00000000-0000-0000-0000-000000000000"));
        const auto* toasts = first.session.frame()->toasts();
        // The successful revocation may have left a toast of its own, so the failure message is
        // read from the last row.
        QCOMPARE(toasts->data(toasts->index(toasts->rowCount() - 1), ToastStore::MessageRole).toString(),
                 QStringLiteral("Could not revoke session."));
    }

    void aHandoffCodeIsExchangedOnce() {
        SignInFixture client(m_service->baseUrl());
        AuthApi api(client.api);
        const QString code = m_control->post("/api/_test/handoff-codes", {{"username", "demo"}})
                                 .json()
                                 .value("code")
                                 .toString();
        // An empty code would make the exchanges fail for a reason that has nothing to do with
        // reuse.
        QVERIFY(!code.isEmpty());
        const auto exchanged = QCoro::waitFor(api.exchangeHandoff(code));
        QVERIFY(exchanged.ok());
        QCOMPARE(exchanged.value().user.value("username").toString(), QStringLiteral("demo"));

        const auto reused = QCoro::waitFor(api.exchangeHandoff(code));
        QVERIFY(!reused.ok());
        QCOMPARE(describeApiError(reused.error(), client.i18n, "app.handoff.failed"),
                 QStringLiteral("The handoff link is invalid or has expired."));
    }

    void restoringTheSignedInState_data() {
        // The values in each row must follow this column order. The rows spoil one half at a time,
        // and only a user that is a JSON object together with a token that is not blank counts as
        // signed in.
        QTest::addColumn<QString>("storedUser");
        QTest::addColumn<QString>("accessToken");
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("user and token") << R"({"id":"u1","username":"demo"})"
                                        << "token" << true;
        QTest::newRow("user without token") << R"({"id":"u1"})"
                                            << "" << false;
        QTest::newRow("token without user") << ""
                                            << "token" << false;
        QTest::newRow("user that is not JSON") << "{not json"
                                               << "token" << false;
        QTest::newRow("user that is not an object") << "[1]"
                                                    << "token" << false;
        QTest::newRow("blank token") << R"({"id":"u1"})"
                                     << "   " << false;
    }

    void restoringTheSignedInState() {
        QFETCH(QString, storedUser);
        QFETCH(QString, accessToken);
        QFETCH(bool, signedIn);
        ClientFixture client(m_service->baseUrl());
        client.tokens.storeSession({accessToken, "refresh", {}});
        // An empty column stands for no entry at all, so the key is removed instead of being set
        // to an empty text.
        if (storedUser.isEmpty())
            client.localStorage.removeItem("user");
        else
            client.localStorage.setItem("user", storedUser);
        // This store is new and has taken part in no sign-in, so its state can come only from what
        // initFromStorage() reads.
        AuthStore auth(client.tokens);
        auth.initFromStorage();
        QCOMPARE(auth.isAuthenticated(), signedIn);
    }

    void signOutStopsTheHubBeforeTheTokensGo() {
        SignInFixture client(m_service->baseUrl());
        QVERIFY(client.signIn());
        // signIn() belongs to the base fixture, which knows nothing of the session, so the
        // session's own auth store has to read the stored result first.
        client.session.account()->auth()->initFromStorage();
        QVERIFY(client.session.account()->auth()->isAuthenticated());
        // The entry must exist beforehand, or finding it gone after the sign-out would prove
        // nothing.
        client.sessionStorage.setItem("zephrin.voice.resume", "{}");
        // The optional tells three outcomes apart: no value if the hub was never stopped, false if
        // the tokens had already gone, true if they were still readable at that moment.
        std::optional<bool> tokensWhenTheHubStopped;
        client.hooks.onStop = [&] { tokensWhenTheHubStopped = client.tokens.readAccessToken().has_value(); };

        QCoro::waitFor(client.session.signOut());
        QCOMPARE(client.hooks.stops, 1);
        QCOMPARE(tokensWhenTheHubStopped, std::optional<bool>(true));
        QVERIFY(!client.tokens.readAccessToken());
        QVERIFY(!client.localStorage.getItem("user"));
        QVERIFY(!client.sessionStorage.getItem("zephrin.voice.resume"));
        QVERIFY(!client.session.account()->auth()->isAuthenticated());
        QCOMPARE(client.hooks.reloads, 0); // a plain sign-out does not reload
    }
};

// The tests need an event loop for network replies and polling but no window, so a core
// application without a GUI is enough.
QTEST_GUILESS_MAIN(TestSignInE2e)
#include "tst_sign_in_e2e.moc"
