/*
 * Checks the rules for usernames, e-mail addresses and whole sign-in forms, and the defaults given
 * to stored user records. The first three are table driven: Qt Test runs the `_data` function,
 * then calls the test of the same name once for each row, and QFETCH reads that row's columns by
 * name. The last test calls the auth store directly and needs no table.
 */
#include "account/auth_store.h"
#include "account/sign_in_rules.h"

#include <QTest>

using namespace zephrin;

class TestSignInRules : public QObject {
    Q_OBJECT

private slots:
    // Together the rows describe a name of 3 to 32 characters made of lower-case ASCII letters and
    // digits, where a dot, underscore or hyphen may stand only singly and between two of them.
    void usernames_data() {
        QTest::addColumn<QString>("username");
        QTest::addColumn<bool>("valid");
        QTest::newRow("letters") << "alex" << true;
        QTest::newRow("digits and separators") << "alex.b_c-d9" << true;
        QTest::newRow("three characters") << "abc" << true;
        // The pairs 2 and 3, and 32 and 33, sit on both sides of the limits, so a bound that is
        // off by one fails a row.
        QTest::newRow("two characters") << "ab" << false;
        QTest::newRow("32 characters") << QString(32, u'a') << true;
        QTest::newRow("33 characters") << QString(33, u'a') << false;
        QTest::newRow("two separators in a row") << "alex..b" << false;
        // Two different separators side by side are refused just like a doubled one.
        QTest::newRow("mixed separators in a row") << "alex._b" << false;
        QTest::newRow("leading separator") << "_alex" << false;
        QTest::newRow("trailing separator") << "alex-" << false;
        QTest::newRow("capital letter") << "Alex" << false;
        QTest::newRow("space") << "al ex" << false;
        QTest::newRow("Turkish letter") << "çağan" << false;
        QTest::newRow("at sign") << "alex@home" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("single characters between separators") << "a.b-c_d" << true;
        // A rule written as nested repetition tries every split of such a name before failing.
        QTest::newRow("31 letters and a bad last character") << QString(31, u'a') + u'!' << false;
        // Both names with a bad end stay within the length limit, at 31 + 1 = 32 and 2 * 15 + 1 =
        // 31 characters, so a length check alone cannot refuse them.
        QTest::newRow("letters joined by dots and a bad end") << QString("a.").repeated(15) + u'!' << false;
    }

    void usernames() {
        QFETCH(QString, username);
        QFETCH(bool, valid);
        QCOMPARE(isValidUsername(username), valid);
    }

    void emails_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << "alex@zephrin.app" << true;
        QTest::newRow("subdomain and plus") << "a.b+c@mail.zephrin.app" << true;
        // A domain needs no dot, so a bare host name is enough.
        QTest::newRow("dotless domain") << "alex@localhost" << true;
        QTest::newRow("no at sign") << "alex.zephrin.app" << false;
        QTest::newRow("no local part") << "@zephrin.app" << false;
        QTest::newRow("no domain") << "alex@" << false;
        QTest::newRow("two at signs") << "a@b@c" << false;
        QTest::newRow("space") << "al ex@zephrin.app" << false;
        // The hyphen is refused at the start of the domain even though the rest of the address is
        // well formed.
        QTest::newRow("domain starts with a hyphen") << "alex@-zephrin.app" << false;
    }

    void emails() {
        QFETCH(QString, email);
        QFETCH(bool, valid);
        QCOMPARE(isValidEmail(email), valid);
    }

    // `invalid` holds the names of the refused fields. It is compared as a list, so the order
    // matters as well as the content.
    void forms_data() {
        QTest::addColumn<bool>("registering");
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QStringList>("invalid");

        // Signing in looks at the identifier and the password only: the three registration fields
        // are empty here and are not reported.
        QTest::newRow("sign in") << false << ""
                                 << ""
                                 << ""
                                 << "demo"
                                 << "12345678" << QStringList();
        // Seven characters against eight in the row before fixes the shortest password at eight.
        QTest::newRow("sign in, 7-character password") << false << ""
                                                       << ""
                                                       << ""
                                                       << "demo"
                                                       << "1234567" << QStringList{"password"};
        QTest::newRow("sign in, no identifier") << false << ""
                                                << ""
                                                << ""
                                                << ""
                                                << "12345678" << QStringList{"identifier"};
        // Registering accepts an empty display name, and an empty identifier is not reported.
        QTest::newRow("register") << true << "alex"
                                  << ""
                                  << "a@b.c"
                                  << ""
                                  << "12345678" << QStringList();
        QTest::newRow("register, 7-character password") << true << "alex"
                                                        << ""
                                                        << "a@b.c"
                                                        << ""
                                                        << "1234567" << QStringList{"password"};
        QTest::newRow("register, 64-character display name") << true << "alex" << QString(64, u'x') << "a@b.c"
                                                             << ""
                                                             << "12345678" << QStringList();
        // One character more than the row before, which puts the longest display name at 64.
        QTest::newRow("register, 65-character display name") << true << "alex" << QString(65, u'x') << "a@b.c"
                                                             << ""
                                                             << "12345678" << QStringList{"displayName"};
        // The empty display name is missing from the expected list because it is optional; the
        // other three come back in form order.
        QTest::newRow("register, everything wrong") << true << "a"
                                                    << ""
                                                    << "nope"
                                                    << ""
                                                    << "" << QStringList{"username", "email", "password"};
        QTest::newRow("register ignores the identifier") << true << "alex"
                                                         << ""
                                                         << "a@b.c"
                                                         << ""
                                                         << "12345678" << QStringList();
    }

    void forms() {
        QFETCH(bool, registering);
        QFETCH(QString, username);
        QFETCH(QString, displayName);
        QFETCH(QString, email);
        QFETCH(QString, identifier);
        QFETCH(QString, password);
        QFETCH(QStringList, invalid);
        // The values fill the struct by position and all five are strings, so a swapped pair would
        // still compile and test the wrong field.
        const SignInFields fields{username, displayName, email, identifier, password};
        QCOMPARE(invalidSignInFields(registering ? SignInMode::Register : SignInMode::Login, fields),
                 invalid);
    }

    void storedUserRecordsGetTheirDefaults() {
        // The record mixes a number for the username and a string for the admin flag with two good
        // values, and leaves the other keys out.
        const QJsonObject user = AuthStore::normalizeUser(
            QJsonObject{{"id", "u1"}, {"username", 7}, {"status", "dnd"}, {"isPlatformAdmin", "yes"}});
        QCOMPARE(user.value("id").toString(), QStringLiteral("u1"));
        QCOMPARE(user.value("username").toString(), QString()); // wrong type takes the default
        QCOMPARE(user.value("displayName").toString(), QString());
        // isNull() is false for a missing key, so the normalized record must really contain
        // `avatarUrl` with a JSON null.
        QVERIFY(user.value("avatarUrl").isNull());
        QCOMPARE(user.value("status").toString(), QStringLiteral("dnd"));
        QCOMPARE(user.value("isPlatformAdmin").toBool(), false);
        // toBool() gives false for a missing key, so true can come only from a default that was
        // filled in.
        QCOMPARE(user.value("allowDirectMessagesFromNonFriends").toBool(), true);
        // Even an empty record gets a status, so readers need not handle a missing one.
        QCOMPARE(AuthStore::normalizeUser({}).value("status").toString(), QStringLiteral("offline"));
    }
};

QTEST_GUILESS_MAIN(TestSignInRules)
#include "tst_sign_in_rules.moc"
