#pragma once

#include "core/result.h"
#include "transfers/transfer_client.h"
#include "transfers/transfer_progress.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <utility>
#include <variant>

namespace zephrin {

// One file for a storage endpoint's presigned form.
struct PresignedPost {
    QString url;
    QList<std::pair<QString, QString>> fields; // sent in this order, before the file
    QString fileName;                          // the file part's file name
    QString filePath;                          // absolute path of the local file to send
};

using UploadResult = Result<std::monostate, QString>;

// Sends a local file to a storage endpoint as a multipart form POST, streamed from disk.
class PresignedPostUploader {
public:
    explicit PresignedPostUploader(TransferClientPolicy policy)
        : m_policy(policy) {}

    QCoro::Task<UploadResult> upload(PresignedPost post, TransferProgressCallback progress = {}) const;

private:
    TransferClientPolicy m_policy;
};

} // namespace zephrin
