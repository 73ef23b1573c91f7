/*
 * Checks four sets of storage rules by calling their functions directly, with no service process
 * and no network. A slot whose name ends in _data fills a table, and the slot of the same name
 * without that ending then runs once for each row and fetches its values with QFETCH. The key test
 * also writes through a real store in a temporary folder. The multipart rules are tested twice:
 * against fixed bodies with known results, and against thousands of randomly damaged copies of one
 * valid body.
 */
#include "messaging/attachment_rules.h"
#include "storage/content_disposition.h"
#include "storage/multipart_form.h"
#include "storage/object_key.h"
#include "storage/object_store.h"
#include "storage_test_helpers.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace storageTest;

// The rules under the file store, in process: which keys may reach the disk, reading multipart
// forms however clients write them, attachment file names, and download headers.
class TestStorageRules : public QObject {
    Q_OBJECT

private slots:
    void objectKeys_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("safe");
        QTest::newRow("made by the service")
            << newAttachmentKey("4b555e65-9f7c-56f9-b7aa-b80b73012f71") << true;
        QTest::newRow("one segment") << "avatar.png" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("parent") << "attachments/../../jwt-secret" << false;
        QTest::newRow("parent at the start") << "../storage-secret" << false;
        QTest::newRow("current folder") << "attachments/./x" << false;
        QTest::newRow("absolute") << "/etc/passwd" << false;
        QTest::newRow("empty segment") << "attachments//x" << false;
        QTest::newRow("trailing slash") << "attachments/x/" << false;
        QTest::newRow("backslash") << "attachments\\..\\x" << false;
        // The key holds no real dot segment and just one real slash, so it is refused for its
        // characters as they stand, without being decoded first.
        QTest::newRow("percent-encoded parent") << "attachments/%2e%2e%2fx" << false;
        QTest::newRow("space") << "attachments/a b" << false;
        QTest::newRow("non-ASCII") << "attachments/ü" << false;
        // 513 copies of a letter that other accepted keys contain, so length is the one thing left
        // to refuse.
        QTest::newRow("too long") << QString(513, u'a') << false;
    }

    void objectKeys() {
        QFETCH(QString, key);
        QFETCH(bool, safe);
        QCOMPARE(isSafeObjectKey(key), safe);
        // The store refuses the same keys, and never writes outside its folder.
        QTemporaryDir folder;
        // The store gets a child of the temporary folder, not the folder itself. A key that
        // climbed one level up would leave its file next to "storage", where the listing below
        // finds it.
        ObjectStore store(folder.filePath("storage"));
        QVERIFY(store.isUsable());
        // write() returns a value when it fails and nothing when it succeeds, hence the negation.
        QCOMPARE(!store.write(key, "x").has_value(), safe);
        QCOMPARE(store.existingPath(key).has_value(), safe);
        QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{"storage"});
    }

    void multipartForms_data() {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("parts"); // "name=content", or "name[file;type]=content"

        const QByteArray type = multipartContentType("b");
        // Builds one part: delimiter line, headers, blank line, content, line end. That last CRLF
        // belongs to the delimiter that follows, so part(..., "k") must be read back as "k" and
        // not "k\r\n".
        const auto part = [](const QByteArray& headers, const QByteArray& content) {
            return "--b\r\n" + headers + "\r\n\r\n" + content + "\r\n";
        };
        const QByteArray key = part("Content-Disposition: form-data; name=\"key\"", "k");
        // The content holds a line starting with two dashes and ends in a CRLF of its own. The
        // parser must not take the dashes for a delimiter, and must strip one CRLF before the real
        // one, not both.
        const QByteArray file = part(
            "Content-Disposition: form-data; name=\"file\"; filename=\"a.txt\"\r\nContent-Type: text/plain",
            "line 1\r\n--not the boundary\r\n");
        QTest::newRow("fields then file")
            << type << key + file + "--b--\r\n"
            << QStringList{"key=k", "file[a.txt;text/plain]=line 1\r\n--not the "
                                    "boundary\r\n"};
        // Parts are expected in body order, and here the closing delimiter ends the body without a
        // line end after it.
        QTest::newRow("file first") << type << file + key + "--b--"
                                    << QStringList{"file[a.txt;text/plain]=line 1\r\n--not the boundary\r\n",
                                                   "key=k"};
        // Also covers a name without quotes and a file name placed before it. The part has no
        // Content-Type, so nothing follows the semicolon in the expected text.
        QTest::newRow("preamble, quoted boundary, odd header case")
            << QByteArray("Multipart/Form-Data; charset=utf-8; boundary=\"b\"")
            << "ignored preamble\r\n" +
                   part("content-disposition: form-data; filename=\"q\\\"d.txt\"; name=file", "x") + "--b--"
            << QStringList{"file[q\"d.txt;]=x"};
        // Clients write quotes in file names differently; the part is read either way.
        QTest::newRow("unescaped quotes in the file name")
            << type
            << part("Content-Disposition: form-data; name=\"file\"; filename=\"Rapor \"son\".pdf\"", "x") +
                   "--b--"
            << QStringList{"file[Rapor \"son\".pdf;]=x"};
        // The header carries a\";b.txt. The escaped quote does not end the value, so the semicolon
        // after it is part of the name and does not start a new parameter.
        QTest::newRow("escaped quote before a semicolon")
            << type
            << part("Content-Disposition: form-data; name=\"file\"; filename=\"a\\\";b.txt\"", "x") + "--b--"
            << QStringList{"file[a\";b.txt;]=x"};
        // Here the backslash stands right before the closing quote. Read as an escape it would
        // leave the value unclosed, so it counts as a character of the name.
        QTest::newRow("file name ending in a backslash")
            << type << part("Content-Disposition: form-data; name=\"file\"; filename=\"a\\\"", "x") + "--b--"
            << QStringList{"file[a\\;]=x"};
        QTest::newRow("empty value") << type
                                     << part("Content-Disposition: form-data; name=\"k\"", "") + "--b--"
                                     << QStringList{"k="};
        // From here on the expected list is empty, which multipartForms() takes to mean that the
        // whole form must be refused.
        QTest::newRow("not multipart") << QByteArray("application/json") << key + "--b--" << QStringList();
        QTest::newRow("no boundary") << QByteArray("multipart/form-data") << key + "--b--" << QStringList();
        QTest::newRow("other boundary") << multipartContentType("c") << key + "--b--" << QStringList();
        // Both parts are complete, yet without the final --b-- the form may have been cut short,
        // so no part of it is returned.
        QTest::newRow("no closing delimiter") << type << key + file << QStringList();
        // The first 60 bytes of the file part are 5 of delimiter line, 45 up to the filename
        // parameter and 10 for filename=" itself, so the body stops just inside an open quote.
        QTest::newRow("cut inside a part") << type << key + file.left(60) << QStringList();
        QTest::newRow("part without a name")
            << type << part("Content-Disposition: form-data; filename=\"a\"", "x") + "--b--" << QStringList();
        QTest::newRow("part without headers") << type << QByteArray("--b\r\n\r\nx\r\n--b--") << QStringList();
        QTest::newRow("not form-data")
            << type << part("Content-Disposition: attachment; name=\"k\"", "x") + "--b--" << QStringList();
        QTest::newRow("header without a colon")
            << type << part("Content-Disposition form-data; name=\"k\"", "x") + "--b--" << QStringList();
        QTest::newRow("unclosed quote")
            << type << part("Content-Disposition: form-data; name=\"k", "x") + "--b--" << QStringList();
        // mid(5) drops the part's own "--b\r\n", which "--bX\r\n" replaces. A line that merely
        // begins with the delimiter does not open a part.
        QTest::newRow("text after a delimiter")
            << type << QByteArray("--bX\r\n") + key.mid(5) + "--b--" << QStringList();
        QTest::newRow("too many parts") << type << key.repeated(33) + "--b--" << QStringList();
        QTest::newRow("empty body") << type << QByteArray() << QStringList();
    }

    void multipartForms() {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QStringList, parts);
        const Outcome<QList<MultipartPart>> parsed = parseMultipartFormData(contentType, body);
        if (parts.isEmpty()) {
            QVERIFY(!parsed.ok());
            QCOMPARE(parsed.error().status, 400);
            QCOMPARE(parsed.error().code, QStringLiteral("storage.form_malformed"));
            return;
        }
        // The message argument may be evaluated even when the check passes, so error() is asked
        // for only when there is an error.
        QVERIFY2(parsed.ok(), qPrintable(parsed.ok() ? QString() : parsed.error().message));
        QStringList seen;
        for (const MultipartPart& part : parsed.value()) {
            // Brackets depend on whether a file name is present, not on whether it has text, so a
            // plain field and a file part cannot give the same string by accident.
            const QString file = part.fileName
                                     ? QStringLiteral("[%1;%2]").arg(QString::fromUtf8(*part.fileName),
                                                                     QString::fromUtf8(part.contentType))
                                     : QString();
            seen.append(QString::fromUtf8(part.name) + file + "=" + QString::fromUtf8(part.content));
        }
        QCOMPARE(seen, parts);
    }

    // Random damage to a valid form: the parser answers a form or a refusal, never reads outside
    // the body. The seed is printed so a failure can be replayed (ZEPHRIN_MULTIPART_SEED).
    void multipartFormsSurviveDamage() {
        const quint32 seed = qEnvironmentVariableIsSet("ZEPHRIN_MULTIPART_SEED")
                                 ? quint32(qEnvironmentVariableIntValue("ZEPHRIN_MULTIPART_SEED"))
                                 : QRandomGenerator::global()->generate();
        qInfo("multipart damage seed %u", seed);
        QRandomGenerator random(seed);
        // The file's bytes come from the same seed as the edits, so replaying a seed rebuilds both
        // the starting body and the damage.
        const QByteArray valid =
            multipartBody({{"key", "attachments/a/b"},
                           {"Content-Type", "text/plain"},
                           {"file", awkwardBytes(600, seed), true, "a \"b\".txt", "text/plain"}});
        // Pieces that mean something to the parser. Inserting them reaches more of its branches
        // than random bytes would.
        const QByteArray noise[] = {"\r\n", "--", "\"", "\\", ";", "=", "\r\n--" + kBoundary, ":"};
        for (int round = 0; round < 20000; ++round) {
            QByteArray body = valid;
            for (int edits = 1 + random.bounded(4); edits > 0; --edits) {
                // The upper bound is one past the last byte, so an insert can also append. It also
                // keeps the range valid after a truncation to nothing: bounded(1) gives 0.
                const qsizetype at = random.bounded(int(body.size()) + 1);
                switch (random.bounded(3)) {
                case 0:
                    body.truncate(at);
                    break;
                // at may equal the size, where there is no byte to overwrite; that edit then does
                // nothing.
                case 1:
                    if (at < body.size())
                        body[at] = char(random.bounded(256));
                    break;
                default:
                    // The bound must match the number of entries in noise, which is eight.
                    body.insert(at, noise[random.bounded(8)]);
                }
            }
            const Outcome<QList<MultipartPart>> parsed = parseMultipartFormData(multipartContentType(), body);
            if (!parsed) {
                QCOMPARE(parsed.error().code, QStringLiteral("storage.form_malformed"));
                continue;
            }
            for (const MultipartPart& part : parsed.value()) {
                // A part's content must point into the body's own memory, so a parser that copied
                // it would fail here too. It also means the body has to outlive the parts and stay
                // unmodified while they are used. constData() matters: it does not detach the body
                // into a new buffer.
                QVERIFY(part.content.isEmpty() ||
                        (part.content.data() >= body.constData() &&
                         part.content.data() + part.content.size() <= body.constData() + body.size()));
            }
        }
    }

    void fileNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << "report.pdf" << true;
        QTest::newRow("spaces and Unicode") << QStringLiteral("Rapor ğüş 🎉 (1).pdf") << true;
        QTest::newRow("dots only") << "..." << true;
        QTest::newRow("device name") << "con.txt" << true;
        // This row and the next fix the limit from both sides: 255 characters pass, 256 do not.
        QTest::newRow("255 characters") << QString(255, u'a') << true;
        QTest::newRow("256 characters") << QString(256, u'a') << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("blank") << " \t " << false;
        QTest::newRow("slash") << "../../etc/passwd" << false;
        QTest::newRow("backslash") << "..\\boot.ini" << false;
        // Joined from pieces because a string literal would end at the NUL and test just "a".
        QTest::newRow("NUL") << QString("a") + QChar(0) + "b" << false;
        QTest::newRow("newline") << "a\nb.txt" << false;
        QTest::newRow("DEL") << QString("a") + QChar(0x7f) << false;
        // The C1 controls run from 0x80 to 0x9f. 0x85 lies inside, and 0xa0 in the next row is the
        // first character after them.
        QTest::newRow("C1 control") << QString("a") + QChar(0x85) + "b" << false;
        QTest::newRow("just past C1") << QString("a") + QChar(0xa0) + "b" << true;
    }

    void fileNames() {
        QFETCH(QString, name);
        QFETCH(bool, valid);
        QCOMPARE(isValidAttachmentFileName(name), valid);
    }

    void downloadHeaders_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("disposition");
        QTest::newRow("plain") << "report.pdf"
                               << QByteArray(
                                      "attachment; filename=\"report.pdf\"; filename*=UTF-8''report.pdf");
        // In the plain form both quotes and the backslash become underscores while the space
        // stays. The encoded form keeps all of them as percent codes, so no character is lost
        // there.
        QTest::newRow("quote, backslash, space")
            << "a \"b\"\\c.txt"
            << QByteArray("attachment; filename=\"a _b__c.txt\"; filename*=UTF-8''a%20%22b%22%5Cc.txt");
        // The tree is one character but two UTF-16 units, so the plain form shows two underscores
        // for it. The encoded form has its four UTF-8 bytes.
        QTest::newRow("non-ASCII") << QStringLiteral("Ağaç 🌳.png")
                                   << QByteArray("attachment; filename=\"A_a_ __.png\"; "
                                                 "filename*=UTF-8''A%C4%9Fa%C3%A7%20%F0%9F%8C%B3.png");
        QTest::newRow("path") << "../../etc/passwd"
                              << QByteArray("attachment; filename=\".._.._etc_passwd\"; "
                                            "filename*=UTF-8''..%2F..%2Fetc%2Fpasswd");
        // CR and LF each become one underscore, so the name cannot start a new header line.
        QTest::newRow("header breaker") << "x\r\nSet-Cookie: a=b"
                                        << QByteArray("attachment; filename=\"x__Set-Cookie: a=b\"; "
                                                      "filename*=UTF-8''x%0D%0ASet-Cookie%3A%20a%3Db");
        QTest::newRow("empty") << "" << QByteArray("attachment; filename=\"file\"; filename*=UTF-8''file");
    }

    void downloadHeaders() {
        QFETCH(QString, name);
        QFETCH(QByteArray, disposition);
        QCOMPARE(attachmentDisposition(name), disposition);
    }
};

// The main made here has no GUI application. The moc include after it is needed because the
// Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestStorageRules)
#include "tst_localservice_storage_rules.moc"
