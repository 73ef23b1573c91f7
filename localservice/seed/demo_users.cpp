/*
 * Holds the fixed list of demo accounts and derives a repeatable id for each username. The list is
 * built once and the id comes from the name alone, so neither function touches the database or
 * needs the other to run first.
 */
#include "seed/demo_users.h"

#include <QUuid>

const std::vector<DemoUser>& demoUsers() {
    // Built on the first call and shared by reference afterwards. The values fill DemoUser by
    // position, so the order of the last two matters: "false, true" is an ordinary account open to
    // messages from non-friends, and swapping them would compile and make it an administrator.
    static const std::vector<DemoUser> users = {
        {"demo", "Demo User", "demo@zephrin.local", "online", nullptr,
         "Exploring Zephrin. This is the account from the README.", false, true},
        {"admin", "Zephrin Admin", "admin@zephrin.local", "online", nullptr,
         "Platform administrator of the demo workspace.", true, false},
        {"ayse.yilmaz", "Ayşe Yılmaz", "ayse.yilmaz@zephrin.local", "online", "she/her",
         "Backend developer. Coffee first, then code reviews.", false, true},
        {"mehmet_kaya", "Mehmet Kaya", "mehmet.kaya@zephrin.local", "idle", "he/him",
         "Game nights on Fridays, ping me for a squad.", false, true},
        {"elif-demir", "Elif Demir", "elif.demir@zephrin.local", "dnd", "she/her",
         "Design lead. Heads-down on the new onboarding flow.", false, true},
        {"jonas.berg", "Jonas Berg", "jonas.berg@zephrin.local", "online", "he/him", nullptr, false, true},
        {"priya.nair", "Priya Nair", "priya.nair@zephrin.local", "offline", "she/her",
         "QA and release captain. If it ships, I tested it.", false, true},
        {"mateo", "Mateo García", "mateo.garcia@zephrin.local", "idle", nullptr,
         "Plays bass, writes Rust, breaks builds.", false, true},
        {"hana.sato", "Hana Sato", "hana.sato@zephrin.local", "online", "she/they", nullptr, false, false},
        {"liam_oconnor", "Liam O'Connor", "liam.oconnor@zephrin.local", "offline", "he/him",
         "Community moderator for the Open Source Lounge.", false, true},
        {"sofia.rossi", "Sofia Rossi", "sofia.rossi@zephrin.local", "dnd", nullptr,
         "Streaming speedruns most evenings.", false, true},
        {"kwame", "Kwame Mensah", "kwame.mensah@zephrin.local", "online", "he/him", nullptr, false, true},
        {"noor.haddad", "Noor Haddad", "noor.haddad@zephrin.local", "offline", "she/her",
         "Product manager. Ask me about the roadmap.", false, true},
    };
    return users;
}

QString demoUserId(const QString& username) {
    // A version 5 UUID is a hash of namespace and name, so a username gives the same id in each
    // run. Changing this namespace or the "user:" prefix changes every id and orphans records
    // already stored under the old ones. The username is not looked up in the list, and case
    // counts.
    static const QUuid kNamespace(QStringLiteral("6f1c2a9e-3b4d-5e6f-8a7b-9c0d1e2f3a4b"));
    return QUuid::createUuidV5(kNamespace, QStringLiteral("user:") + username).toString(QUuid::WithoutBraces);
}
