/*
 * Holds the legal documents in memory and turns them into JSON. LegalCatalog takes over a list of
 * documents at construction and offers no way to change it afterwards. Its toJson calls
 * LegalDocument::toJson for each entry, which in turn builds the section objects, and the order of
 * documents and sections is kept throughout. demo supplies the built-in texts.
 */
#include "legal/legal_catalog.h"

#include <QJsonArray>

// The title is present in each section, while the two lists are optional, so a reader of this JSON
// must treat a missing paragraphs or bullets key as an empty list.
QJsonObject LegalDocument::toJson() const {
    QJsonArray sectionArray;
    for (const LegalSection& section : sections) {
        QJsonObject object{{"title", section.title}};
        // An empty list leaves the key out instead of sending []. The "Be respectful" section, for
        // example, has only a title and bullets.
        if (!section.paragraphs.isEmpty())
            object.insert("paragraphs", QJsonArray::fromStringList(section.paragraphs));
        if (!section.bullets.isEmpty())
            object.insert("bullets", QJsonArray::fromStringList(section.bullets));
        sectionArray.append(object);
    }
    // The sections array is always sent, even when it is empty, unlike the lists inside a section.
    return {{"slug", slug},
            {"version", version},
            {"title", title},
            {"summary", summary},
            {"eyebrow", eyebrow},
            {"updatedAt", updatedAt},
            {"requiredForRegistration", requiredForRegistration},
            {"sections", sectionArray}};
}

// Taken by value and moved, so a caller passing a temporary, as demo does, pays for no copy of the
// texts.
LegalCatalog::LegalCatalog(std::vector<LegalDocument> documents)
    : m_documents(std::move(documents)) {}

// The array is wrapped in an object under "documents", so an empty catalog still gives an object
// with an empty array.
QJsonObject LegalCatalog::toJson() const {
    QJsonArray documents;
    for (const LegalDocument& document : m_documents)
        documents.append(document.toJson());
    return {{"documents", documents}};
}

// Each call builds a new catalog. Terms and privacy policy are required for registration; the
// community guidelines are not.
LegalCatalog LegalCatalog::demo() {
    // The initialisers are positional: slug, version, title, summary, eyebrow, updatedAt, required
    // flag, sections. Within a section come the title, the paragraphs, then the bullets, with {}
    // for an empty list. Neighbouring string literals join into one, so only a comma starts a new
    // paragraph: "Your account" has two, although it spans more literals. Dropping a comma would
    // merge two entries without a compile error. version and updatedAt are independent strings, so
    // a revised text needs both edited by hand.
    return LegalCatalog({
        LegalDocument{
            "terms-of-service",
            "2025.03",
            "Terms of Service",
            "The rules for using Zephrin: your account, your content, and what we can do when something goes "
            "wrong.",
            "Terms",
            "March 3, 2025",
            true,
            {
                {"Your account",
                 {"You need an account to use Zephrin. Keep your password to yourself; you are responsible "
                  "for "
                  "what happens under your account.",
                  "You must be old enough to consent to these terms where you live."},
                 {}},
                {"Your content",
                 {"You keep the rights to what you post. You give us the permission we need to store it and "
                  "show "
                  "it to the people you share it with."},
                 {"Do not post content you have no right to share.",
                  "Do not use Zephrin to harass, threaten or spam other people.",
                  "Do not try to break or overload the service."}},
                {"Ending the agreement",
                 {"You can delete your account at any time. We may suspend accounts that break these terms, "
                  "across a server or across the whole platform."},
                 {}},
            }},
        LegalDocument{
            "privacy-policy",
            "2025.02",
            "Privacy Policy",
            "What we collect, why we collect it, and the choices you have.",
            "Privacy",
            "February 14, 2025",
            true,
            {
                {"What we collect",
                 {"We collect what you give us and what the service needs to work."},
                 {"Account details: user name, display name, e-mail address.",
                  "Messages, files and reactions you send.",
                  "Technical data of your sessions: device label, user agent, IP address, last activity."}},
                {"How we use it",
                 {"To run the service, keep your account secure, and show you your communities. We do not "
                  "sell "
                  "your data."},
                 {}},
                {"Your choices",
                 {"You can see and sign out your active sessions from the security settings, edit your "
                  "profile, "
                  "and ask for a copy or the deletion of your data."},
                 {}},
            }},
        LegalDocument{"community-guidelines",
                      "2024.11",
                      "Community Guidelines",
                      "How we expect people to treat each other in Zephrin communities.",
                      "Community",
                      "November 20, 2024",
                      false,
                      {
                          {"Be respectful",
                           {},
                           {"No hate speech or harassment.", "Respect the rules each server sets for itself.",
                            "Report problems to moderators instead of escalating them."}},
                          {"Keep it safe",
                           {"Do not share other people's private information, and do not post malicious "
                            "links or files."},
                           {}},
                      }},
    });
}
