#include "http/file_body_stream.h"

#include "core/logging.h"

namespace {
constexpr qint64 kChunkBytes = 256 * 1024;
// Reading stops while this much is still waiting in the socket.
constexpr qint64 kQueuedBytesLimit = 1024 * 1024;
} // namespace

void FileBodyStream::start(std::unique_ptr<QFile> file, QTcpSocket* socket) {
    auto* stream = new FileBodyStream(std::move(file), socket);
    stream->pump();
}

FileBodyStream::FileBodyStream(std::unique_ptr<QFile> file, QTcpSocket* socket)
    : QObject(socket)
    , m_file(std::move(file))
    , m_socket(socket) {
    connect(socket, &QTcpSocket::bytesWritten, this, &FileBodyStream::pump);
    connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
}

void FileBodyStream::pump() {
    if (!m_socket)
        return;
    while (m_socket->bytesToWrite() < kQueuedBytesLimit && !m_file->atEnd()) {
        const QByteArray chunk = m_file->read(kChunkBytes);
        if (chunk.isEmpty()) {
            // The announced length can no longer be met; closing tells the client so.
            qCWarning(lcHttp).noquote()
                << "reading" << m_file->fileName() << "failed:" << m_file->errorString();
            m_socket->abort();
            deleteLater();
            return;
        }
        m_socket->write(chunk);
    }
    if (m_file->atEnd()) {
        disconnect(m_socket, nullptr, this, nullptr);
        deleteLater();
    }
}
