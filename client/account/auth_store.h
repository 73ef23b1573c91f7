#pragma once

#include <QJsonObject>
#include <QObject>
#include <QVariantMap>

namespace zephrin {

class TokenStore;

// Who is signed in. Session-scoped: rebuilt from storage when the views reload.
class AuthStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantMap user READ userMap NOTIFY changed)
    Q_PROPERTY(bool isAuthenticated READ isAuthenticated NOTIFY changed)

public:
    explicit AuthStore(TokenStore& tokens, QObject* parent = nullptr);

    // The stored user record with the defaults for missing fields.
    static QJsonObject normalizeUser(const QJsonObject& stored);

    QJsonObject user() const { return m_user; }
    QString userId() const { return m_user.value(QLatin1StringView("id")).toString(); }
    QVariantMap userMap() const { return m_user.toVariantMap(); }
    bool isAuthenticated() const { return m_isAuthenticated; }

    // Signed in when both the user record and an access token are stored.
    void initFromStorage();
    void setAuth(const QJsonObject& user, const QString& accessToken, const QString& refreshToken);
    void updateUser(const QJsonObject& partial);
    // Forget the signed-in user (the stores' tear-down happens around this).
    void clear();

signals:
    void changed();

private:
    void apply(const QJsonObject& user);

    TokenStore& m_tokens;
    QJsonObject m_user;
    bool m_isAuthenticated = false;
};

} // namespace zephrin
