/*
 * Answers one GET route with the agreements catalogue, calling toJson on m_catalog for each
 * request, without authentication.
 */
#include "routes/legal_routes.h"

#include "http/router.h"
#include "legal/legal_catalog.h"

LegalRoutes::LegalRoutes(const LegalCatalog& catalog)
    : m_catalog(catalog) {}

void LegalRoutes::registerRoutes(Router& router) {
    router.add("GET", "/api/legal/catalog",
               [this](const HttpRequest&) { return HttpResponse::json(m_catalog.toJson()); });
}
