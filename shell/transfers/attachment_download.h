#pragma once

#include "core/result.h"
#include "transfers/save_location.h"
#include "transfers/transfer_client.h"
#include "transfers/transfer_progress.h"

#include <QCoroTask>
#include <QString>
#include <optional>

namespace zephrin {

// The saved file's path, or nothing when the user dismissed the save dialog.
using DownloadResult = Result<std::optional<QString>, QString>;

// Saves a file from the web where the user chooses: asks first (a dismissed dialog makes no
// request), then streams the body into a temporary file beside the target that replaces it only
// once everything arrived, so a failed download leaves an existing file as it was.
class AttachmentDownloader {
public:
    AttachmentDownloader(SaveLocationChooser chooser, TransferClientPolicy policy)
        : m_chooser(std::move(chooser))
        , m_policy(policy) {}

    // The object must outlive the returned task; callers copy it into their own frame.
    QCoro::Task<DownloadResult> download(QString url, QString fileName,
                                         TransferProgressCallback progress = {}) const;

private:
    SaveLocationChooser m_chooser;
    TransferClientPolicy m_policy;
};

} // namespace zephrin
