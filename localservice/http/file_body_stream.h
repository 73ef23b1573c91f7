#pragma once

#include <QFile>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <memory>

// Sends a file as the body of a response whose header block is already written, a chunk at a
// time as the socket drains, so serving a large file never holds it whole in memory. Lives on
// the socket and ends with it.
class FileBodyStream final : public QObject {
    Q_OBJECT

public:
    static void start(std::unique_ptr<QFile> file, QTcpSocket* socket);

private:
    FileBodyStream(std::unique_ptr<QFile> file, QTcpSocket* socket);
    void pump();

    std::unique_ptr<QFile> m_file;
    QPointer<QTcpSocket> m_socket;
};
