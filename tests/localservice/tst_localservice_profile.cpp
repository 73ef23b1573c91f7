/*
 * Runs the real service as a process and talks to it over HTTP, checking the public legal
 * catalogue and the changes a user may make to his own profile. One account is registered at the
 * start, and its session signs the authenticated changes. Every test and table row works on that
 * same account, so stored values carry over from one to the next. For that reason the tests either
 * set the values they rely on or compare the record before and after a request. Qt Test runs
 * initTestCase first and skips the rest if it fails.
 */
#include "local_service_process.h"
#include "service_test_helpers.h"
#include "test_http_client.h"

#include <QTest>
#include <memory>

using namespace serviceTest;

class TestProfile : public QObject {
    Q_OBJECT

private:
    // Declared before the client, so it is destroyed after it: members go in reverse order, and
    // the service outlives the client that points at it.
    std::unique_ptr<LocalServiceProcess> m_service;
    std::unique_ptr<TestHttpClient> m_client;
    // The JSON answer to the registration, kept whole because authHeaders() builds the request
    // headers from it.
    QJsonObject m_session;

    // Valid only once initTestCase has created the client; before that it would dereference a null
    // pointer.
    TestHttpClient& client() { return *m_client; }

private slots:
    void initTestCase() {
        m_service = std::make_unique<LocalServiceProcess>();
        // QVERIFY2 returns from the function on failure, so the client below is built only from
        // the address of a service that has started.
        QVERIFY2(m_service->start(), qPrintable(m_service->errorString()));
        m_client = std::make_unique<TestHttpClient>(m_service->baseUrl());
        const TestHttpReply registered = registerUser(client(), "profile.owner");
        QVERIFY2(registered.status == 200, registered.describe());
        m_session = registered.json();
    }

    // Walks the whole catalogue, checks the shape of each document and counts the documents a user
    // must accept to register apart from the others.
    void legalCatalogDescribesEveryDocument() {
        const TestHttpReply reply = client().get("/api/legal/catalog");
        QVERIFY2(reply.status == 200, reply.describe());
        const QJsonArray documents = reply.json().value("documents").toArray();
        // Only a lower bound that catches a short answer early. The checks at the end are exact:
        // two required and one optional make three documents.
        QVERIFY(documents.size() >= 3);

        QStringList requiredSlugs;
        int optionalCount = 0;
        for (const QJsonValue& value : documents) {
            const QJsonObject document = value.toObject();
            // toString() gives an empty string for a missing key and for a value that is not text,
            // so this one check covers absent, mistyped and empty fields. The field name serves as
            // the failure message.
            for (const char* field : {"slug", "version", "title", "summary", "eyebrow", "updatedAt"})
                QVERIFY2(!document.value(field).toString().isEmpty(), field);
            // Must come before toBool(), which answers false for anything that is not a boolean
            // and would count a malformed document as optional.
            QVERIFY(document.value("requiredForRegistration").isBool());
            if (document.value("requiredForRegistration").toBool())
                requiredSlugs.append(document.value("slug").toString());
            else
                ++optionalCount;

            const QJsonArray sections = document.value("sections").toArray();
            QVERIFY(!sections.isEmpty());
            for (const QJsonValue& sectionValue : sections) {
                const QJsonObject section = sectionValue.toObject();
                QVERIFY(!section.value("title").toString().isEmpty());
                // Each section carries text: paragraphs, bullets or both; absent lists are left out.
                const bool hasParagraphs = section.contains("paragraphs");
                const bool hasBullets = section.contains("bullets");
                QVERIFY(hasParagraphs || hasBullets);
                // A list may be missing, but one that is present must hold something; an empty
                // array fails.
                if (hasParagraphs)
                    QVERIFY(!section.value("paragraphs").toArray().isEmpty());
                if (hasBullets)
                    QVERIFY(!section.value("bullets").toArray().isEmpty());
            }
        }
        // Sorted so that the order of documents in the catalogue does not matter to the
        // comparison.
        requiredSlugs.sort();
        QCOMPARE(requiredSlugs, (QStringList{"privacy-policy", "terms-of-service"}));
        QCOMPARE(optionalCount, 1);
    }

    // Each row holds a patch, the field to look at and the value the service should then report.
    // The rows run in this order on one account, so a later row finds what an earlier one stored.
    void acceptedChanges_data() {
        QTest::addColumn<QJsonObject>("patch");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QJsonValue>("expected");

        QTest::newRow("display name")
            << QJsonObject{{"displayName", "Profile Owner"}} << "displayName" << QJsonValue("Profile Owner");
        // Surrounding spaces are removed before storing, so the answer differs from what was sent.
        QTest::newRow("display name trimmed")
            << QJsonObject{{"displayName", "  Spaced  "}} << "displayName" << QJsonValue("Spaced");
        // The longest accepted name. The refused table holds the other side of the limit, 65
        // characters; pronouns are paired in the same way at 32 and 33, and the about text at 1000
        // and 1001.
        QTest::newRow("display name 64 characters") << QJsonObject{{"displayName", QString(64, 'd')}}
                                                    << "displayName" << QJsonValue(QString(64, 'd'));
        QTest::newRow("pronouns") << QJsonObject{{"pronouns", "they/them"}} << "pronouns"
                                  << QJsonValue("they/them");
        QTest::newRow("pronouns 32 characters")
            << QJsonObject{{"pronouns", QString(32, 'p')}} << "pronouns" << QJsonValue(QString(32, 'p'));
        QTest::newRow("about me") << QJsonObject{{"aboutMe", "Hello there."}} << "aboutMe"
                                  << QJsonValue("Hello there.");
        QTest::newRow("about me 1000 characters")
            << QJsonObject{{"aboutMe", QString(1000, 'a')}} << "aboutMe" << QJsonValue(QString(1000, 'a'));
        // A cleared field is expected as JSON null. A key left out of the answer would read as
        // undefined, which does not equal null, so the field has to stay in the record.
        QTest::newRow("clear pronouns") << QJsonObject{{"clearPronouns", true}} << "pronouns" << QJsonValue();
        QTest::newRow("clear about me") << QJsonObject{{"clearAboutMe", true}} << "aboutMe" << QJsonValue();
        // With both keys in one patch the flag decides, and "she/her" is not stored.
        QTest::newRow("clear wins over a value")
            << QJsonObject{{"pronouns", "she/her"}, {"clearPronouns", true}} << "pronouns" << QJsonValue();
        // Blank text is a valid way to empty the pronouns, whereas a blank display name is
        // refused.
        QTest::newRow("blank pronouns clear them")
            << QJsonObject{{"pronouns", "  "}} << "pronouns" << QJsonValue();
        for (const char* status : {"idle", "dnd", "offline", "online"})
            QTest::addRow("status %s", status)
                << QJsonObject{{"status", status}} << "status" << QJsonValue(status);
        // Switching off comes first, so the next row has to change a stored false back to true.
        QTest::newRow("direct messages off") << QJsonObject{{"allowDirectMessagesFromNonFriends", false}}
                                             << "allowDirectMessagesFromNonFriends" << QJsonValue(false);
        QTest::newRow("direct messages on") << QJsonObject{{"allowDirectMessagesFromNonFriends", true}}
                                            << "allowDirectMessagesFromNonFriends" << QJsonValue(true);
    }

    // Sends one patch and checks the value twice, once in the direct answer and once in the user
    // record returned by a new login.
    void acceptedChanges() {
        QFETCH(QJsonObject, patch);
        QFETCH(QString, field);
        QFETCH(QJsonValue, expected);

        const TestHttpReply reply = client().patch("/api/users/me", patch, authHeaders(m_session));
        QVERIFY2(reply.status == 200, reply.describe());
        const QJsonObject user = reply.json();
        QCOMPARE(user.value(field), expected);
        // The answer is the whole user record.
        for (const char* key : {"id", "username", "displayName", "email", "avatarUrl", "bannerUrl", "aboutMe",
                                "pronouns", "status", "isPlatformAdmin", "allowDirectMessagesFromNonFriends"})
            QVERIFY2(user.contains(key), key);
        QCOMPARE(user.value("username").toString(), QStringLiteral("profile.owner"));

        // Stored: a fresh sign-in returns the same value.
        const TestHttpReply again = login(client(), "profile.owner");
        QCOMPARE(again.json().value("user").toObject().value(field), expected);
    }

    // Sets its own starting values first, so it does not depend on what the accepted rows left
    // behind. The second patch then carries only a display name, and the other three fields must
    // come through untouched.
    void unrelatedFieldsAreKept() {
        QCOMPARE(client()
                     .patch("/api/users/me",
                            {{"pronouns", "xe/xem"}, {"aboutMe", "Kept."}, {"status", "dnd"}},
                            authHeaders(m_session))
                     .status,
                 200);
        const TestHttpReply reply =
            client().patch("/api/users/me", {{"displayName", "Only Name"}}, authHeaders(m_session));
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.json().value("pronouns").toString(), QStringLiteral("xe/xem"));
        QCOMPARE(reply.json().value("aboutMe").toString(), QStringLiteral("Kept."));
        QCOMPARE(reply.json().value("status").toString(), QStringLiteral("dnd"));
        // An empty patch changes nothing and still answers the record.
        const TestHttpReply empty = client().patch("/api/users/me", {}, authHeaders(m_session));
        QCOMPARE(empty.status, 200);
        QCOMPARE(empty.json().value("displayName").toString(), QStringLiteral("Only Name"));
    }

    // Besides the patch, a row names the key that the error must blame. Where a patch mixes good
    // and bad keys, that is the bad one.
    void refusedChanges_data() {
        QTest::addColumn<QJsonObject>("patch");
        QTest::addColumn<QString>("field");

        QTest::newRow("display name 65 characters")
            << QJsonObject{{"displayName", QString(65, 'd')}} << "displayName";
        // Only spaces: once trimmed nothing is left, and a display name cannot be cleared.
        QTest::newRow("blank display name") << QJsonObject{{"displayName", "   "}} << "displayName";
        QTest::newRow("display name not text") << QJsonObject{{"displayName", 5}} << "displayName";
        QTest::newRow("pronouns 33 characters") << QJsonObject{{"pronouns", QString(33, 'p')}} << "pronouns";
        QTest::newRow("about me 1001 characters")
            << QJsonObject{{"aboutMe", QString(1001, 'a')}} << "aboutMe";
        QTest::newRow("unknown status") << QJsonObject{{"status", "busy"}} << "status";
        // Status values are matched by exact case, so "ONLINE" is refused although "online" is
        // accepted.
        QTest::newRow("status in capitals") << QJsonObject{{"status", "ONLINE"}} << "status";
        QTest::newRow("status not text") << QJsonObject{{"status", true}} << "status";
        QTest::newRow("direct messages as text") << QJsonObject{{"allowDirectMessagesFromNonFriends", "yes"}}
                                                 << "allowDirectMessagesFromNonFriends";
        // The number 1 is not taken as true; a flag has to be a JSON boolean.
        QTest::newRow("clear flag as number") << QJsonObject{{"clearAboutMe", 1}} << "clearAboutMe";
        // One bad field spoils the whole request: the valid display name must not be stored.
        QTest::newRow("valid and invalid together")
            << QJsonObject{{"displayName", "Should Not Stick"}, {"status", "away"}} << "status";
    }

    // Reads the record through a login before and after the refused patch. Comparing the whole
    // user object also catches a change to a field that the error does not mention.
    void refusedChanges() {
        QFETCH(QJsonObject, patch);
        QFETCH(QString, field);
        const TestHttpReply before = login(client(), "profile.owner");
        const TestHttpReply reply = client().patch("/api/users/me", patch, authHeaders(m_session));
        QVERIFY2(reply.status == 400, reply.describe());
        QCOMPARE(reply.errorCode(), QStringLiteral("common.invalid_request"));
        QCOMPARE(reply.json().value("metadata").toObject().value("field").toString(), field);
        QCOMPARE(login(client(), "profile.owner").json().value("user"), before.json().value("user"));
    }

    // Sends no authentication headers. The patch itself is valid, so the 401 can come only from
    // the missing session.
    void profileNeedsAuthentication() {
        const TestHttpReply reply = client().patch("/api/users/me", {{"displayName", "Anonymous"}});
        QVERIFY2(reply.status == 401, reply.describe());
        QCOMPARE(reply.errorCode(), QStringLiteral("auth.authentication_required"));
    }
};

QTEST_GUILESS_MAIN(TestProfile)
#include "tst_localservice_profile.moc"
