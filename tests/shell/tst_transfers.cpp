/*
 * Runs the transfer commands end to end against an HTTP server owned by the test, and checks their
 * helpers for file names, media types, local hosts and progress directly. The download and upload
 * helpers build a TransferCommands, wait for its coroutine and return the ShellResult, which the
 * slots compare with exact messages, saved bytes and recorded requests. Routes and the source file
 * are set up once, before the tables that need their URLs, and init() empties the request log
 * before each row. A fake chooser takes the place of the save dialog.
 */
#include "http_fixture_server.h"
#include "transfers/file_name.h"
#include "transfers/media_type.h"
#include "transfers/transfer_client.h"
#include "transfers/transfer_commands.h"
#include "transfers/transfer_progress.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

using namespace zephrin;
using namespace zephrin::testing;
using namespace Qt::StringLiterals;

namespace {

// Messages that several tests expect. They are compared word for word, so a changed wording in the
// transfer code has to be changed here too.
const QString downloadFailed = u"Dosya indirilemedi."_s;
const QString writeFailed = u"Dosya diske yazılamadı."_s;
const QString storageUnreachable = u"Dosya depolama servisine güvenli bağlantı kurulamadı."_s;

// Every byte value, and lines that look like multipart boundaries.
QByteArray binaryPayload(qsizetype repeats = 40) {
    // One round adds 256 byte values and a 16-byte boundary look-alike, 272 bytes in all. The 4000
    // rounds used for the test payload therefore make 1,088,000 bytes.
    QByteArray bytes;
    for (qsizetype r = 0; r < repeats; ++r) {
        // The counter is an int because a char could not reach 256 and the loop would not end.
        for (int b = 0; b < 256; ++b)
            bytes.append(char(b));
        bytes.append("\r\n--boundary\r\n\r\n");
    }
    return bytes;
}

// Returns a marker for a file that cannot be opened, so that a missing file does not compare equal
// to an empty one. The download without a body depends on that difference.
QByteArray fileContent(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A short write counts as failure too, so a test does not go on with a truncated file.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Finishes without suspending. The choice is taken by value, so the coroutine keeps its own copy
// and does not depend on the caller's object.
QCoro::Task<SaveChoice> answerAtOnce(SaveChoice choice) {
    co_return choice;
}

// Stands in for the save dialog: gives a fixed answer and remembers the names it was offered.
struct FakeChooser {
    SaveChoice answer;
    QStringList suggestions;

    // The returned callable keeps a pointer to this FakeChooser, so the chooser has to outlive the
    // TransferCommands that receives it. The tests hold both as locals and declare the chooser
    // first.
    SaveLocationChooser chooser() {
        return [this](QString suggestedName) {
            suggestions.append(suggestedName);
            return answerAtOnce(answer);
        };
    }
};

struct MultipartPart {
    QByteArray disposition;
    QByteArray contentType; // empty when the part has none
    // Tells a part without the header from one whose header is present but empty; contentType
    // alone is empty in both cases.
    bool hasContentType = false;
    QByteArray body;
};

// Splits a multipart body at its boundary; enough to check order and headers of our own forms.
QList<MultipartPart> splitMultipart(const RecordedRequest& request) {
    const QByteArray type = request.header("Content-Type");
    // Skips the 9 characters of "boundary=". The value may be quoted in the header, while the body
    // uses it without quotes, so they are stripped next.
    QByteArray boundary = type.mid(type.indexOf("boundary=") + 9);
    if (boundary.startsWith('"'))
        boundary = boundary.mid(1, boundary.size() - 2);
    const QByteArray delimiter = "\r\n--" + boundary;
    // The first boundary in a body has no line break before it. Adding one lets the same delimiter
    // match the first part and the later ones.
    const QByteArray body = "\r\n" + request.body;
    QList<MultipartPart> parts;
    qsizetype at = body.indexOf(delimiter);
    while (at >= 0) {
        const qsizetype start = at + delimiter.size();
        // Two dashes right after the delimiter mark the end of the form, so no part follows.
        if (body.mid(start, 2) == "--")
            break;
        const qsizetype next = body.indexOf(delimiter, start);
        // Starts 2 bytes later to skip the line break after the boundary, and takes the same 2 off
        // the length. The line break before the next boundary belongs to the delimiter and so
        // stays out of the part's body.
        const QByteArray raw = body.mid(start + 2, next - start - 2);
        const qsizetype headerEnd = raw.indexOf("\r\n\r\n");
        MultipartPart part;
        // Splitting at the newline leaves a carriage return at the end of each line, which
        // trimmed() removes from the value.
        for (const QByteArray& line : raw.left(headerEnd).split('\n')) {
            const QByteArray name = line.left(line.indexOf(':')).trimmed().toLower();
            const QByteArray value = line.mid(line.indexOf(':') + 1).trimmed();
            if (name == "content-disposition")
                part.disposition = value;
            if (name == "content-type") {
                part.contentType = value;
                part.hasContentType = true;
            }
        }
        // The 4 bytes are the blank line between headers and body. Everything after it is kept
        // unchanged, because the tests compare it byte for byte.
        part.body = raw.mid(headerEnd + 4);
        parts.append(part);
        at = next;
    }
    return parts;
}

} // namespace

// Qt Test uses one instance for all slots and rows, so the server, the folder and the payload are
// shared. Slots that look at what a folder contains create one of their own.
class TestTransfers : public QObject {
    Q_OBJECT

    HttpFixtureServer m_server;
    QTemporaryDir m_dir;
    QByteArray m_payload = binaryPayload(4000); // about 1 MiB: arrives in many reads
    QString m_source;                           // a local file to upload

    // The default name is the same for the tests that use it, so a later download may find and
    // replace the file of an earlier one.
    QString target(const QString& name = u"saved.bin"_s) const { return m_dir.filePath(name); }

    // Hidden entries are included so that a temporary file left behind under a dotted name is
    // noticed as well.
    QStringList entriesOf(const QString& folder) const {
        return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    // Blocks until the command is done: QCoro::waitFor runs an event loop meanwhile, so network
    // events are still handled. The local TransferCommands stays alive for the whole transfer
    // because the function returns only afterwards. The empty second argument means that no
    // progress callback is given.
    ShellResult download(FakeChooser& chooser, const QJsonObject& arguments,
                         TransferClientPolicy policy = {}) {
        const TransferCommands commands(chooser.chooser(), {}, policy);
        return QCoro::waitFor(commands.downloadAttachmentToPath(arguments));
    }

    // For tests that do not care about the dialog: it answers with the given path at once, and the
    // suggested "file.bin" has no influence on where the data goes.
    ShellResult downloadTo(const QString& path, const QUrl& url, TransferClientPolicy policy = {}) {
        FakeChooser chooser{SaveChoice::chosen(path)};
        return download(chooser, {{"url", url.toString()}, {"fileName", "file.bin"}}, policy);
    }

    // The constructor asks for a chooser even though an upload takes its source from "filePath" in
    // the arguments.
    ShellResult upload(const QJsonObject& arguments, TransferClientPolicy policy = {}) {
        FakeChooser unused;
        const TransferCommands commands(unused.chooser(), {}, policy);
        return QCoro::waitFor(commands.uploadPresignedPost(arguments));
    }

    // Complete, valid upload arguments, which tests then change one at a time. They need m_source,
    // so they are usable only after initTestCase() has set it.
    QJsonObject uploadArguments(const QUrl& url,
                                const QJsonObject& fields = {{"key", "uploads/a.bin"}}) const {
        return {{"url", url.toString()}, {"fields", fields}, {"fileName", "a.bin"}, {"filePath", m_source}};
    }

private slots:
    // Runs once, before the first _data slot. That order matters because the tables call
    // m_server.url(), which needs a server that is already listening.
    void initTestCase() {
        QVERIFY(m_server.listen());
        m_server.route("/file", {200, {{"Content-Type", "application/octet-stream"}}, m_payload});
        m_server.route("/empty", {200, {}, {}});
        // The redirect target is relative, so the client has to resolve it against the address it
        // asked for.
        m_server.route("/moved", {302, {{"Location", "/file"}}, {}});
        m_server.route("/forbidden", {403, {}, "no"});
        m_server.route("/broken", {500, {}, "oops"});
        // The last value is half the payload size, 544,000 of 1,088,000 bytes. The row that uses
        // this route expects the download to fail as dropped in the middle of the body.
        m_server.route("/cut", {200, {}, m_payload, m_payload.size() / 2});
        // The status is a plain 200 but the body does not match its announced encoding, so the
        // failure appears only while decoding and has its own message.
        m_server.route("/garbled", {200, {{"Content-Encoding", "gzip"}}, "this is not gzip at all"});
        m_server.route("/accept-204", {204, {}, {}});
        m_server.route("/accept-201", {201, {}, "<PostResponse/>"});
        m_server.route("/too-large", {413, {}, "EntityTooLarge"});
        m_source = m_dir.filePath(u"source.bin"_s);
        QVERIFY(writeFile(m_source, m_payload));
    }

    void sanitizesSuggestedNames_data() {
        // Slashes become underscores and the dots in front are dropped, while inner dots stay:
        // "../../etc/passwd" has three slashes and ends up as "_.._etc_passwd". The spaces around
        // the name are gone as well.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("sanitized");
        QTest::newRow("path around spaces") << "  ../../etc/passwd  "
                                            << "_.._etc_passwd";
        QTest::newRow("question mark") << "report?.pdf"
                                       << "report_.pdf";
        QTest::newRow("angle brackets") << "a<b>c"
                                        << "a_b_c";
        // Each forbidden character gets its own underscore; a run of nine gives nine, not one.
        QTest::newRow("all nine characters") << "a<>:\"/\\|?*b"
                                             << "a_________b";
        // When trimming leaves nothing, the fixed name "zephrin-ek" is used, so the dialog always
        // has something to suggest.
        QTest::newRow("dots and spaces only") << " . .. . "
                                              << "zephrin-ek";
        QTest::newRow("three dots") << "..."
                                    << "zephrin-ek";
        QTest::newRow("empty") << ""
                               << "zephrin-ek";
        // Windows reserves these names whatever their letter case. The underscore in front makes
        // the name usable, and the user's own spelling is kept.
        QTest::newRow("device name any case") << "Aux.txt"
                                              << "_Aux.txt";
        QTest::newRow("device name lower case") << "con.txt"
                                                << "_con.txt";
        QTest::newRow("device name alone") << "LPT1"
                                           << "_LPT1";
        QTest::newRow("longer than a device name") << "auxiliary.txt"
                                                   << "auxiliary.txt";
        // Only COM and LPT names with a single digit are reserved, so a longer number must not be
        // touched.
        QTest::newRow("COM10 is not a device") << "COM10.txt"
                                               << "COM10.txt";
        QTest::newRow("stem before the last dot") << "nul.tar.gz"
                                                  << "nul.tar.gz";
        // Control characters are removed rather than replaced, unlike the forbidden punctuation
        // above: no underscores appear between the letters.
        QTest::newRow("tab and newline removed") << "a\tb\nc.txt"
                                                 << "abc.txt";
        QTest::newRow("C1 control removed") << QString(u"a\u0085b\u009F.txt"_s) << "ab.txt";
        // Dashes and dots are stripped from the front in any mixture, so the name cannot look like
        // an option or a hidden file. The dash inside the name stays.
        QTest::newRow("leading dash and dot") << "-.-rm -rf.sh"
                                              << "rm -rf.sh";
        QTest::newRow("trailing dots and spaces") << "notes.txt. . "
                                                  << "notes.txt";
        QTest::newRow("dash kept at the end") << "draft-"
                                              << "draft-";
        QTest::newRow("unicode space trimmed") << QString(u"\u3000rapor.pdf\u00A0"_s) << "rapor.pdf";
        QTest::newRow("non-ASCII kept")
            << QString(u"Çalışma planı 📎.pdf"_s) << QString(u"Çalışma planı 📎.pdf"_s);
        // Letters are not reduced to their base form: "cön" is an ordinary name although it
        // differs from a device name only by the dots.
        QTest::newRow("non-ASCII letter near a device name")
            << QString(u"cön.txt"_s) << QString(u"cön.txt"_s);
    }
    void sanitizesSuggestedNames() {
        QFETCH(QString, name);
        QFETCH(QString, sanitized);
        QCOMPARE(sanitizeFileName(name), sanitized);
    }

    void judgesMediaTypes_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << "image/png" << true;
        QTest::newRow("vendor") << "application/vnd.openxmlformats-officedocument.wordprocessingml.document"
                                << true;
        QTest::newRow("parameter") << "text/plain; charset=utf-8" << true;
        // The semicolon inside the quotes is part of the value and must not start another
        // parameter.
        QTest::newRow("quoted parameter") << "text/plain;format=\"flowed; x\"" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("no subtype") << "image" << false;
        QTest::newRow("empty subtype") << "image/" << false;
        QTest::newRow("space inside") << "image/p ng" << false;
        // A valid type ends up in a header of the upload form, where a line break would begin a
        // new header line.
        QTest::newRow("header injection") << "text/plain\r\nX-Evil: 1" << false;
        QTest::newRow("non-ASCII") << QString(u"tëxt/plain"_s) << false;
        QTest::newRow("parameter without value") << "text/plain; charset" << false;
        QTest::newRow("unterminated quote") << "text/plain; a=\"b" << false;
    }
    void judgesMediaTypes() {
        QFETCH(QString, type);
        QFETCH(bool, valid);
        QCOMPARE(isValidMediaType(type), valid);
    }

    void recognisesLocalHostsAsTheUrlParserGivesThem_data() {
        // The column holds whole URLs because the function is given what QUrl::host() returns:
        // "LOCALHOST" arrives in lower case and "[::1]" without its brackets.
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("local");
        QTest::newRow("localhost") << "https://localhost:5001/f" << true;
        QTest::newRow("upper case") << "https://LOCALHOST/f" << true;
        QTest::newRow("IPv4 loopback") << "https://127.0.0.1/f" << true;
        QTest::newRow("IPv6 loopback") << "https://[::1]:8443/f" << true;
        QTest::newRow("docker") << "https://host.docker.internal/f" << true;
        QTest::newRow("podman") << "https://host.containers.internal/f" << true;
        // A loopback address by standard, but the rule is a list of exact hosts and not an address
        // range.
        QTest::newRow("other loopback address") << "https://127.0.0.2/f" << false;
        QTest::newRow("lookalike") << "https://localhost.example.com/f" << false;
        QTest::newRow("remote") << "https://files.zephrin.app/f" << false;
    }
    void recognisesLocalHostsAsTheUrlParserGivesThem() {
        QFETCH(QString, url);
        QFETCH(bool, local);
        QCOMPARE(isLocalTransferHost(QUrl(url).host()), local);
    }

    void throttlesProgress_data() {
        QTest::addColumn<QList<QList<qint64>>>("reports");   // {at ms, done, total}
        QTest::addColumn<QList<QList<qint64>>>("forwarded"); // {done, total}, finish() included
        // With an interval of 100 ms, the reports at 30 and 60 are held back. The one at 90 is
        // also early but passes, because done has reached the total. finish() then has nothing
        // left to add.
        QTest::newRow("first passes, close ones held, the total passes")
            << QList<QList<qint64>>{{0, 10, 100}, {30, 20, 100}, {60, 30, 100}, {90, 100, 100}}
            << QList<QList<qint64>>{{10, 100}, {100, 100}};
        // The interval is counted from the last forwarded report and its end is included: 99 is
        // too early, 100 passes, 150 is only 50 ms later and is held, 200 passes.
        QTest::newRow("one per interval")
            << QList<QList<qint64>>{{0, 1, 9}, {99, 2, 9}, {100, 3, 9}, {150, 4, 9}, {200, 5, 9}}
            << QList<QList<qint64>>{{1, 9}, {3, 9}, {5, 9}};
        // With a total of -1 no report can be recognised as the last one. 8 is held and then
        // replaced by 13, which comes out only through finish().
        QTest::newRow("unknown total: the held last one comes with finish")
            << QList<QList<qint64>>{{0, 5, -1}, {10, 8, -1}, {20, 13, -1}}
            << QList<QList<qint64>>{{5, -1}, {13, -1}};
        // The second report is 500 ms later and would be due, but it has the same numbers as the
        // one before.
        QTest::newRow("repeats dropped")
            << QList<QList<qint64>>{{0, 4, 4}, {500, 4, 4}} << QList<QList<qint64>>{{4, 4}};
    }
    void throttlesProgress() {
        QFETCH(QList<QList<qint64>>, reports);
        QFETCH(QList<QList<qint64>>, forwarded);
        qint64 now = 0;
        QList<QList<qint64>> seen;
        // The clock is a lambda that reads "now" by reference, so setting the variable moves time
        // forward and the test does not have to sleep.
        ThrottledProgress progress(
            [&](qint64 done, qint64 total) {
                seen.append({done, total});
            },
            std::chrono::milliseconds(100), [&] { return std::chrono::milliseconds(now); });
        for (const auto& report : reports) {
            now = report[0];
            progress.report(report[1], report[2]);
        }
        // Releases a report that is still being held. It has to come before the comparison, since
        // the expected lists include it.
        progress.finish();
        QCOMPARE(seen, forwarded);
    }

    // Qt Test calls this before each row, so request counts start from zero and a test can expect
    // exactly one request.
    void init() { m_server.clearRequests(); }

    void downloadsByStatus_data() {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<QString>("error"); // empty: saved
        QTest::addColumn<QByteArray>("saved");
        QTest::newRow("200") << m_server.url(u"/file"_s) << QString() << m_payload;
        QTest::newRow("302 then 200") << m_server.url(u"/moved"_s) << QString() << m_payload;
        // An empty body is still a successful download: an empty file has to exist afterwards.
        QTest::newRow("200 without a body") << m_server.url(u"/empty"_s) << QString() << QByteArray();
        QTest::newRow("403") << m_server.url(u"/forbidden"_s) << downloadFailed << QByteArray();
        QTest::newRow("404") << m_server.url(u"/nowhere"_s) << downloadFailed << QByteArray();
        QTest::newRow("500") << m_server.url(u"/broken"_s) << downloadFailed << QByteArray();
        // There is no HTTP status at all here, yet the user sees the same message as for an error
        // status.
        QTest::newRow("nothing listening")
            << HttpFixtureServer::unusedUrl(u"/file"_s) << downloadFailed << QByteArray();
        QTest::newRow("body that cannot be decoded")
            << m_server.url(u"/garbled"_s) << u"Dosya verisi okunamadı."_s << QByteArray();
    }
    void downloadsByStatus() {
        QFETCH(QUrl, url);
        QFETCH(QString, error);
        QFETCH(QByteArray, saved);
        // A new folder for each row, so that its listing shows only what this one download left
        // behind.
        QTemporaryDir folder;
        const QString path = folder.filePath(u"saved.bin"_s);
        const ShellResult result = downloadTo(path, url);
        if (error.isEmpty()) {
            // The message argument can be evaluated even when the check passes, so error() is
            // asked for only when there is one.
            QVERIFY2(result.ok(), result.ok() ? "" : qPrintable(result.error()));
            QCOMPARE(result.value().toString(), path);
            QCOMPARE(fileContent(path), saved);
            QCOMPARE(entriesOf(folder.path()), QStringList{u"saved.bin"_s});
        } else {
            QVERIFY(!result.ok());
            QCOMPARE(result.error(), error);
            QCOMPARE(entriesOf(folder.path()), QStringList()); // nothing half-written
        }
    }

    void theDialogSuggestsTheSanitisedNameBeforeAnyRequest() {
        FakeChooser chooser{SaveChoice::chosen(target())};
        const ShellResult result = download(
            chooser, {{"url", m_server.url(u"/file"_s).toString()}, {"fileName", " ../report?.pdf "}});
        QVERIFY(result.ok());
        // The leading "../" turns into "_", the question mark into another, and the outer spaces
        // disappear.
        QCOMPARE(chooser.suggestions, QStringList{u"_report_.pdf"_s});
        QCOMPARE(m_server.requests().size(), 1);
        QCOMPARE(m_server.requests().constFirst().method, QByteArray("GET"));
    }

    void aDismissedDialogReturnsNullWithoutARequest() {
        FakeChooser chooser{SaveChoice::dismissed()};
        const ShellResult result =
            download(chooser, {{"url", m_server.url(u"/file"_s).toString()}, {"fileName", "a.bin"}});
        QVERIFY(result.ok());
        // Closing the dialog is the user's decision and not a failure, so the result is ok with a
        // null value. A saved file returns its path instead, which lets the caller tell the two
        // apart.
        QVERIFY(result.value().isNull());
        QCOMPARE(chooser.suggestions.size(), 1);
        // The wait keeps the event loop running, so a request sent by mistake has time to reach
        // the server before the log is checked.
        QTest::qWait(50);
        QVERIFY(m_server.requests().isEmpty());
    }

    void aDialogThatCannotRunFailsWithoutARequest() {
        // Unlike a dismissed dialog, one that could not be shown is reported as an error, with a
        // message of its own.
        FakeChooser chooser{SaveChoice::failed()};
        const ShellResult result =
            download(chooser, {{"url", m_server.url(u"/file"_s).toString()}, {"fileName", "a.bin"}});
        QVERIFY(!result.ok());
        QCOMPARE(result.error(), u"Kaydetme penceresi açılamadı."_s);
        QTest::qWait(50);
        QVERIFY(m_server.requests().isEmpty());
    }

    // Refused before the dialog opens and before anything goes out.
    void refusesBadArgumentsFirst_data() {
        QTest::addColumn<bool>("isDownload");
        QTest::addColumn<QJsonObject>("arguments");
        QTest::addColumn<QString>("error");
        // Two kinds of refusal are kept apart for each direction: an address that is not a
        // complete URL, and a complete URL whose scheme is neither http nor https.
        const QString badFile = u"Geçersiz dosya bağlantısı."_s;
        const QString webFile = u"Yalnızca http veya https dosyaları indirilebilir."_s;
        const QString badUpload = u"Geçersiz yükleme bağlantısı."_s;
        const QString webUpload = u"Yalnızca http veya https yükleme bağlantıları desteklenir."_s;
        const QString unreadable = u"Yüklenecek dosya okunamadı."_s;
        const auto downloadOf = [](const QString& url) {
            return QJsonObject{{"url", url}, {"fileName", "a"}};
        };
        // Apart from the address these arguments are valid, including an existing source file, so
        // the expected error can come only from the URL.
        const auto uploadOf = [this](const QString& url) {
            return QJsonObject{
                {"url", url}, {"fields", QJsonObject{}}, {"fileName", "a"}, {"filePath", m_source}};
        };
        QTest::newRow("download ftp") << true << downloadOf(u"ftp://127.0.0.1/a"_s) << webFile;
        QTest::newRow("download file") << true << downloadOf(u"file:///etc/passwd"_s) << webFile;
        // Without a scheme and host this counts as a malformed link and not as an unsupported
        // scheme, hence the other message.
        QTest::newRow("download relative") << true << downloadOf(u"/file"_s) << badFile;
        QTest::newRow("download not a URL") << true << downloadOf(u"http://exa mple.com/a"_s) << badFile;
        QTest::newRow("download no host") << true << downloadOf(u"https://"_s) << badFile;
        // A value of the wrong type is handled like a missing one: the error names the argument,
        // and the test takes the text from the same function as the command.
        QTest::newRow("download url not a string") << true << QJsonObject{{"url", 5}, {"fileName", "a"}}
                                                   << TransferCommands::invalidArgumentError(u"url"_s);
        QTest::newRow("download without fileName") << true << QJsonObject{{"url", "http://127.0.0.1/a"}}
                                                   << TransferCommands::invalidArgumentError(u"fileName"_s);
        QTest::newRow("upload ftp") << false << uploadOf(u"ftp://127.0.0.1/a"_s) << webUpload;
        QTest::newRow("upload file") << false << uploadOf(u"file:///tmp/a"_s) << webUpload;
        QTest::newRow("upload relative") << false << uploadOf(u"upload"_s) << badUpload;
        QTest::newRow("upload not a URL") << false << uploadOf(u"http://exa mple.com/a"_s) << badUpload;
        QJsonObject numberField = uploadOf(m_server.url(u"/accept-204"_s).toString());
        numberField.insert(u"fields"_s, QJsonObject{{"key", 1}});
        QTest::newRow("upload field not a string")
            << false << numberField << TransferCommands::invalidArgumentError(u"fields"_s);
        // Valid except for the removed path. The three variants below copy it and put back a path
        // that cannot be used.
        QJsonObject noPath = uploadOf(m_server.url(u"/accept-204"_s).toString());
        noPath.remove(u"filePath"_s);
        QTest::newRow("upload without filePath")
            << false << noPath << TransferCommands::invalidArgumentError(u"filePath"_s);
        QJsonObject relativePath = noPath;
        // A file of this name exists in m_dir, but the path is given without its folder. What a
        // relative path means depends on the working directory, so it is refused.
        relativePath.insert(u"filePath"_s, u"source.bin"_s);
        QTest::newRow("upload relative filePath") << false << relativePath << unreadable;
        QJsonObject missingPath = noPath;
        missingPath.insert(u"filePath"_s, m_dir.filePath(u"no-such-file"_s));
        QTest::newRow("upload missing file") << false << missingPath << unreadable;
        QJsonObject folderPath = noPath;
        // The folder exists, so checking only for existence would not be enough; the source has to
        // be a readable file.
        folderPath.insert(u"filePath"_s, m_dir.path());
        QTest::newRow("upload a folder") << false << folderPath << unreadable;
    }
    void refusesBadArgumentsFirst() {
        QFETCH(bool, isDownload);
        QFETCH(QJsonObject, arguments);
        QFETCH(QString, error);
        // The chooser would accept at once if it were asked, so an empty suggestion list shows
        // that a refused download did not get as far as the dialog.
        FakeChooser chooser{SaveChoice::chosen(target())};
        const ShellResult result = isDownload ? download(chooser, arguments) : upload(arguments);
        QVERIFY(!result.ok());
        QCOMPARE(result.error(), error);
        QVERIFY(chooser.suggestions.isEmpty());
        QTest::qWait(50);
        QVERIFY(m_server.requests().isEmpty());
    }

    void uploadsByStatus_data() {
        // 413 and 404 have messages of their own. Other error statuses share one text with the
        // number filled in, which is why both 500 and 403 are listed.
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<QString>("error"); // empty: accepted
        QTest::newRow("204") << m_server.url(u"/accept-204"_s) << QString();
        QTest::newRow("201") << m_server.url(u"/accept-201"_s) << QString();
        QTest::newRow("413") << m_server.url(u"/too-large"_s)
                             << u"Dosya boyutu izin verilen sınırı aşıyor."_s;
        QTest::newRow("404") << m_server.url(u"/nowhere"_s) << u"Dosya depolama alanı hazır değil."_s;
        QTest::newRow("500") << m_server.url(u"/broken"_s) << u"Dosya yüklenemedi (500)."_s;
        QTest::newRow("403") << m_server.url(u"/forbidden"_s) << u"Dosya yüklenemedi (403)."_s;
        QTest::newRow("nothing listening")
            << HttpFixtureServer::unusedUrl(u"/accept-204"_s) << storageUnreachable;
    }
    void uploadsByStatus() {
        QFETCH(QUrl, url);
        QFETCH(QString, error);
        const ShellResult result = upload(uploadArguments(url));
        if (error.isEmpty()) {
            QVERIFY2(result.ok(), result.ok() ? "" : qPrintable(result.error()));
            // An upload has nothing to hand back, so success is an ok result holding null.
            QVERIFY(result.value().isNull());
            QCOMPARE(m_server.requests().size(), 1);
            QCOMPARE(m_server.requests().constFirst().method, QByteArray("POST"));
        } else {
            QVERIFY(!result.ok());
            QCOMPARE(result.error(), error);
        }
    }

    // Fields first (sorted, as the JSON object gives them), the file last; the file part's type
    // from "Content-Type", else "content-type", else none.
    void choosesTheFilePartsContentType_data() {
        QTest::addColumn<QJsonObject>("fields");
        QTest::addColumn<QString>("error");          // empty: sent
        QTest::addColumn<QByteArray>("contentType"); // empty: no header
        QTest::newRow("only content-type") << QJsonObject{{"key", "k"}, {"content-type", "image/png"}}
                                           << QString() << QByteArray("image/png");
        // The exact spelling "Content-Type" is looked up first. The other spelling does not set
        // the file part's type but is still sent as an ordinary form field.
        QTest::newRow("Content-Type wins")
            << QJsonObject{{"Content-Type", "image/webp"}, {"content-type", "text/plain"}, {"policy", "p"}}
            << QString() << QByteArray("image/webp");
        QTest::newRow("with a parameter") << QJsonObject{{"Content-Type", "text/plain; charset=utf-8"}}
                                          << QString() << QByteArray("text/plain; charset=utf-8");
        QTest::newRow("none") << QJsonObject{{"key", "k"}, {"x-amz-signature", "abc"}} << QString()
                              << QByteArray();
        // Only the two spellings above are recognised. This one travels as a plain field and the
        // file part gets no type header.
        QTest::newRow("other letter case is not a type")
            << QJsonObject{{"CONTENT-TYPE", "image/png"}} << QString() << QByteArray();
        const QString invalid = u"Dosya türü yükleme isteğine eklenemedi."_s;
        QTest::newRow("invalid") << QJsonObject{{"Content-Type", "png"}} << invalid << QByteArray();
        QTest::newRow("header injection")
            << QJsonObject{{"Content-Type", "image/png\r\nX-Evil: 1"}} << invalid << QByteArray();
        // The lower case spelling is checked as strictly as the other one, and an invalid type
        // stops the upload instead of being left out.
        QTest::newRow("invalid lower case one used")
            << QJsonObject{{"content-type", "image png"}} << invalid << QByteArray();
    }
    void choosesTheFilePartsContentType() {
        QFETCH(QJsonObject, fields);
        QFETCH(QString, error);
        QFETCH(QByteArray, contentType);
        QJsonObject arguments = uploadArguments(m_server.url(u"/accept-204"_s), fields);
        // The quotes are there on purpose: unescaped, the first one would end the filename
        // parameter early. The check on the file part below expects them as %22.
        arguments.insert(u"fileName"_s, u"ek \"1\".bin"_s);
        const ShellResult result = upload(arguments);
        if (!error.isEmpty()) {
            QVERIFY(!result.ok());
            QCOMPARE(result.error(), error);
            QTest::qWait(50);
            QVERIFY(m_server.requests().isEmpty());
            return;
        }
        QVERIFY2(result.ok(), result.ok() ? "" : qPrintable(result.error()));
        QCOMPARE(m_server.requests().size(), 1);
        const RecordedRequest& request = m_server.requests().constFirst();
        QVERIFY(request.header("Content-Type").startsWith("multipart/form-data; boundary="));
        const QList<MultipartPart> parts = splitMultipart(request);
        // One part for each field and one for the file.
        QCOMPARE(parts.size(), fields.size() + 1);
        qsizetype index = 0;
        // QJsonObject iterates in key order, the order in which the parts are expected, so index
        // and iterator move together. The type found in the fields belongs to the file part only;
        // field parts must carry no type header.
        for (auto it = fields.begin(); it != fields.end(); ++it, ++index) {
            QCOMPARE(parts[index].disposition, "form-data; name=\"" + it.key().toUtf8() + '"');
            QVERIFY(!parts[index].hasContentType);
            QCOMPARE(parts[index].body, it.value().toString().toUtf8());
        }
        const MultipartPart& file = parts.constLast();
        QCOMPARE(file.disposition, QByteArray("form-data; name=\"file\"; filename=\"ek %221%22.bin\""));
        // Compares the presence of the header first, because an empty value alone would not show
        // whether the header was left out.
        QCOMPARE(file.hasContentType, !contentType.isEmpty());
        QCOMPARE(file.contentType, contentType);
        QCOMPARE(file.body, m_payload);
    }

    // The target is replaced only by a complete download: an existing file stays as it was.
    void aFailedDownloadLeavesAnExistingFileUnchanged_data() {
        // "cause" is a key that the test slot uses to prepare the failure, not a text shown to
        // anyone. The first two rows fail on the network side and the other three on the local
        // disk, which is why their messages differ.
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("error");
        QTest::newRow("connection dropped mid-body") << "cut" << downloadFailed;
        QTest::newRow("error status") << "status" << downloadFailed;
        QTest::newRow("folder not writable") << "read-only folder" << writeFailed;
        QTest::newRow("commit fails (no room for a temporary name)") << "long name" << writeFailed;
        QTest::newRow("write fails mid-body") << "size limit" << writeFailed;
    }
    void aFailedDownloadLeavesAnExistingFileUnchanged() {
        QFETCH(QString, cause);
        QFETCH(QString, error);
        if (cause == u"read-only folder" && geteuid() == 0)
            QSKIP("permissions do not bind root; the other rows fail writes in ways that do");
        QTemporaryDir folder;
        // NAME_MAX is 255: the file fits, a temporary name beside it does not.
        const QString name = cause == u"long name" ? QString(255, u'n') : u"saved.bin"_s;
        const QString path = folder.filePath(name);
        const QByteArray previous = "the file the user already had";
        QVERIFY(writeFile(path, previous));
        // The three disk failures use the intact route, so the server cannot be the reason for the
        // error.
        const QString source = cause == u"cut" ? u"/cut"_s : cause == u"status" ? u"/broken"_s : u"/file"_s;

        // The old limit is saved before anything changes, because undo writes it back even in rows
        // that do not touch it.
        struct rlimit sizeLimit {};
        getrlimit(RLIMIT_FSIZE, &sizeLimit);
        // The limit and the signal handling apply to the whole process and would disturb later
        // rows. The folder needs its write permission back so that QTemporaryDir can delete it.
        const auto undo = [&] {
            setrlimit(RLIMIT_FSIZE, &sizeLimit);
            signal(SIGXFSZ, SIG_DFL);
            QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        };
        // A failing QVERIFY or QCOMPARE returns from the function at once, and the guard makes
        // sure that the changes are undone on that way out too.
        auto undoOnFailure = qScopeGuard(undo);
        if (cause == u"read-only folder")
            QVERIFY(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner));
        if (cause == u"size limit") {
            signal(SIGXFSZ, SIG_IGN); // a failed write instead of a killed process
            struct rlimit small = sizeLimit;
            // 1,088,000 / 3 gives 362,666 bytes, so writing starts normally and breaks off inside
            // the body. Only the soft limit is lowered, since an ordinary process may raise that
            // one again up to the hard limit.
            small.rlim_cur = m_payload.size() / 3;
            QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        }
        const ShellResult result = downloadTo(path, m_server.url(source));
        // Undone before the checks, so that they run under normal conditions. dismiss() then keeps
        // the guard from doing the same work a second time.
        undo();
        undoOnFailure.dismiss();

        QVERIFY(!result.ok());
        QCOMPARE(result.error(), error);
        QCOMPARE(fileContent(path), previous);
        // The old file has to be the only entry: a partial download under another name would fail
        // here even though the old content is intact.
        QCOMPARE(entriesOf(folder.path()), QStringList{name});
    }

    void reportsProgressForTransfersWithAnId_data() {
        QTest::addColumn<bool>("isDownload");
        QTest::newRow("download") << true;
        QTest::newRow("upload") << false;
    }
    void reportsProgressForTransfersWithAnId() {
        QFETCH(bool, isDownload);
        QList<QJsonObject> events;
        QSet<QString> names;
        FakeChooser chooser{SaveChoice::chosen(target())};
        // The callback stores into "names" and "events" by reference. They are declared before the
        // commands object and so outlive it.
        const TransferCommands commands(chooser.chooser(),
                                        [&](const QString& name, const QJsonValue& payload) {
                                            names.insert(name);
                                            events.append(payload.toObject());
                                        });
        QJsonObject arguments =
            isDownload ? QJsonObject{{"url", m_server.url(u"/file"_s).toString()}, {"fileName", "a"}}
                       : uploadArguments(m_server.url(u"/accept-204"_s));
        // The first run has no "transferId". The transfer must succeed without a single event,
        // since a receiver could not tell which transfer it belongs to.
        const ShellResult anonymous = isDownload
                                          ? QCoro::waitFor(commands.downloadAttachmentToPath(arguments))
                                          : QCoro::waitFor(commands.uploadPresignedPost(arguments));
        QVERIFY(anonymous.ok());
        QVERIFY(events.isEmpty());

        // The same arguments plus an id; nothing else changes between the two runs, so the events
        // can only come from the id.
        arguments.insert(u"transferId"_s, u"t-1"_s);
        const ShellResult result = isDownload ? QCoro::waitFor(commands.downloadAttachmentToPath(arguments))
                                              : QCoro::waitFor(commands.uploadPresignedPost(arguments));
        QVERIFY(result.ok());
        QVERIFY(!events.isEmpty());
        QCOMPARE(names, QSet<QString>{u"zephrin://transfer-progress"_s});
        // Starting at -1 lets the first event report 0. Equal values in a row are accepted, but a
        // step backwards is not.
        qint64 previous = -1;
        for (const QJsonObject& event : std::as_const(events)) {
            QCOMPARE(event.value("transferId").toString(), u"t-1"_s);
            QVERIFY(event.value("done").toInteger() >= previous);
            previous = event.value("done").toInteger();
        }
        const QJsonObject last = events.constLast();
        // The final state has to arrive in spite of throttling, otherwise a progress display would
        // stop short of the end.
        QCOMPARE(last.value("done").toInteger(), last.value("total").toInteger());
        // The upload's total is the whole form, a little more than the file.
        QVERIFY(last.value("total").toInteger() >= m_payload.size());
    }

    // The exception needs both the policy option and a host on the local list. Each of the first
    // two rows lacks the option, the last one lacks the listed host.
    void httpsWithAnUnverifiedCertificate_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("trustLocalHosts");
        QTest::addColumn<bool>("saved");
        QTest::newRow("127.0.0.1, option off") << "127.0.0.1" << false << false;
        QTest::newRow("localhost, option off") << "localhost" << false << false;
        QTest::newRow("127.0.0.1, option on") << "127.0.0.1" << true << true;
        QTest::newRow("localhost, option on") << "localhost" << true << true;
        QTest::newRow("not a listed host, option on") << "127.0.0.2" << true << false;
    }
    void httpsWithAnUnverifiedCertificate() {
        QFETCH(QString, host);
        QFETCH(bool, trustLocalHosts);
        QFETCH(bool, saved);
        // ZEPHRIN_TEST_FIXTURES has to be a string literal supplied by the build, because it is
        // joined with the file name at compile time.
        QFile certificate(QStringLiteral(ZEPHRIN_TEST_FIXTURES "/test-only-self-signed-localhost.crt"));
        QFile key(QStringLiteral(ZEPHRIN_TEST_FIXTURES "/test-only-self-signed-localhost.key"));
        QVERIFY(certificate.open(QIODevice::ReadOnly) && key.open(QIODevice::ReadOnly));
        // A separate server for each row, because the shared one was started without TLS. It
        // starts with no routes and an empty request log.
        HttpFixtureServer server;
        QVERIFY(server.listenTls(QSslCertificate(&certificate), QSslKey(&key, QSsl::Rsa)));
        server.route("/file", {200, {}, m_payload});
        server.route("/accept-204", {204, {}, {}});
        const TransferClientPolicy policy{.trustLocalHostCertificates = trustLocalHosts};

        QTemporaryDir folder;
        const QString path = folder.filePath(u"saved.bin"_s);
        // Download and upload run under the same policy and host, so the certificate rule is
        // checked in both directions.
        const ShellResult downloaded = downloadTo(path, server.url(u"/file"_s, host), policy);
        const ShellResult uploaded = upload(uploadArguments(server.url(u"/accept-204"_s, host)), policy);
        if (saved) {
            QVERIFY2(downloaded.ok(), downloaded.ok() ? "" : qPrintable(downloaded.error()));
            QCOMPARE(fileContent(path), m_payload);
            QVERIFY(uploaded.ok());
        } else {
            QVERIFY(!downloaded.ok());
            QCOMPARE(downloaded.error(), downloadFailed);
            QVERIFY(!QFile::exists(path));
            QVERIFY(!uploaded.ok());
            QCOMPARE(uploaded.error(), storageUnreachable);
            // The refusal comes during the TLS handshake, before any HTTP data is sent, so neither
            // a request nor the file to upload reaches the server.
            QVERIFY(server.requests().isEmpty());
        }
    }
};

// Coroutines, sockets and timers need an event loop but no window, and the save dialog is faked,
// so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestTransfers)
#include "tst_transfers.moc"
