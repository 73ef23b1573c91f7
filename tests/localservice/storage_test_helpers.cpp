/*
 * Builds multipart upload bodies byte by byte, sends raw GET requests and generates file contents
 * that are hard to parse. formFor() turns an upload session into parts, which a test may reorder
 * or damage before multipartBody() joins them. The same boundary has to go to multipartBody() and
 * multipartContentType(), or the receiver cannot find the parts.
 */
#include "storage_test_helpers.h"

#include <QRandomGenerator>
#include <QTcpSocket>

namespace storageTest {

QList<FormPart> formFor(const QJsonObject& session, const QByteArray& fileBytes, const QByteArray& fileName) {
    QList<FormPart> parts;
    const QJsonObject fields = session.value("fields").toObject();
    for (auto it = fields.begin(); it != fields.end(); ++it)
        parts.append({it.key().toUtf8(), it.value().toString().toUtf8()});
    // The file's own type repeats the session's Content-Type field; without that field it is empty
    // and the part carries no type header.
    parts.append({"file", fileBytes, true, fileName, fields.value("Content-Type").toString().toUtf8()});
    return parts;
}

QByteArray multipartBody(const QList<FormPart>& parts, const QByteArray& boundary) {
    QByteArray body;
    for (const FormPart& part : parts) {
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + part.name + '"';
        if (part.isFile) {
            body += "; filename=\"" + part.fileName + '"';
            if (!part.contentType.isEmpty())
                body += "\r\nContent-Type: " + part.contentType;
        }
        // The blank line ends the part's headers. The CR LF after the content belongs to the next
        // delimiter and is not file data.
        body += "\r\n\r\n" + part.content + "\r\n";
    }
    return body + "--" + boundary + "--\r\n";
}

QByteArray multipartContentType(const QByteArray& boundary) {
    return "multipart/form-data; boundary=" + boundary;
}

RawReply rawGet(const QUrl& origin, const QByteArray& pathAndQuery) {
    QTcpSocket socket;
    // The origin has to name its port, since QUrl::port() gives -1 when there is none.
    socket.connectToHost(origin.host(), quint16(origin.port()));
    if (!socket.waitForConnected(20000))
        return {};
    socket.write("GET " + pathAndQuery + " HTTP/1.1\r\nHost: " + origin.authority().toLatin1() + "\r\n\r\n");
    // The server keeps the connection open, so the answer ends where its Content-Length says.
    QByteArray response;
    qsizetype bodyStart = -1;
    qsizetype length = -1;
    // Reads until the header end is known and the announced body has arrived. The 20-second limit
    // applies to each read, not to the whole answer.
    while (bodyStart < 0 || response.size() < bodyStart + length) {
        if (!socket.waitForReadyRead(20000))
            return {};
        response += socket.readAll();
        bodyStart = response.indexOf("\r\n\r\n");
        if (bodyStart < 0)
            continue;
        bodyStart += 4;
        // Searched in a lower-case copy of equal length, so the offset fits the original.
        // "\r\ncontent-length:" is 17 characters, so the number starts at `at + 17`. A match
        // beyond the header is body text and counts as no length, which means 0.
        const qsizetype at = response.toLower().indexOf("\r\ncontent-length:");
        length =
            at < 0 || at > bodyStart
                ? 0
                : response.mid(at + 17, response.indexOf("\r\n", at + 2) - at - 17).trimmed().toLongLong();
    }
    RawReply reply;
    const QList<QByteArray> statusLine = response.left(response.indexOf("\r\n")).split(' ');
    if (statusLine.size() >= 2)
        reply.status = statusLine.at(1).toInt();
    reply.body = response.mid(bodyStart, length);
    return reply;
}

QByteArray awkwardBytes(qsizetype size, quint32 seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random(seed);
    // The count passed to bounded() below must match this array.
    const QByteArray traps[] = {"\r\n", "--", "\r\n--", "\r\n--" + kBoundary.left(10), "\r\n\r\n"};
    for (qsizetype i = 0; i < size; ++i) {
        // About one position in 64 starts a trap; the same size and seed give the same bytes.
        if (random.bounded(64) == 0) {
            const QByteArray& trap = traps[random.bounded(5)];
            for (qsizetype j = 0; j < trap.size() && i < size; ++j)
                bytes[i++] = trap[j];
            // Undoes one step because the outer loop adds it again. A two-byte trap at 10 leaves i
            // at 12, which becomes 11 here and 12 for the next byte. A trap at the end is cut off
            // to keep the size exact.
            --i;
        } else {
            bytes[i] = char(random.bounded(256));
        }
    }
    return bytes;
}

} // namespace storageTest
