#pragma once

#include <QString>
#include <vector>

// The people of the demo workspace. Every account signs in with the shared demo password.
struct DemoUser {
    const char* username;
    const char* displayName;
    const char* email;
    const char* status;
    const char* pronouns; // nullptr: not set
    const char* aboutMe;  // nullptr: not set
    bool isPlatformAdmin = false;
    bool allowDirectMessagesFromNonFriends = true;
};

inline constexpr const char* kDemoPassword = "demo-password";

const std::vector<DemoUser>& demoUsers();
// Stable ids, so later seed data (servers, messages) and tests can refer to demo users.
QString demoUserId(const QString& username);
