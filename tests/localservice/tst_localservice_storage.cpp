/*
 * Runs one seeded service for the whole test class and drives file attachments through it over
 * HTTP. The usual path is: ask for an upload session, post its signed form to the storage
 * endpoint, send a message that refers to the object key, ask for an access link and fetch the
 * bytes. The helpers each cover a stretch of that path, and the tests change one step to see which
 * check refuses it. initTestCase() must succeed first, since it creates the process, the client
 * and the sessions used everywhere else. The service's clock is shared as well, so a test that
 * shifts it has to set it back before it checks anything.
 */
#include "demo_fixture.h"
#include "hub_test_client.h"
#include "local_service_process.h"
#include "messaging/attachment_rules.h"
#include "seed/demo_community.h"
#include "seed/demo_users.h"
#include "service_test_helpers.h"
#include "storage/content_disposition.h"
#include "storage_test_helpers.h"
#include "test_http_client.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <memory>

using namespace serviceTest;
using namespace storageTest;

namespace {
const QString kCommunity = QStringLiteral("Zephrin Community");

// Takes the id from the seed's own naming function, so no request is needed and the tests agree
// with the seeded data.
QString channel(const QString& name) {
    return demoChannelId(kCommunity, name);
}

QString uploadSessionPath(const QString& channelId) {
    return messagesPath(channelId) + "/attachments/upload-session";
}

QString accessUrlPath(const QString& channelId, const QString& messageId, const QString& attachmentId) {
    return messagesPath(channelId) + "/" + messageId + "/attachments/" + attachmentId + "/access-url";
}

// Header names are compared without regard to case, as HTTP requires. The first match wins; a
// missing header gives an empty array, the same as an empty value.
QByteArray header(const TestHttpReply& reply, const QByteArray& name) {
    for (const auto& [key, value] : reply.headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

// Which check refused a storage request.
QString reasonOf(const TestHttpReply& reply) {
    // Empty when the reply has no metadata or no reason in it, so a comparison with an expected
    // reason fails cleanly.
    return reply.json().value("metadata").toObject().value("reason").toString();
}

// The policy field is base64 around a JSON object. Anyone can read it; the separate signature is
// what keeps it from being changed.
QJsonObject decodedPolicy(const QJsonObject& session) {
    return QJsonDocument::fromJson(QByteArray::fromBase64(session["fields"]["policy"].toString().toLatin1()))
        .object();
}

// Works on a copy and removes every part of that name, so the caller's list can still be used for
// a valid upload.
QList<FormPart> without(QList<FormPart> parts, const QByteArray& name) {
    parts.removeIf([&](const FormPart& part) { return part.name == name; });
    return parts;
}

// Changes the content alone and leaves order and part type as they are. A name that does not occur
// leaves the list unchanged without any error.
QList<FormPart> replaced(QList<FormPart> parts, const QByteArray& name, const QByteArray& content) {
    for (FormPart& part : parts) {
        if (part.name == name)
            part.content = content;
    }
    return parts;
}
} // namespace

// The file store end to end: upload forms, the storage endpoint, sending messages with files,
// access links and what they serve. The rules under them: tst_localservice_storage_rules.
class TestStorage : public QObject {
    Q_OBJECT

private:
    // Declared first and so destroyed last: the sessions, the client and the service process are
    // gone before the folder is deleted.
    QTemporaryDir m_dataDir;
    std::unique_ptr<LocalServiceProcess> m_service;
    std::unique_ptr<TestHttpClient> m_client;
    std::unique_ptr<DemoSessions> m_sessions;

    TestHttpClient& client() { return *m_client; }
    // Without the trailing slash, so that paths beginning with "/" can be appended and cut off
    // again by relative().
    QString origin() const { return m_service->baseUrl().toString(QUrl::StripTrailingSlash); }

    QJsonObject session(const QString& username) { return m_sessions->of(username); }
    TestHeaders as(const QString& username) { return m_sessions->as(username); }

    // Returns the raw reply and takes any body, which the tests for refused requests need.
    // uploadSession() is the variant for requests that should succeed.
    TestHttpReply askUpload(const QString& channelId, const QJsonObject& body,
                            const QString& username = "demo") {
        return client().send("POST", uploadSessionPath(channelId), json(body), as(username));
    }

    QJsonObject uploadSession(const QString& channelId, const QString& fileName, const QString& type,
                              qint64 size, const QString& username = "demo") {
        const TestHttpReply reply =
            askUpload(channelId, {{"fileName", fileName}, {"contentType", type}, {"size", size}}, username);
        // Only a warning, because QVERIFY returns without a value and cannot be used in a function
        // that has a result. The calling test then fails on the missing fields, with this line in
        // the log as the explanation.
        if (reply.status != 200)
            qWarning("upload session: %s", reply.describe().constData());
        return reply.json();
    }

    // Posts to the session's uploadUrl, which must be this service's storage endpoint.
    TestHttpReply postForm(const QJsonObject& session, const QList<FormPart>& parts,
                           const QByteArray& contentType = multipartContentType()) {
        const QUrl uploadUrl(session["uploadUrl"].toString());
        // Compares scheme, host and port by leaving out the path. The post below goes to this
        // service in any case, so a wrong host would go unnoticed without the warning.
        if (uploadUrl.adjusted(QUrl::RemovePath) != m_service->baseUrl().adjusted(QUrl::RemovePath))
            qWarning("the upload URL is elsewhere: %s", qPrintable(uploadUrl.toString()));
        // Sends no sign-in headers: the signed form alone has to be enough to upload.
        return client().send("POST", uploadUrl.path(), multipartBody(parts), {{"Content-Type", contentType}});
    }

    // A session and its upload; answers the object key.
    QString upload(const QString& channelId, const QByteArray& bytes,
                   const QString& type = "application/octet-stream", const QString& username = "demo") {
        // Declares exactly the size of the bytes, which then becomes the upper limit in the
        // policy.
        const QJsonObject s = uploadSession(channelId, "file.bin", type, bytes.size(), username);
        const TestHttpReply posted = postForm(s, formFor(s, bytes));
        if (posted.status != 204)
            qWarning("upload: %s", posted.describe().constData());
        // The key is returned even when the upload failed. The warning above tells which step went
        // wrong.
        return s["objectKey"].toString();
    }

    TestHttpReply send(const QString& channelId, const QJsonArray& attachments, const QString& content = {},
                       const QString& username = "demo") {
        return client().send("POST", messagesPath(channelId),
                             json({{"content", content}, {"attachments", attachments}}), as(username));
    }

    // The displayed name is given when the message is sent and need not match the one used for the
    // upload session.
    static QJsonObject reference(const QString& key, const QString& fileName = "file.bin") {
        return {{"objectKey", key}, {"fileName", fileName}};
    }

    // Mirrors the service's layout on disk, where the object key is the path below the storage
    // folder.
    QString storedPath(const QString& key) const { return m_dataDir.filePath("storage/" + key); }

    // The access link's path and query, relative to the service.
    QString relative(const QString& url) const { return url.mid(origin().size()); }

    // Sets the service's clock this far from real time; 0 restores it. The route exists because
    // the service runs with --test-controls. The shift stays in force for later requests and later
    // tests until it is reset.
    void shiftClock(qint64 shiftMs) {
        const TestHttpReply reply = client().send("PUT", "/api/_test/clock", json({{"shiftMs", shiftMs}}));
        // On failure this returns from shiftClock() alone; the calling test is marked as failed
        // but runs on.
        QVERIFY2(reply.status == 200, reply.describe());
    }

    // A message by demo in #general with one file; answers {message, key, bytes}.
    struct SentFile {
        QJsonObject message;
        QString key;
        QByteArray bytes;
    };
    std::optional<SentFile> m_realFile; // what the path checks take a real link from

    // Uploads and sends as demo, with no message text. Failures are logged as warnings, for the
    // same reason as in uploadSession().
    SentFile sendOneFile(const QString& fileName, const QString& type, const QByteArray& bytes) {
        const QString key = upload(channel("general"), bytes, type);
        const TestHttpReply sent = send(channel("general"), {reference(key, fileName)});
        if (sent.status != 201)
            qWarning("send: %s", sent.describe().constData());
        return {sent.json(), key, bytes};
    }

private slots:
    void initTestCase() {
        // If anything in here fails, Qt Test runs none of the test methods, so they may use the
        // pointers without checking them.
        QVERIFY(m_dataDir.isValid());
        // Dozens of files go out as demo within moments; how often one may send is checked elsewhere.
        m_service = std::make_unique<LocalServiceProcess>(
            QStringList{"--seed", "demo", "--test-controls", "--send-burst-limit", "0"}, m_dataDir.path());
        QString error;
        QVERIFY2(startRestrictedDemo(*m_service, &error), qPrintable(error));
        // Built after the start, when baseUrl() points at the running service. The sessions in
        // turn borrow this client, so the order of these lines matters.
        m_client = std::make_unique<TestHttpClient>(m_service->baseUrl());
        m_sessions = std::make_unique<DemoSessions>(*m_client);
    }

    void theSeedPutsFilesOnTheNewestPageOfGeneral() {
        // Asks without a limit, so all the seeded files have to lie within the default page.
        const QJsonArray page =
            client().get(messagesPath(channel("general")), as("demo")).json()["messages"].toArray();
        // Both maps use the file name as key, which works because the expected names differ from
        // one another.
        QHash<QString, QJsonObject> byName;
        QHash<QString, QString> messageOf;
        for (const QJsonValue& message : page) {
            for (const QJsonValue& attachment : message["attachments"].toArray()) {
                byName.insert(attachment["fileName"].toString(), attachment.toObject());
                messageOf.insert(attachment["fileName"].toString(), message["id"].toString());
            }
        }
        // The magic is the start of the file's content. An empty one matches any body, so for
        // those rows just size, type and name are checked.
        struct Expected {
            const char* name;
            const char* type;
            QByteArray magic;
        };
        // The last three names would be trouble as paths on disk. They must come back unchanged as
        // display names, while the key stays free of them.
        const QList<Expected> expected{
            {"sunset.png", "image/png", QByteArray("\x89PNG\r\n\x1a\n", 8)},
            {"palette.png", "image/png", QByteArray("\x89PNG\r\n\x1a\n", 8)},
            {"aurora.png", "image/png", QByteArray("\x89PNG\r\n\x1a\n", 8)},
            {"release-checklist-0.9.3.pdf", "application/pdf", "%PDF-"},
            {"voice-1718100000000.wav", "audio/wav", "RIFF"},
            {"zephrin-nightly-0.9.3.zip", "application/zip", "PK\x03\x04"},
            {"../../etc/passwd", "text/plain", ""},
            {"con.txt", "text/plain", ""},
            {"...", "application/octet-stream", ""},
        };
        for (const Expected& file : expected) {
            const QJsonObject attachment = byName.value(file.name);
            QVERIFY2(!attachment.isEmpty(), file.name);
            QCOMPARE(attachment["contentType"].toString(), QString(file.type));
            // The image flag follows from the content type, not from the name or the bytes.
            QCOMPARE(attachment["isImage"].toBool(), QByteArray(file.type).startsWith("image/"));
            // Filed under a key the service made, whatever the name.
            QVERIFY2(QRegularExpression("^" + QRegularExpression::escape(origin()) +
                                        "/storage/objects/attachments/" + channel("general") +
                                        "/[0-9a-f-]{36}$")
                         .match(attachment["url"].toString())
                         .hasMatch(),
                     qPrintable(attachment["url"].toString()));
            const QString url =
                client()
                    .get(accessUrlPath(channel("general"), messageOf[file.name], attachment["id"].toString()),
                         as("demo"))
                    .json()["url"]
                    .toString();
            // Fetched without sign-in headers, since the link carries its own permission in the
            // query.
            const TestHttpReply fetched = client().get(relative(url));
            QCOMPARE(fetched.status, 200);
            QCOMPARE(qint64(fetched.body.size()), attachment["sizeBytes"].toInteger());
            QVERIFY2(fetched.body.startsWith(file.magic), file.name);
            // The expected header comes from the service's own function; the exact text is spelled
            // out for one name in aFileTravelsFromUploadToMessageToDownload().
            QCOMPARE(header(fetched, "Content-Disposition"), attachmentDisposition(file.name));
            // In a PNG, 8 bytes of signature, 4 of length and 4 of chunk type come before the
            // width, hence offset 16. Width and height are big-endian 32-bit numbers: 0x320 is 800
            // and 0x1f4 is 500.
            if (attachment["isImage"].toBool()) // IHDR: 800 × 500
                QCOMPARE(fetched.body.mid(16, 8), QByteArray::fromHex("00000320000001f4"));
        }
        QVERIFY(byName["zephrin-nightly-0.9.3.zip"]["sizeBytes"].toInteger() >= 3 * 1000 * 1000);
    }

    void aFileTravelsFromUploadToMessageToDownload() {
        const QString general = channel("general");
        // A second user listens on the hub, so that the announcement is seen as another member
        // would get it.
        auto watcher = std::make_unique<HubTestClient>(
            m_service->baseUrl(), session("ayse.yilmaz").value("accessToken").toString());
        QVERIFY2(watcher->open(), qPrintable(watcher->errorString()));
        // Joined before the message is sent; otherwise the announcement could go out with nobody
        // listening.
        QVERIFY(watcher->invoke("JoinChannel", general));

        // 9 bytes of header and 300,000 of filler make 300,009, the size that the policy and the
        // attachment record must both repeat.
        const QByteArray pdf = "%PDF-1.4\n" + awkwardBytes(300'000, 7);
        // Quotes, a space and letters outside Latin-1 put the file name escaping to the test.
        const QString pdfName = QStringLiteral("Rapor \"son\" ğüş.pdf");
        const QJsonObject pdfSession = uploadSession(general, pdfName, "application/pdf", pdf.size());
        const QString key = pdfSession["objectKey"].toString();
        QCOMPARE(pdfSession["uploadUrl"].toString(), origin() + "/storage/upload");
        // The key names the channel and then a generated id of 36 hex digits and hyphens. Nothing
        // of the file name goes into it.
        QVERIFY2(QRegularExpression("^attachments/" + general + "/[0-9a-f-]{36}$").match(key).hasMatch(),
                 qPrintable(key));
        QCOMPARE(pdfSession["publicUrl"].toString(), origin() + "/storage/objects/" + key);
        const QJsonObject fields = pdfSession["fields"].toObject();
        // QJsonObject returns its keys sorted, so comparing the whole list also proves that there
        // are no further fields.
        QCOMPARE(fields.keys(), (QStringList{"Content-Type", "key", "policy", "signature"}));
        QCOMPARE(fields["key"].toString(), key);
        QCOMPARE(fields["Content-Type"].toString(), QStringLiteral("application/pdf"));
        const QJsonObject policy = decodedPolicy(pdfSession);
        // The form is bound to this key, this type and a length from 1 to the declared size. The
        // order counts here, and other tests reach the length condition by its index 2.
        QCOMPARE(policy["conditions"].toArray(),
                 (QJsonArray{QJsonObject{{"key", key}}, QJsonObject{{"Content-Type", "application/pdf"}},
                             QJsonArray{"content-length-range", 1, qint64(pdf.size())}}));
        const qint64 expiresIn =
            QDateTime::fromString(policy["expiration"].toString(), Qt::ISODateWithMs).toMSecsSinceEpoch() -
            QDateTime::currentMSecsSinceEpoch();
        // The form lives for ten minutes. Time spent since it was issued can only make the
        // remainder smaller, so the test allows up to a minute less but nothing above.
        QVERIFY2(expiresIn > 9 * 60'000 && expiresIn <= 10 * 60'000, qPrintable(QString::number(expiresIn)));

        // Fields in the order the JSON gives them (sorted by name), the file last.
        TestHttpReply posted = postForm(pdfSession, formFor(pdfSession, pdf, pdfName.toUtf8()));
        QVERIFY2(posted.status == 204, posted.describe());
        // The publicUrl identifies the object but gives no access: without a signed query it is
        // refused, even right after the upload.
        QCOMPARE(client().get(relative(pdfSession["publicUrl"].toString())).status, 403);

        // Only the signature is real PNG, the rest is filler. That is enough here, because isImage
        // follows the declared type.
        const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + awkwardBytes(5000, 8);
        const QString pngKey = upload(general, png, "image/png");
        // The attachments have to come back in the order given here: the PDF first, then the
        // picture.
        const TestHttpReply sent = send(general, {reference(key, pdfName), reference(pngKey, "shot.png")});
        QVERIFY2(sent.status == 201, sent.describe());
        const QJsonObject message = sent.json();
        // A message may have no text as long as it carries files.
        QCOMPARE(message["content"].toString(), QString());
        const QJsonArray attachments = message["attachments"].toArray();
        QCOMPARE(attachments.size(), 2);
        const QJsonObject first = attachments[0].toObject();
        // Again the sorted and complete list of keys, so an added or missing field in the record
        // fails the test.
        QCOMPARE(first.keys(), (QStringList{"contentType", "fileName", "id", "isImage", "sizeBytes", "url"}));
        QCOMPARE(first["fileName"].toString(), pdfName);
        QCOMPARE(first["sizeBytes"].toInteger(), qint64(pdf.size()));
        QCOMPARE(first["contentType"].toString(), QStringLiteral("application/pdf"));
        QCOMPARE(first["isImage"].toBool(), false);
        QCOMPARE(first["url"].toString(), pdfSession["publicUrl"].toString());
        QCOMPARE(attachments[1]["fileName"].toString(), QStringLiteral("shot.png"));
        QCOMPARE(attachments[1]["isImage"].toBool(), true);

        // The same record in the announcement, the history and the context.
        const QString id = message["id"].toString();
        QVERIFY(watcher->waitFor("NewMessage", "id", id));
        // Compares the entire array, ids and URLs included, so the announcement cannot differ from
        // the reply to the sender in any field.
        QCOMPARE(watcher->payloads("NewMessage").last()["attachments"].toArray(), attachments);
        // With a limit of 1 the page holds just the newest message, which is the one sent above.
        const QJsonArray history =
            client().get(messagesPath(general) + "?limit=1", as("ayse.yilmaz")).json()["messages"].toArray();
        QCOMPARE(history.last()["attachments"].toArray(), attachments);
        const QJsonArray context = client()
                                       .get(messagesPath(general) + "/" + id + "/context", as("demo"))
                                       .json()["messages"]
                                       .toArray();
        QCOMPARE(context.last()["attachments"].toArray(), attachments);

        // Anyone who may read the channel gets a link; it serves the exact bytes.
        const TestHttpReply link =
            client().get(accessUrlPath(general, id, first["id"].toString()), as("ayse.yilmaz"));
        QVERIFY2(link.status == 200, link.describe());
        const QString url = link.json()["url"].toString();
        // The link is the record's own URL plus a query, so the query is all that separates a
        // refused request from a permitted one.
        QVERIFY2(url.startsWith(first["url"].toString() + "?"), qPrintable(url));
        const TestHttpReply file = client().get(relative(url));
        QCOMPARE(file.status, 200);
        QCOMPARE(file.body, pdf);
        QCOMPARE(header(file, "Content-Type"), QByteArray("application/pdf"));
        QCOMPARE(header(file, "X-Content-Type-Options"), QByteArray("nosniff"));
        QCOMPARE(header(file, "Content-Disposition"), attachmentDisposition(pdfName));
        // Written out in full, because the check above takes its expected value from the service's
        // own code and would repeat a mistake in it. Each quote and each of the three letters
        // outside ASCII becomes one underscore in the plain name; the second form keeps them as
        // percent-encoded UTF-8, such as %C4%9F for ğ.
        QCOMPARE(header(file, "Content-Disposition"),
                 QByteArray("attachment; filename=\"Rapor _son_ ___.pdf\"; "
                            "filename*=UTF-8''Rapor%20%22son%22%20%C4%9F%C3%BC%C5%9F.pdf"));

        // On disk by key only, complete.
        QFile stored(storedPath(key));
        QVERIFY(stored.open(QIODevice::ReadOnly));
        QCOMPARE(stored.readAll(), pdf);
        QVERIFY(!QDir(m_dataDir.filePath("storage")).entryList().join(' ').contains("Rapor"));
    }

    // Three kinds of refusal: 400 for a form that cannot be read, 413 for a file above the
    // declared size, and 403 with a reason for a readable form that breaks its policy.
    void uploadForms_data() {
        QTest::addColumn<QString>("mutation");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reason");
        QTest::newRow("file first, fields reversed") << "reordered" << 204 << "";
        QTest::newRow("file part without its own type") << "file untyped" << 204 << "";
        // An empty mutation matches no branch in uploadForms(), so the form goes out as issued.
        QTest::newRow("exactly the declared size") << "" << 204 << "";
        QTest::newRow("file larger than declared") << "larger" << 413 << "";
        // The policy's length range begins at 1, which is why an empty file is refused for its
        // size.
        QTest::newRow("empty file") << "empty" << 403 << "size";
        QTest::newRow("type field differs") << "type field" << 403 << "contentType";
        QTest::newRow("file part type differs") << "file type" << 403 << "contentType";
        QTest::newRow("key of another session") << "key" << 403 << "key";
        QTest::newRow("signature tampered") << "signature" << 403 << "signature";
        QTest::newRow("policy widened, signature kept") << "policy" << 403 << "signature";
        QTest::newRow("signature missing") << "no signature" << 403 << "field";
        QTest::newRow("extra field") << "extra field" << 403 << "field";
        QTest::newRow("expired") << "expired" << 403 << "expired";
        QTest::newRow("field twice") << "twice" << 400 << "";
        QTest::newRow("no file") << "no file" << 400 << "";
        QTest::newRow("not multipart") << "json" << 400 << "";
        QTest::newRow("cut off") << "truncated" << 400 << "";
    }

    void uploadForms() {
        QFETCH(QString, mutation);
        QFETCH(int, status);
        QFETCH(QString, reason);
        const QString general = channel("general");
        // 4096 bytes is also the declared size, so a single extra byte is already too many.
        const QByteArray bytes = awkwardBytes(4096, 11);
        const QJsonObject s = uploadSession(general, "notes.txt", "text/plain", bytes.size());
        const QString key = s["objectKey"].toString();
        // Kept untouched for the retry at the end; the mutations work on a copy.
        const QList<FormPart> valid = formFor(s, bytes);
        QList<FormPart> form = valid;
        QByteArray contentType = multipartContentType();

        if (mutation == "reordered") {
            // formFor() puts the file last, so the reversal sends it before the policy and
            // signature that decide about it. The service must not depend on the order of parts.
            std::reverse(form.begin(), form.end());
        } else if (mutation == "file untyped") {
            form.last().contentType.clear();
        } else if (mutation == "larger") {
            // Makes 4097 bytes against the 4096 allowed.
            form.last().content += "!";
        } else if (mutation == "empty") {
            form.last().content.clear();
        } else if (mutation == "type field") {
            form = replaced(form, "Content-Type", "text/html");
            // The type field and the file part now agree with each other, which leaves the signed
            // policy as the one thing they contradict.
            form.last().contentType = "text/html";
        } else if (mutation == "file type") {
            // Here the field still matches the policy and just the file part's own header differs.
            form.last().contentType = "text/html";
        } else if (mutation == "key") {
            // A genuine key from another session, so the refusal has to come from comparing it
            // with the policy and not from its shape.
            form =
                replaced(form, "key",
                         uploadSession(general, "b.txt", "text/plain", 5)["objectKey"].toString().toUtf8());
        } else if (mutation == "signature") {
            QByteArray signature = s["fields"]["signature"].toString().toLatin1();
            // Picks a replacement that differs from the present character, whatever that is;
            // otherwise the mutation might change nothing.
            signature[5] = signature[5] == 'a' ? 'b' : 'a';
            form = replaced(form, "signature", signature);
        } else if (mutation == "policy") {
            QJsonObject policy = decodedPolicy(s);
            QJsonArray conditions = policy["conditions"].toArray();
            // Index 2 is the length condition. The new limit is 25 * 1024 * 1024 bytes, the
            // largest size a session may ask for.
            conditions[2] = QJsonArray{"content-length-range", 1, 26214400};
            policy["conditions"] = conditions;
            form = replaced(form, "policy", QJsonDocument(policy).toJson(QJsonDocument::Compact).toBase64());
            // 5096 bytes fit the widened policy but not the signed one. A service that read the
            // policy without checking its signature would accept them.
            form.last().content += QByteArray(1000, 'x');
        } else if (mutation == "no signature") {
            form = without(form, "signature");
        } else if (mutation == "extra field") {
            // Placed in front, because later code and the other branches expect the file to be the
            // last part.
            form.prepend({"acl", "public-read"});
        } else if (mutation == "expired") {
            // Ten minutes and five seconds, 605,000 ms, which is just beyond the life of the form.
            shiftClock(10 * 60'000 + 5000);
        } else if (mutation == "twice") {
            form.prepend(form.first());
        } else if (mutation == "no file") {
            form.removeLast();
        } else if (mutation == "json") {
            // The body is still a multipart form and only the header claims otherwise.
            contentType = "application/json";
        }
        TestHttpReply reply;
        if (mutation == "truncated") {
            // The last 20 bytes carry the end of the multipart body, so the closing delimiter no
            // longer arrives whole. postForm() always builds a complete body, so this case posts
            // by itself.
            const QByteArray body = multipartBody(form);
            reply = client().send("POST", "/storage/upload", body.left(body.size() - 20),
                                  {{"Content-Type", contentType}});
        } else {
            reply = postForm(s, form, contentType);
        }
        // Reset before the first check, since a failing check leaves the method at once and later
        // tests would then run with a shifted clock. It also makes the expired form valid again
        // for the retry below.
        shiftClock(0);
        QVERIFY2(reply.status == status, reply.describe());
        if (status == 204) {
            QFile stored(storedPath(key));
            QVERIFY(stored.open(QIODevice::ReadOnly));
            // In the reordered case the file is the first part, in the other accepted cases the
            // last.
            QCOMPARE(stored.readAll(),
                     form.last().name == "file" ? form.last().content : form.first().content);
            return;
        }
        if (status == 413)
            QCOMPARE(reply.errorCode(), QStringLiteral("storage.upload_too_large"));
        if (status == 400)
            QCOMPARE(reply.errorCode(), QStringLiteral("storage.form_malformed"));
        // Reasons are given for policy refusals alone; the rows for 400 and 413 leave the column
        // empty and are checked by code.
        if (!reason.isEmpty()) {
            QCOMPARE(reply.errorCode(), QStringLiteral("storage.upload_refused"));
            QCOMPARE(reasonOf(reply), reason);
        }
        // A refusal stores nothing and spends nothing: the valid form still goes through.
        QVERIFY(!QFile::exists(storedPath(key)));
        // Uses the same key and signature as the refused form, which proves that the failed
        // attempt did not use up the session.
        const TestHttpReply retried = postForm(s, valid);
        QVERIFY2(retried.status == 204, retried.describe());
    }

    void aKeyTakesOneUpload() {
        const QByteArray bytes = "first";
        // Declares 10 bytes. Both "first" with 5 and "second" with 6 fit, so the second post can
        // be refused for nothing but the reuse of the key.
        const QJsonObject s = uploadSession(channel("general"), "a.txt", "text/plain", 10);
        QCOMPARE(postForm(s, formFor(s, bytes)).status, 204);
        const TestHttpReply again = postForm(s, formFor(s, "second"));
        QCOMPARE(again.status, 403);
        QCOMPARE(reasonOf(again), QStringLiteral("alreadyUploaded"));
        QFile stored(storedPath(s["objectKey"].toString()));
        QVERIFY(stored.open(QIODevice::ReadOnly));
        // The refused upload must not have replaced the stored content.
        QCOMPARE(stored.readAll(), bytes);
    }

    // 25 MiB, the most a form allows, goes through whole and comes back identical.
    void theLargestFileRoundTrips() {
        // The limit comes from the service's own header, so the test follows when the constant
        // changes.
        const QByteArray bytes = awkwardBytes(kAttachmentMaxBytes, 25);
        const auto sent = sendOneFile("big.bin", "application/octet-stream", bytes);
        const QJsonObject attachment = sent.message["attachments"][0].toObject();
        QCOMPARE(attachment["sizeBytes"].toInteger(), kAttachmentMaxBytes);
        const QString url = client()
                                .get(accessUrlPath(channel("general"), sent.message["id"].toString(),
                                                   attachment["id"].toString()),
                                     as("demo"))
                                .json()["url"]
                                .toString();
        const TestHttpReply file = client().get(relative(url));
        QCOMPARE(file.status, 200);
        // Size first, for a readable failure; the contents are then compared by digest, so a
        // mismatch shows 32 bytes and not parts of a 25 MiB body.
        QCOMPARE(file.body.size(), bytes.size());
        QCOMPARE(QCryptographicHash::hash(file.body, QCryptographicHash::Sha256),
                 QCryptographicHash::hash(bytes, QCryptographicHash::Sha256));
    }

    void uploadSessionRequests_data() {
        QTest::addColumn<QString>("channelName");
        QTest::addColumn<QString>("username");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        // The base for the rows below. Each bad request differs from it in one field, so the error
        // code can be traced to that field.
        const QJsonObject valid{{"fileName", "a.png"}, {"contentType", "image/png"}, {"size", 10}};
        // Returns a copy of the valid body with one field replaced. QJsonValue::Undefined removes
        // the field, which is a different case from an empty or wrongly typed value.
        const auto with = [&](const QString& field, const QJsonValue& value) {
            QJsonObject body = valid;
            if (value.isUndefined())
                body.remove(field);
            else
                body[field] = value;
            return body;
        };
        const QString nameInvalid = "messages.attachment_file_name_invalid";
        const QString uploadInvalid = "messages.attachment_upload_invalid";
        QTest::newRow("valid") << "general"
                               << "demo" << valid << 200 << "";
        // 26214400 is exactly 25 MiB and still accepted; the row "one byte too many" asks for
        // 26214401.
        QTest::newRow("the largest size") << "general"
                                          << "demo" << with("size", 26214400) << 200 << "";
        QTest::newRow("type with parameters")
            << "general"
            << "demo" << with("contentType", "audio/webm;codecs=opus") << 200 << "";
        QTest::newRow("blank name") << "general"
                                    << "demo" << with("fileName", "   ") << 400 << nameInvalid;
        QTest::newRow("no name") << "general"
                                 << "demo" << with("fileName", QJsonValue::Undefined) << 400 << nameInvalid;
        QTest::newRow("name not text") << "general"
                                       << "demo" << with("fileName", 5) << 400 << nameInvalid;
        QTest::newRow("slash in name") << "general"
                                       << "demo" << with("fileName", "a/b.png") << 400 << nameInvalid;
        QTest::newRow("backslash in name") << "general"
                                           << "demo" << with("fileName", "a\\b.png") << 400 << nameInvalid;
        QTest::newRow("tab in name") << "general"
                                     << "demo" << with("fileName", "a\tb.png") << 400 << nameInvalid;
        // U+009F is the last of the C1 control characters, U+0080 to U+009F, which a check for
        // codes below 32 alone would miss.
        QTest::newRow("C1 control in name")
            << "general"
            << "demo" << with("fileName", QString("a") + QChar(0x9f)) << 400 << nameInvalid;
        QTest::newRow("size 0") << "general"
                                << "demo" << with("size", 0) << 400 << uploadInvalid;
        QTest::newRow("negative size") << "general"
                                       << "demo" << with("size", -1) << 400 << uploadInvalid;
        QTest::newRow("one byte too many") << "general"
                                           << "demo" << with("size", 26214401) << 400 << uploadInvalid;
        QTest::newRow("fractional size") << "general"
                                         << "demo" << with("size", 1.5) << 400 << uploadInvalid;
        // Text that looks like a number is not converted: the size has to be a JSON number.
        QTest::newRow("size as text") << "general"
                                      << "demo" << with("size", "10") << 400 << uploadInvalid;
        QTest::newRow("no size") << "general"
                                 << "demo" << with("size", QJsonValue::Undefined) << 400 << uploadInvalid;
        QTest::newRow("empty type") << "general"
                                    << "demo" << with("contentType", "") << 400 << uploadInvalid;
        QTest::newRow("no type") << "general"
                                 << "demo" << with("contentType", QJsonValue::Undefined) << 400
                                 << uploadInvalid;
        // The type is later sent back as a Content-Type header, where a line break would begin a
        // header of the uploader's choosing.
        QTest::newRow("type that breaks a header")
            << "general"
            << "demo" << with("contentType", "text/plain\r\nX-Evil: 1") << 400 << uploadInvalid;
        QTest::newRow("type without subtype")
            << "general"
            << "demo" << with("contentType", "image") << 400 << uploadInvalid;
        // From here on the body is valid and the answer depends on who asks and where.
        QTest::newRow("may not send there") << "announcements"
                                            << "mateo" << valid << 403 << "messages.operation_forbidden";
        QTest::newRow("timed out") << "general"
                                   << "sofia.rossi" << valid << 403 << "messages.send_blocked";
        // The channel exists but this user may not see it. The answer is 404 and not 403, so it
        // does not give the channel away.
        QTest::newRow("hidden channel") << "moderators"
                                        << "jonas.berg" << valid << 404 << "messages.channel_not_found";
    }

    void uploadSessionRequests() {
        QFETCH(QString, channelName);
        QFETCH(QString, username);
        QFETCH(QJsonObject, body);
        QFETCH(int, status);
        QFETCH(QString, code);
        const TestHttpReply reply = askUpload(channel(channelName), body, username);
        QVERIFY2(reply.status == status, reply.describe());
        // Element 2 of the length condition is its upper bound. A request for size 10 must yield
        // ["content-length-range", 1, 10], not the general limit of 25 MiB.
        if (status == 200)
            QCOMPARE(decodedPolicy(reply.json())["conditions"][2][2].toInteger(), body["size"].toInteger());
        else
            QCOMPARE(reply.errorCode(), code);
    }

    void uploadSessionsNeedASignedInCaller() {
        // A valid body without sign-in headers, so the 401 is about the caller and not about the
        // content.
        const TestHttpReply reply =
            client().post(uploadSessionPath(channel("general")),
                          {{"fileName", "a.png"}, {"contentType", "image/png"}, {"size", 1}});
        QCOMPARE(reply.status, 401);
    }

    void sendingWithFiles_data() {
        QTest::addColumn<QString>("attachments"); // placeholders, see sendingWithFiles
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("code");
        QTest::newRow("another user's upload") << "ayse"
                                               << ""
                                               << "messages.attachment_upload_invalid";
        QTest::newRow("uploaded for another channel") << "showcase"
                                                      << ""
                                                      << "messages.attachment_upload_invalid";
        QTest::newRow("form issued, file never sent") << "pending"
                                                      << ""
                                                      << "messages.attachment_upload_invalid";
        QTest::newRow("unknown key") << "unknown"
                                     << ""
                                     << "messages.attachment_upload_invalid";
        // A key can be attached to one message only; sending spends it.
        QTest::newRow("already sent") << "sent"
                                      << ""
                                      << "messages.attachment_upload_invalid";
        QTest::newRow("no key") << "nokey"
                                << ""
                                << "messages.attachment_upload_invalid";
        // One more than the five files a message may have. The end of sendingWithFiles() shows
        // that five are accepted.
        QTest::newRow("six files") << "1 2 3 4 5 6"
                                   << ""
                                   << "messages.attachment_limit_exceeded";
        QTest::newRow("the same file twice") << "1 1"
                                             << ""
                                             << "messages.attachment_duplicate";
        QTest::newRow("name with a slash") << "1/"
                                           << ""
                                           << "messages.attachment_file_name_invalid";
        QTest::newRow("not a list") << "object"
                                    << ""
                                    << "messages.request_invalid";
        // A message is accepted whole or not at all: the good file is neither posted nor spent
        // because of its neighbour.
        QTest::newRow("a valid file beside an invalid one") << "1 ayse"
                                                            << "hi"
                                                            << "messages.attachment_upload_invalid";
        // The text is a single space, which counts as empty, and the list of files is empty too.
        QTest::newRow("neither text nor files") << ""
                                                << " "
                                                << "messages.content_required";
    }

    void sendingWithFiles() {
        QFETCH(QString, attachments);
        QFETCH(QString, content);
        QFETCH(QString, code);
        const QString general = channel("general");
        // Maps the placeholders from the data rows to object keys. They are made anew for every
        // row, because a key that has been sent cannot be used again.
        QHash<QString, QString> keys;
        for (const QString n : {"1", "2", "3", "4", "5", "6"})
            keys.insert(n, upload(general, n.toUtf8()));
        // The same channel but another uploader.
        keys.insert("ayse", upload(general, "a", "application/octet-stream", "ayse.yilmaz"));
        // The same uploader but another channel.
        keys.insert("showcase", upload(channel("showcase"), "s"));
        // Asks for the form and never posts it, so the key is known to the service but has no
        // file.
        keys.insert("pending", uploadSession(general, "p.bin", "text/plain", 3)["objectKey"].toString());
        // Has the shape of a real key, so it must be refused because no session issued it.
        keys.insert("unknown", "attachments/" + general + "/00000000-0000-0000-0000-000000000000");
        const QString sentKey = upload(general, "sent");
        // Uses up this key by sending it once, and checks that this first time succeeds.
        QCOMPARE(send(general, {reference(sentKey)}).status, 201);
        keys.insert("sent", sentKey);

        QJsonValue list = QJsonArray();
        // A bare object where a list belongs. The key in it is good, so the refusal is about the
        // structure alone.
        if (attachments == "object") {
            list = reference(keys["1"]);
        } else if (attachments == "nokey") {
            list = QJsonArray{QJsonObject{{"fileName", "x.bin"}}};
        } else {
            QJsonArray items;
            // Each token becomes one reference. A trailing slash asks for a bad file name: "1/"
            // gives key 1 with the name "a/b", while "1 ayse" gives two references with the
            // default name. An empty string gives an empty list.
            for (const QString& token : attachments.split(' ', Qt::SkipEmptyParts))
                items.append(token.endsWith('/') ? reference(keys[token.chopped(1)], "a/b")
                                                 : reference(keys[token]));
            list = items;
        }
        // Remembers the newest message, so that the same query after the refusal shows whether
        // anything was posted.
        const QString newest = client()
                                   .get(messagesPath(general) + "?limit=1", as("demo"))
                                   .json()["messages"][0]["id"]
                                   .toString();
        // Does not use send(), whose parameter is a QJsonArray and could not carry the bare
        // object.
        const TestHttpReply refused = client().send(
            "POST", messagesPath(general), json({{"content", content}, {"attachments", list}}), as("demo"));
        QCOMPARE(refused.status, 400);
        QCOMPARE(refused.errorCode(), code);
        // Nothing was posted, and the sender's own uploads can still be sent.
        QCOMPARE(client()
                     .get(messagesPath(general) + "?limit=1", as("demo"))
                     .json()["messages"][0]["id"]
                     .toString(),
                 newest);
        // Includes the keys that the refused request named, so this fails if the refusal had spent
        // any of them. Five is also the largest number allowed.
        const TestHttpReply sent =
            send(general, {reference(keys["1"]), reference(keys["2"]), reference(keys["3"]),
                           reference(keys["4"]), reference(keys["5"])});
        QVERIFY2(sent.status == 201, sent.describe());
        QCOMPARE(sent.json()["attachments"].toArray().size(), 5);
    }

    void anotherUserMaySendTheirOwnUpload() {
        const QString key = upload(channel("general"), "mine", "text/plain", "ayse.yilmaz");
        // The refused attempt by demo must leave the key usable, as its owner sends it next.
        QCOMPARE(send(channel("general"), {reference(key)}, {}, "demo").status, 400);
        const TestHttpReply sent =
            send(channel("general"), {reference(key, "mine.txt")}, "here", "ayse.yilmaz");
        QVERIFY2(sent.status == 201, sent.describe());
        QCOMPARE(sent.json()["attachments"][0]["fileName"].toString(), QStringLiteral("mine.txt"));
        // A message with files may lose all its text.
        const TestHttpReply edited =
            client().patch(messagesPath(channel("general")) + "/" + sent.json()["id"].toString(),
                           {{"content", ""}}, as("ayse.yilmaz"));
        QVERIFY2(edited.status == 200, edited.describe());
        QCOMPARE(edited.json()["attachments"].toArray().size(), 1);
    }

    void accessUrlRequests_data() {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("target"); // which path to ask, see accessUrlRequests
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::newRow("the sender") << "demo"
                                    << "right" << 200 << "";
        QTest::newRow("another member") << "mehmet_kaya"
                                        << "right" << 200 << "";
        // The message is real but lies in another channel, so it counts as not found there.
        QTest::newRow("another channel") << "demo"
                                         << "other channel" << 404 << "messages.message_not_found";
        // Here the attachment is real and the message exists, but the two do not belong together.
        QTest::newRow("another message") << "demo"
                                         << "other message" << 404 << "messages.attachment_not_found";
        QTest::newRow("unknown attachment") << "demo"
                                            << "unknown attachment" << 404 << "messages.attachment_not_found";
        // Being a member of the server is not enough: the link needs the right to read the
        // channel's history.
        QTest::newRow("no ReadMessageHistory") << "kwame"
                                               << "right" << 403 << "messages.operation_forbidden";
        // Someone outside the server is told that the channel does not exist, where a member
        // without the right gets 403.
        QTest::newRow("not in the server") << "outsider"
                                           << "right" << 404 << "messages.channel_not_found";
        QTest::newRow("signed out") << ""
                                    << "right" << 401 << "auth.authentication_required";
        QTest::newRow("deleted message") << "demo"
                                         << "deleted" << 404 << "messages.message_not_found";
    }

    void accessUrlRequests() {
        QFETCH(QString, username);
        QFETCH(QString, target);
        QFETCH(int, status);
        QFETCH(QString, code);
        const QString general = channel("general");
        // A new message for every row, as one of the rows deletes it.
        const auto sent = sendOneFile("a.txt", "text/plain", "access");
        QString messageId = sent.message["id"].toString();
        QString attachmentId = sent.message["attachments"][0]["id"].toString();
        QString channelId = general;
        if (target == "other channel") {
            // Each branch changes a single id and leaves the others correct, so the expected code
            // points to the id that was rejected.
            channelId = channel("help");
        } else if (target == "other message") {
            messageId = sendOneFile("b.txt", "text/plain", "other").message["id"].toString();
        } else if (target == "unknown attachment") {
            attachmentId = "00000000-0000-0000-0000-000000000000";
        } else if (target == "deleted") {
            // The ids stay as they were; it is the message behind them that disappears.
            QCOMPARE(client().deleteResource(messagesPath(general) + "/" + messageId, as("demo")).status,
                     204);
        }
        // This account is not part of the seed. It is registered the first time it is needed and
        // its session remembered, after which as() works for it as for the seeded users.
        if (username == "outsider" && !m_sessions->has(username)) {
            QCOMPARE(registerUser(client(), "outsider").status, 200);
            m_sessions->remember(username, login(client(), "outsider").json());
        }
        // An empty name stands for a caller who is signed out.
        const TestHeaders headers = username.isEmpty() ? TestHeaders{} : as(username);
        const TestHttpReply reply = client().get(accessUrlPath(channelId, messageId, attachmentId), headers);
        QVERIFY2(reply.status == status, reply.describe());
        if (status != 200) {
            QCOMPARE(reply.errorCode(), code);
            return;
        }
        const QString url = reply.json()["url"].toString();
        // The link is followed without headers, so access was decided when it was issued.
        QCOMPARE(client().get(relative(url)).body, QByteArray("access"));
    }

    void accessLinks_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reason");
        QTest::newRow("as given") << "" << 200 << "";
        // Two different refusals: "unsigned" when the signature is absent, "signature" when it is
        // present but does not fit the rest of the link.
        QTest::newRow("bare URL") << "bare" << 403 << "unsigned";
        QTest::newRow("without the signature") << "no signature" << 403 << "unsigned";
        QTest::newRow("signature tampered") << "signature" << 403 << "signature";
        QTest::newRow("expiry moved") << "expires" << 403 << "signature";
        QTest::newRow("name changed") << "name" << 403 << "signature";
        QTest::newRow("another file's signature") << "other" << 403 << "signature";
        QTest::newRow("expired") << "expired" << 403 << "expired";
        QTest::newRow("just before expiry") << "almost expired" << 200 << "";
    }

    void accessLinks() {
        QFETCH(QString, change);
        QFETCH(int, status);
        QFETCH(QString, reason);
        const QString general = channel("general");
        // Asks as demo for a link to the message's first file, the way a client would.
        const auto linkFor = [&](const QJsonObject& message) {
            return client()
                .get(accessUrlPath(general, message["id"].toString(),
                                   message["attachments"][0]["id"].toString()),
                     as("demo"))
                .json()["url"]
                .toString();
        };
        const auto sent = sendOneFile("secret.txt", "text/plain", "secret-bytes-42");
        // The link is issued before any shift of the clock, so the expiry in it is based on real
        // time.
        QUrl url(linkFor(sent.message));
        QUrlQuery query(url);
        if (change == "bare") {
            query.clear();
        } else if (change == "no signature") {
            query.removeQueryItem("signature");
        } else if (change == "signature") {
            QString signature = query.queryItemValue("signature");
            // The replacement always differs from the original character.
            signature[0] = signature[0] == u'a' ? u'b' : u'a';
            // addQueryItem() appends and does not replace. Without the removal the query would
            // hold two signatures and the result would depend on which one is read.
            query.removeQueryItem("signature");
            query.addQueryItem("signature", signature);
        } else if (change == "expires") {
            const qint64 expires = query.queryItemValue("expires").toLongLong();
            query.removeQueryItem("expires");
            // A later expiry under the old signature would extend the link if the expiry were not
            // part of what is signed.
            query.addQueryItem("expires", QString::number(expires + 3600));
        } else if (change == "name") {
            query.removeQueryItem("name");
            // The name decides what the download is called, so it is signed too.
            query.addQueryItem("name", "other.html");
        } else if (change == "other") {
            // A genuine signature for another file. That file even has the same name, so the
            // object key has to be covered by the signature as well.
            const QUrlQuery otherQuery(
                QUrl(linkFor(sendOneFile("secret.txt", "text/plain", "other").message)));
            query.removeQueryItem("signature");
            query.addQueryItem("signature", otherQuery.queryItemValue("signature"));
        } else if (change == "expired") {
            // Links live for five minutes. This is 302,000 ms, two seconds past the end.
            shiftClock(5 * 60'000 + 2000);
        } else if (change == "almost expired") {
            // 297,000 ms, three seconds before the end. The margin covers the time the requests
            // themselves take.
            shiftClock(5 * 60'000 - 3000);
        }
        url.setQuery(query);
        const TestHttpReply reply = client().get(relative(url.toString(QUrl::FullyEncoded)));
        // Before the checks for the same reason as in uploadForms(): a failed check would leave
        // the clock shifted for the tests that follow.
        shiftClock(0);
        QVERIFY2(reply.status == status, reply.describe());
        if (status == 200) {
            QCOMPARE(reply.body, QByteArray("secret-bytes-42"));
            return;
        }
        QCOMPARE(reply.errorCode(), QStringLiteral("storage.access_denied"));
        QCOMPARE(reasonOf(reply), reason);
        // A refusal must not carry the content along, whatever its status says.
        QVERIFY(!reply.body.contains("secret-bytes-42"));
    }

    // Paths written as they are on the wire: nothing outside the storage folder is ever served,
    // whatever the encoding, and even with a valid signature for some file.
    void pathsStayInsideTheStorageFolder_data() {
        // The placeholders {key} and {channel} are filled in by the test, because data rows are
        // built without a sent file at hand.
        QTest::addColumn<QByteArray>("path");
        QTest::newRow("dot segments") << QByteArray("/storage/objects/attachments/../../jwt-secret");
        QTest::newRow("encoded dots") << QByteArray("/storage/objects/attachments/%2e%2e/%2e%2e/jwt-secret");
        QTest::newRow("encoded dots and slashes")
            << QByteArray("/storage/objects/%2e%2e%2f%2e%2e%2fjwt-secret");
        QTest::newRow("upper-case encoding") << QByteArray("/storage/objects/%2E%2E%2Fstorage-secret");
        QTest::newRow("encoded backslashes") << QByteArray("/storage/objects/..%5c..%5cjwt-secret");
        QTest::newRow("absolute") << QByteArray("/storage/objects//etc/passwd");
        QTest::newRow("encoded absolute") << QByteArray("/storage/objects/%2fetc%2fpasswd");
        // Starts from an object that exists and climbs from there, so a check of the beginning of
        // the path alone would let it through.
        QTest::newRow("out of a real key")
            << QByteArray("/storage/objects/{key}/../../../zephrin-localservice.sqlite3");
        // Folders are not objects: neither a listing nor any other content may be served for them.
        QTest::newRow("a real key's folder") << QByteArray("/storage/objects/attachments");
        QTest::newRow("the storage folder") << QByteArray("/storage/objects");
        QTest::newRow("traversal in the access-url path")
            << QByteArray("/api/channels/{channel}/messages/%2e%2e%2f%2e%2e%2fjwt-secret/access-url");
    }

    void pathsStayInsideTheStorageFolder() {
        QFETCH(QByteArray, path);
        // Sent once and shared by all rows, which works because no row changes the file or its
        // message.
        if (!m_realFile)
            m_realFile = sendOneFile("real.txt", "text/plain", "real");
        const SentFile& sent = *m_realFile;
        const QString link = client()
                                 .get(accessUrlPath(channel("general"), sent.message["id"].toString(),
                                                    sent.message["attachments"][0]["id"].toString()),
                                      as("demo"))
                                 .json()["url"]
                                 .toString();
        path.replace("{key}", sent.key.toLatin1()).replace("{channel}", channel("general").toLatin1());
        // The query of a real link rides along: it must not unlock another file.
        const RawReply reply =
            rawGet(m_service->baseUrl(), path + "?" + QUrl(link).query(QUrl::FullyEncoded).toLatin1());
        // Either status will do, depending on whether the path fails to match a route or is
        // refused by the storage endpoint.
        QVERIFY2(reply.status == 404 || reply.status == 403,
                 QByteArray::number(reply.status) + " " + reply.body);
        // The body is checked too, against what each target would reveal: the signing secret's
        // bytes, the text that opens every SQLite file and the usual first entry of /etc/passwd.
        QFile secret(m_dataDir.filePath("jwt-secret"));
        QVERIFY(secret.open(QIODevice::ReadOnly));
        QVERIFY(!reply.body.contains(secret.readAll()));
        QVERIFY(!reply.body.contains("SQLite format"));
        QVERIFY(!reply.body.contains("root:"));
        // The same link still works on its own path.
        QCOMPARE(rawGet(m_service->baseUrl(), relative(link).toLatin1()).body, QByteArray("real"));
    }
};

// A console application with an event loop, which the child process, HTTP and hub connections can
// run on without a display.
QTEST_GUILESS_MAIN(TestStorage)
#include "tst_localservice_storage.moc"
