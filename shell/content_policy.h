#pragma once

#include <QNetworkAccessManager>
#include <QQmlAbstractUrlInterceptor>
#include <QQmlNetworkAccessManagerFactory>
#include <QString>
#include <QUrl>

namespace zephrin {

// What the views may load: the application's own resources, data: URLs, and the service's web
// domain with its subdomains over https. Development builds also allow loopback hosts.
class ContentPolicy {
public:
    ContentPolicy(QString webDomain, bool development)
        : m_webDomain(std::move(webDomain).toLower())
        , m_development(development)
    {
    }

    static ContentPolicy fromBuild();

    bool allows(const QUrl& url) const;
    bool isDevelopment() const { return m_development; }

private:
    QString m_webDomain;
    bool m_development;
};

// Refuses every network request of the views that the policy does not allow.
class PolicyNetworkAccessManager : public QNetworkAccessManager {
    Q_OBJECT

public:
    PolicyNetworkAccessManager(ContentPolicy policy, QObject* parent = nullptr)
        : QNetworkAccessManager(parent)
        , m_policy(std::move(policy))
    {
    }

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* data) override;

private:
    ContentPolicy m_policy;
};

class PolicyNetworkAccessManagerFactory : public QQmlNetworkAccessManagerFactory {
public:
    explicit PolicyNetworkAccessManagerFactory(ContentPolicy policy) : m_policy(std::move(policy)) {}
    QNetworkAccessManager* create(QObject* parent) override;

private:
    ContentPolicy m_policy;
};

// Catches URLs that never reach the network manager (file: paths, for one) before QML loads them.
class PolicyUrlInterceptor : public QQmlAbstractUrlInterceptor {
public:
    explicit PolicyUrlInterceptor(ContentPolicy policy);
    QUrl intercept(const QUrl& url, DataType type) override;

private:
    ContentPolicy m_policy;
    QString m_qtImportsPath;
};

} // namespace zephrin
