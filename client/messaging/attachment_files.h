#pragma once

#include "core/local_file.h"

#include <QUrl>
#include <optional>

namespace zephrin {

// The type a message attachment is announced with: the file's own type, else one guessed from a
// few well-known extensions, else plain bytes.
QString attachmentContentType(const LocalFile& file);

// "1023 B", "1.5 KB", "2.0 MB": 1024-based, one decimal, always a point.
QString formatFileSize(qint64 bytes);

// A dropped or chosen local file; nothing for a folder, a remote URL or a file that is gone.
std::optional<LocalFile> localFileAt(const QUrl& url);

} // namespace zephrin
