#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QUrl>

// Builds upload forms by hand, so tests choose the order of the parts and can break them.
namespace storageTest {

struct FormPart {
    QByteArray name;
    QByteArray content;
    bool isFile = false;
    QByteArray fileName;    // file parts only
    QByteArray contentType; // file parts only; empty sends the part without one
};

inline const QByteArray kBoundary = "----zephrin-test-boundary-7f3a";

// The session's fields in the order the JSON gives them, then the file.
QList<FormPart> formFor(const QJsonObject& session, const QByteArray& fileBytes,
                        const QByteArray& fileName = "upload.bin");
QByteArray multipartBody(const QList<FormPart>& parts, const QByteArray& boundary = kBoundary);
QByteArray multipartContentType(const QByteArray& boundary = kBoundary);

// A request written on a bare socket, with the path exactly as given (no client tidies "..").
// A status of 0: no complete answer.
struct RawReply {
    int status = 0;
    QByteArray body;
};
RawReply rawGet(const QUrl& origin, const QByteArray& pathAndQuery);

// Deterministic bytes that contain what a multipart parser might trip over: CR LF, "--" runs
// and the start of the boundary itself.
QByteArray awkwardBytes(qsizetype size, quint32 seed);

} // namespace storageTest
