#pragma once

#include "http/http_types.h"

class Clock;
class ObjectStore;
class Router;
class StorageLinks;
class StorageSigner;
class UploadSessionRepository;

// The file store, outside /api like a separate storage service: POST /storage/upload takes a
// presigned multipart form, GET /storage/objects/{key} serves a file to a signed access link.
class StorageRoutes {
public:
    StorageRoutes(UploadSessionRepository& sessions, ObjectStore& store, const StorageSigner& signer,
                  const StorageLinks& links, const Clock& clock);

    void registerRoutes(Router& router);

private:
    HttpResponse upload(const HttpRequest& request);
    HttpResponse object(const HttpRequest& request);

    UploadSessionRepository& m_sessions;
    ObjectStore& m_store;
    const StorageSigner& m_signer;
    const StorageLinks& m_links;
    const Clock& m_clock;
};
