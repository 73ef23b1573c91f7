#pragma once

#include "messaging/pending_attachments.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QMimeData;

namespace zephrin {

// A paste into the composer that carries files or a picture attaches them instead of inserting
// text. Pictures are written as PNG files under `folder` (the application's cache) first.
class ClipboardFiles : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString folder MEMBER m_folder NOTIFY folderChanged)

public:
    // Pasted pictures older than this are removed when the next one is written.
    static constexpr int kKeepPastedHours = 24;

    explicit ClipboardFiles(QObject* parent = nullptr);

    // True when the clipboard held files or a picture and they went to `attachments` (as many
    // as fit); the text area then pastes nothing.
    Q_INVOKABLE bool paste(zephrin::PendingAttachmentList* attachments);
    bool pasteFrom(const QMimeData& data, PendingAttachmentList& attachments);

signals:
    void folderChanged();

private:
    QString writePicture(const QImage& picture);

    QString m_folder;
};

} // namespace zephrin
