#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <vector>

struct LegalSection {
    QString title;
    QStringList paragraphs;
    QStringList bullets;
};

struct LegalDocument {
    QString slug;
    QString version;
    QString title;
    QString summary;
    QString eyebrow;
    QString updatedAt;
    bool requiredForRegistration = false;
    std::vector<LegalSection> sections;

    QJsonObject toJson() const;
};

// The agreements offered at registration. Registration must accept each required document at
// exactly its current version.
class LegalCatalog {
public:
    explicit LegalCatalog(std::vector<LegalDocument> documents);
    static LegalCatalog demo();

    const std::vector<LegalDocument>& documents() const { return m_documents; }
    QJsonObject toJson() const;

private:
    std::vector<LegalDocument> m_documents;
};
