#pragma once

#include "account/sign_in_rules.h"
#include "net/api_error.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QObject>
#include <QVariantList>
#include <QVariantMap>

namespace zephrin {

class AuthApi;
class AuthStore;
class I18n;

// The state of the sign-in page: both modes, the field rules, the agreements that registration
// requires and their reader, and the submission. One per page; it dies with the page.
class SignInForm : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool registerMode READ registerMode NOTIFY modeChanged)
    Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY fieldsChanged)
    Q_PROPERTY(QString displayName READ displayName WRITE setDisplayName NOTIFY fieldsChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY fieldsChanged)
    Q_PROPERTY(QString identifier READ identifier WRITE setIdentifier NOTIFY fieldsChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY fieldsChanged)
    Q_PROPERTY(QStringList invalidFields READ invalidFields NOTIFY fieldsChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QVariantList documents READ documents NOTIFY legalChanged)
    Q_PROPERTY(bool legalLoading READ legalLoading NOTIFY legalChanged)
    Q_PROPERTY(QString legalLoadError READ legalLoadError NOTIFY legalChanged)
    Q_PROPERTY(QVariantMap accepted READ accepted NOTIFY legalChanged)
    Q_PROPERTY(QVariantMap readerDocument READ readerDocument NOTIFY legalChanged)

public:
    SignInForm(AuthApi& api, AuthStore& auth, const I18n& i18n, QObject* parent = nullptr);

    bool registerMode() const { return m_mode == SignInMode::Register; }
    QString username() const { return m_fields.username; }
    QString displayName() const { return m_fields.displayName; }
    QString email() const { return m_fields.email; }
    QString identifier() const { return m_fields.identifier; }
    QString password() const { return m_fields.password; }
    QStringList invalidFields() const { return invalidSignInFields(m_mode, m_fields); }
    QString error() const { return m_error; }
    bool busy() const { return m_busy; }
    QVariantList documents() const;
    bool legalLoading() const { return m_legalLoading; }
    QString legalLoadError() const { return m_legalLoadError; }
    QVariantMap accepted() const { return m_accepted; }
    QVariantMap readerDocument() const;

    // User names are lower case as they are typed.
    void setUsername(const QString& value);
    void setDisplayName(const QString& value);
    void setEmail(const QString& value);
    void setIdentifier(const QString& value);
    void setPassword(const QString& value);

    Q_INVOKABLE void switchMode();
    Q_INVOKABLE void setAccepted(const QString& slug, bool accepted);
    Q_INVOKABLE void openReader(const QString& slug);
    Q_INVOKABLE void closeReader();
    Q_INVOKABLE void submit() { submitForm(); }
    // An error that ended an earlier attempt, shown as the form's own.
    void showError(const ApiError& error);

    // The awaitable form of submit, for tests and callers that need to know when it ended.
    QCoro::Task<> submitForm();
    QCoro::Task<> loadAgreements();

signals:
    void modeChanged();
    void fieldsChanged();
    void errorChanged();
    void busyChanged();
    void legalChanged();

private:
    QJsonArray requiredDocuments() const;
    void assignField(QString& field, const QString& value);
    void setError(const QString& error);
    void setBusy(bool busy);

    AuthApi& m_api;
    AuthStore& m_auth;
    const I18n& m_i18n;

    SignInMode m_mode = SignInMode::Login;
    SignInFields m_fields;
    QString m_error;
    bool m_busy = false;
    QJsonArray m_documents;
    bool m_legalLoaded = false;
    bool m_legalLoading = false;
    QString m_legalLoadError;
    QVariantMap m_accepted; // slug → accepted version
    QString m_readerSlug;
    int m_modeGeneration = 0;
};

} // namespace zephrin
