#pragma once

class LegalCatalog;
class Router;

// The public agreements catalogue shown on the registration page.
class LegalRoutes {
public:
    explicit LegalRoutes(const LegalCatalog& catalog);

    void registerRoutes(Router& router);

private:
    const LegalCatalog& m_catalog;
};
