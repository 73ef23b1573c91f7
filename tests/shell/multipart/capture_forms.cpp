// Uploads a few files through the shell's transfer command to a recording fixture and writes,
// per case, the raw body, its Content-Type header and what was sent, for an independent parser.
// Usage: capture_forms <output folder>
#include "http_fixture_server.h"
#include "transfers/transfer_commands.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <cstdio>

using namespace zephrin;
using namespace zephrin::testing;
using namespace Qt::StringLiterals;

namespace {

// One upload to capture: the form fields and file that go in, and the type the parser should find
// on the file part.
struct FormCase {
    QString name;
    QJsonObject fields;
    QString fileName;
    QByteArray content;
    QString expectedType; // as a parser reports it: the field's type, or its default
};

// Builds content that breaks any text handling on the way: each byte value once, 300000 seeded
// random bytes, then a tail of 27 bytes, 300283 in all.
QByteArray binaryContent() {
    QByteArray bytes;
    for (int b = 0; b < 256; ++b)
        bytes.append(char(b));
    QRandomGenerator generator(20240611); // fixed: the same file every run
    for (int i = 0; i < 300000; ++i)
        bytes.append(char(generator.bounded(256)));
    // Looks like a multipart delimiter inside the file. A parser that stopped here would report a
    // wrong size and hash.
    bytes.append("\r\n--boundary_.oOo._\r\n\r\n--\r\n");
    return bytes;
}

// A short write counts as failure. An existing file is overwritten.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Lists the fields in the key order of QJsonObject, then the file part. The file is described by
// size and SHA-256, so the JSON stays small and needs no binary data.
QJsonArray expectedParts(const FormCase& form) {
    QJsonArray parts;
    for (auto it = form.fields.begin(); it != form.fields.end(); ++it)
        parts.append(QJsonObject{{"name", it.key()}, {"value", it.value()}});
    parts.append(QJsonObject{
        {"name", "file"},
        {"fileName", form.fileName},
        {"type", form.expectedType},
        {"size", form.content.size()},
        {"sha256",
         QString::fromLatin1(QCryptographicHash::hash(form.content, QCryptographicHash::Sha256).toHex())},
    });
    return parts;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: capture_forms <output folder>\n");
        return 2;
    }
    const QDir output(QString::fromLocal8Bit(argv[1]));
    // Creates the folder itself, with its parents, if it is missing.
    output.mkpath(u"."_s);

    // The first case puts non-ASCII text into a field and the file name, and a line break into a
    // field value. The second spells the type field in lower case, which must still set the type
    // of the file part.
    const QList<FormCase> cases{
        {u"binary-non-ascii-name"_s,
         QJsonObject{{"Content-Type", "application/octet-stream"},
                     {"key", u"uploads/ğüşiöç/📎 rapor.bin"_s},
                     {"policy", "eyJleHBpcmF0aW9uIjoiMjAzMC0wMS0wMVQwMDowMDowMFoifQ=="},
                     {"x-amz-meta-note", "two\r\nlines"}},
         u"Çalışma planı 📎 v2.bin"_s, binaryContent(), u"application/octet-stream"_s},
        {u"text-lower-case-type"_s, QJsonObject{{"content-type", "text/csv"}, {"key", "uploads/a.csv"}},
         u"tablo.csv"_s, "ad,soyad\r\nAyşe,Yılmaz\r\n", u"text/csv"_s},
    };

    HttpFixtureServer server;
    if (!server.listen())
        return 1;
    server.route("/upload", {204, {}, {}});
    const TransferCommands commands(
        [](QString) -> QCoro::Task<SaveChoice> { co_return SaveChoice::failed(); }, {});
    for (const FormCase& form : cases) {
        const QString source = output.filePath(form.name + u".source"_s);
        if (!writeFile(source, form.content))
            return 1;
        // Leaves only this case's request in the list, so the count check and constFirst below
        // speak of this upload.
        server.clearRequests();
        const QJsonObject arguments{{"url", server.url(u"/upload"_s).toString()},
                                    {"fields", form.fields},
                                    {"fileName", form.fileName},
                                    {"filePath", source}};
        // waitFor runs an event loop until the task ends, and the fixture in this same thread
        // answers from that loop.
        const ShellResult result = QCoro::waitFor(commands.uploadPresignedPost(arguments));
        // A success without exactly one recorded request is a failure too, since the files below
        // describe a single body.
        if (!result.ok() || server.requests().size() != 1) {
            std::fprintf(stderr, "%s: upload failed: %s\n", qPrintable(form.name),
                         result.ok() ? "no request" : qPrintable(result.error()));
            return 1;
        }
        // Refers into the server's list, so it holds only until clearRequests in the next round.
        const RecordedRequest& request = server.requests().constFirst();
        if (!writeFile(output.filePath(form.name + u".body"_s), request.body) ||
            !writeFile(output.filePath(form.name + u".type"_s), request.header("Content-Type")) ||
            !writeFile(output.filePath(form.name + u".expected.json"_s),
                       QJsonDocument(expectedParts(form)).toJson()))
            return 1;
        // Printed only once all files of the case are written, so the output names the complete
        // cases.
        std::printf("%s\n", qPrintable(form.name));
    }
    return 0;
}
