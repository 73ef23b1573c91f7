/*
 * Sends files between signed-in clients through a running local service, from attaching to saving.
 * Files enter the pending list, the composer uploads them through the host's shell and then posts
 * the message with the keys it got, and the receiving client asks for access URLs to show or save
 * them. A separate plain HTTP client reads the service's own record of requests, which shows what
 * was really sent or fetched. The service and its channels are shared by all cases, so each
 * message has a text of its own by which it is found.
 */
#include "session_client.h"
#include "transfer_shell.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace zephrin;
using namespace zephrin::testing;
using namespace Qt::StringLiterals;

namespace {

// A signed-in client whose host runs the real transfers.
struct AttachmentClient : SessionClient {
    // Plays the host's part: savePath is what the save dialog answers, with empty meaning
    // dismissed, and suggestedNames keeps the names the dialog was offered.
    TransferShell shell;

    using SessionClient::SessionClient;

    // Hides the start of the base class, so a client of this type is started with its transfer
    // shell attached.
    bool start(const QString& username) { return SessionClient::start(username, {}, &shell); }
    Composer& composer() const { return *session->messaging()->composer(); }
    PendingAttachmentList& pending() const { return *composer().attachments(); }
    AttachmentAccess& access() const { return *session->messaging()->attachments(); }
    ChannelMessageStore& store() const { return *session->messaging()->channelMessages(); }
    const QList<Message>& list(const QString& channelId) const { return store().messages(channelId); }
    // The timeline and the composer are set separately; a channel set on the timeline alone would
    // leave the composer without a target. Returns false if the messages are not there within 20
    // seconds.
    bool open(const QString& channelId) {
        session->messaging()->timeline()->setChannelId(channelId);
        composer().setChannelId(channelId);
        return QTest::qWaitFor(
            [&] { return !store().loading(channelId) && store().lists()->hasList(channelId); }, 20000);
    }
    // Gives a copy, which stays valid when the store's list changes later. The first message with
    // exactly this text wins, and none means it has not arrived.
    std::optional<Message> find(const QString& channelId, const QString& content) const {
        for (const Message& m : list(channelId)) {
            if (m.content == content)
                return m;
        }
        return std::nullopt;
    }
};

// An unreadable file and an empty one look the same here, so compare the result with content that
// is not empty.
QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Files between two users through the local service's storage: attaching, uploading through the
// host's transfer commands, sending, access URLs and saving.
class TestAttachmentsE2e : public QObject {
    Q_OBJECT

    std::unique_ptr<LocalServiceProcess> m_service;
    // Not signed in as anyone; used for the test endpoints and for reading storage URLs.
    std::unique_ptr<TestHttpClient> m_control;
    QTemporaryDir m_files;

    // Returns the path, or an empty string if not every byte was written. An existing file of that
    // name is replaced, which the case of the growing file uses.
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = m_files.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return {};
        return path;
    }
    // An object URL of the service's storage, read as anyone would read it.
    TestHttpReply fetch(const QUrl& url) {
        // Only the path and query are used and the request goes to the service's own address, so a
        // wrong host in the URL would go unnoticed here. Both parts stay percent-encoded, as
        // decoding them could change the request.
        const QString query = url.hasQuery() ? u"?"_s + url.query(QUrl::FullyEncoded) : QString();
        return m_control->get(url.path(QUrl::FullyEncoded) + query);
    }
    // Counts since the service started, so compare with an earlier count unless the path belongs
    // to this case alone. Both values are filled in by one call, so a percent sign in the path is
    // not taken for a placeholder.
    int requestCount(const QString& method, const QString& path) {
        return m_control->get(u"/api/_test/request-count?method=%1&path=%2"_s.arg(method, path))
            .json()
            .value("count")
            .toInt();
    }
    // Repeatable binary content: seed 1 gives 1, 32, 63 and so on. As 31 is odd, 256 bytes in a
    // row hold every value, zero and line breaks included, so any treatment as text would show.
    // Different seeds give files that differ at every position.
    static QByteArray pattern(int size, char seed) {
        QByteArray bytes(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i)
            bytes[i] = char((i * 31 + seed) & 0xff);
        return bytes;
    }

private slots:
    void initTestCase() {
        QVERIFY(m_files.isValid());
        m_service =
            std::make_unique<LocalServiceProcess>(QStringList{u"--seed"_s, u"demo"_s, u"--test-controls"_s});
        QVERIFY2(m_service->start(), qPrintable(m_service->errorString()));
        m_control = std::make_unique<TestHttpClient>(m_service->baseUrl());
    }

    void droppedFilesGoWithTheMessageToTheOtherClient() {
        AttachmentClient demo(m_service->baseUrl());
        AttachmentClient ayse(m_service->baseUrl());
        QVERIFY(demo.start(u"demo"_s));
        QVERIFY(ayse.start(u"ayse.yilmaz"_s));
        const QString general = demo.channelId(u"Zephrin Community"_s, u"general"_s);
        QVERIFY(demo.open(general));
        QVERIFY(ayse.open(general));

        QList<QUrl> dropped;
        QList<QByteArray> contents;
        const QStringList names{u"notes.txt"_s, u"photo.png"_s, u"report.pdf"_s, u"data.bin"_s,
                                u"Şarkı sözleri.txt"_s, u"sixth.txt"_s};
        for (int i = 0; i < names.size(); ++i) {
            // Sizes run 1000, 1977, 2954 and so on, all different, so mixed-up files would show in
            // the size as well as in the bytes.
            contents.append(pattern(1000 + i * 977, char(i)));
            dropped.append(QUrl::fromLocalFile(write(names[i], contents.last())));
        }
        QSignalSpy refused(&demo.pending(), &PendingAttachmentList::refused);
        demo.pending().addUrls(dropped);
        QCOMPARE(demo.pending().count(), 5);
        QCOMPARE(refused.size(), 1);
        QCOMPARE(refused.first().first().toString(), u"Bir dosya eklenemedi. Dosya başına sınır 25 MB."_s);
        // No text has been typed yet; files alone are enough to send.
        QVERIFY(demo.composer().canSend());

        demo.composer().editor()->textEdited(u"five files"_s, 10);
        // Runs an event loop until the coroutine has finished, so uploads and the post are over
        // when the checks begin.
        QCoro::waitFor(demo.composer().sendDraft());
        QCOMPARE(demo.composer().failure(), QString());
        QCOMPARE(demo.pending().count(), 0);
        QCOMPARE(demo.composer().editor()->value(), QString());

        // The send named the uploaded keys, in the order the files were added.
        const QJsonObject body = QJsonDocument::fromJson(
                                     m_control
                                         ->get(u"/api/_test/last-request?method=POST&path=/api/channels/%1/messages"_s
                                                   .arg(general))
                                         .json()
                                         .value("body")
                                         .toString()
                                         .toUtf8())
                                     .object();
        const QJsonArray references = body.value("attachments").toArray();
        QCOMPARE(references.size(), 5);
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(references[i].toObject().value("fileName").toString(), names[i]);
            QVERIFY(!references[i].toObject().value("objectKey").toString().isEmpty());
        }

        QTRY_VERIFY_WITH_TIMEOUT(ayse.find(general, u"five files"_s).has_value(), 20000);
        // Copied out of the store, so the ids and URLs used below do not depend on later changes
        // to the list.
        const Message seen = *ayse.find(general, u"five files"_s);
        QCOMPARE(seen.attachments.size(), 5);
        // The text files have their type from the local file itself, since the extension table has
        // none for them. The order follows the names above.
        const QStringList types{u"text/plain"_s, u"image/png"_s, u"application/pdf"_s,
                                u"application/octet-stream"_s, u"text/plain"_s};
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(seen.attachments[i].fileName, names[i]);
            QCOMPARE(seen.attachments[i].sizeBytes, contents[i].size());
            QCOMPARE(seen.attachments[i].contentType, types[i]);
        }
        QVERIFY(seen.attachments[1].isImage);

        // What a thumbnail shows comes from an access URL with the exact bytes; the bare URL is
        // refused.
        AttachmentAccess& access = ayse.access();
        // Set up before the request, so that the signal cannot be missed.
        QSignalSpy ready(&access, &AttachmentAccess::accessUrlReady);
        // The first call has no URL yet: it returns an empty one and the real one follows by
        // signal. The same call below then returns it at once.
        QCOMPARE(access.accessUrl(general, seen.id, seen.attachments[1].id), QUrl());
        QVERIFY(ready.wait(20000));
        const QUrl accessUrl = ready.first().at(1).toUrl();
        QVERIFY(accessUrl.isValid() && !accessUrl.isEmpty());
        // Checked separately because fetch() ignores the host.
        QCOMPARE(accessUrl.authority(), m_service->baseUrl().authority());
        QCOMPARE(fetch(accessUrl).body, contents[1]);
        QCOMPARE(access.accessUrl(general, seen.id, seen.attachments[1].id), accessUrl);
        QCOMPARE(fetch(QUrl(seen.attachments[1].url)).status, 403);

        // Saving writes the exact bytes where the dialog said.
        const QString target = m_files.filePath(u"saved-report.pdf"_s);
        ayse.shell.savePath = target;
        QSignalSpy saved(&access, &AttachmentAccess::saved);
        QSignalSpy failed(&access, &AttachmentAccess::saveFailed);
        QCoro::waitFor(access.saveAttachment(general, seen.id, seen.attachments[2].id, seen.attachments[2].fileName));
        QCOMPARE(failed.size(), 0);
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved.first().first().toString(), u"File saved"_s);
        QCOMPARE(bytesOf(target), contents[2]);
        QVERIFY(access.saving().isEmpty());
        // Counted by path without the query, so the fetch through the access URL is included:
        // saving read the object exactly once.
        QCOMPARE(requestCount(u"GET"_s, QUrl(seen.attachments[2].url).path()), 1);

        // A dismissed dialog fetches nothing and says nothing.
        ayse.shell.savePath.clear();
        QCoro::waitFor(access.saveAttachment(general, seen.id, seen.attachments[3].id, seen.attachments[3].fileName));
        QCOMPARE(saved.size(), 1);
        QCOMPARE(failed.size(), 0);
        // The name was offered, so the dialog did open and the missing fetch is due to its
        // dismissal.
        QCOMPARE(ayse.shell.suggestedNames.last(), u"data.bin"_s);
        QCOMPARE(requestCount(u"GET"_s, QUrl(seen.attachments[3].url).path()), 0);
    }

    void aFailedUploadKeepsWhatWasUploadedAndTheRetrySendsTheRest() {
        AttachmentClient demo(m_service->baseUrl());
        QVERIFY(demo.start(u"demo"_s));
        const QString help = demo.channelId(u"Zephrin Community"_s, u"help"_s);
        QVERIFY(demo.open(help));
        // A name the storage will not take: a control character is legal on this file system.
        const QString first = write(u"first.txt"_s, "one");
        const QString bad = write(u"bad\u0001name.txt"_s, "two");
        const QString third = write(u"third.txt"_s, "three");
        demo.pending().addUrls({QUrl::fromLocalFile(first), QUrl::fromLocalFile(bad), QUrl::fromLocalFile(third)});
        QCOMPARE(demo.pending().count(), 3);
        demo.composer().editor()->textEdited(u"three files"_s, 11);

        QSignalSpy toasts(&demo.composer(), &Composer::sendFailed);
        QCoro::waitFor(demo.composer().sendDraft());
        // A copy, so the ids stay at hand after the entry is removed and the list is emptied.
        const QList<PendingAttachment> afterFailure = demo.pending().items();
        // Files go up one after the other and the first failure ends the run: the first keeps its
        // key, the second carries the error and the third was never started. No message is posted
        // and the text stays for a retry.
        QCOMPARE(afterFailure[0].status, PendingAttachment::Status::Uploaded);
        QVERIFY(!afterFailure[0].objectKey.isEmpty());
        QCOMPARE(afterFailure[1].status, PendingAttachment::Status::Error);
        QCOMPARE(afterFailure[1].error, u"The file name is invalid."_s);
        QCOMPARE(afterFailure[2].status, PendingAttachment::Status::Pending);
        QCOMPARE(demo.composer().failure(), u"The file name is invalid."_s);
        QCOMPARE(toasts.size(), 1);
        QCOMPARE(demo.composer().editor()->value(), u"three files"_s);
        QVERIFY(!demo.find(help, u"three files"_s));

        // The user drops the bad file; the retry uploads only the third and sends both keys.
        demo.pending().removeAttachment(afterFailure[1].id);
        QList<PendingAttachment::Status> firstStates;
        // Watches the first entry during the retry. It can be gone from the list by then, so the
        // pointer is checked; had it been uploaded again, Uploading would be among the recorded
        // states.
        connect(&demo.pending(), &QAbstractItemModel::dataChanged, this, [&] {
            if (const PendingAttachment* entry = demo.pending().find(afterFailure[0].id))
                firstStates.append(entry->status);
        });
        const QString sessions = u"/api/channels/%1/messages/attachments/upload-session"_s.arg(help);
        const int sessionsBefore = requestCount(u"POST"_s, sessions);
        QCoro::waitFor(demo.composer().sendDraft());
        QCOMPARE(demo.composer().failure(), QString());
        QVERIFY(!firstStates.contains(PendingAttachment::Status::Uploading));
        // One new upload session, for the third file alone; the key of the first is used again.
        QCOMPARE(requestCount(u"POST"_s, sessions), sessionsBefore + 1);
        QTRY_VERIFY(demo.find(help, u"three files"_s).has_value());
        const Message sent = *demo.find(help, u"three files"_s);
        QCOMPARE(sent.attachments.size(), 2);
        QCOMPARE(sent.attachments[0].fileName, u"first.txt"_s);
        QCOMPARE(sent.attachments[1].fileName, u"third.txt"_s);
    }

    // The list keeps the size read when the file was attached, 5 bytes, while the upload meets
    // 4096. The entry ends in error without a key, and the typed text stays.
    void aFileThatGrewAfterAttachingIsRefusedByTheStorage() {
        AttachmentClient demo(m_service->baseUrl());
        QVERIFY(demo.start(u"demo"_s));
        const QString help = demo.channelId(u"Zephrin Community"_s, u"help"_s);
        QVERIFY(demo.open(help));
        const QString path = write(u"growing.log"_s, "short");
        demo.pending().addUrls({QUrl::fromLocalFile(path)});
        // Same name, so the attached path now leads to the longer content. This has to happen
        // between attaching and sending.
        QVERIFY(!write(u"growing.log"_s, QByteArray(4096, 'x')).isEmpty());
        demo.composer().editor()->textEdited(u"log attached"_s, 12);
        QCoro::waitFor(demo.composer().sendDraft());
        const PendingAttachment entry = demo.pending().items().first();
        QCOMPARE(entry.status, PendingAttachment::Status::Error);
        QCOMPARE(entry.error, u"The file could not be uploaded"_s);
        QVERIFY(entry.objectKey.isEmpty());
        QCOMPARE(demo.composer().editor()->value(), u"log attached"_s);
    }

    void seededNamesAreMadeSafeBeforeTheDialog() {
        AttachmentClient demo(m_service->baseUrl());
        QVERIFY(demo.start(u"demo"_s));
        const QString general = demo.channelId(u"Zephrin Community"_s, u"general"_s);
        QVERIFY(demo.open(general));
        // Saving needs the ids of message and attachment, so they are looked up by file name. If a
        // name occurred twice, the later one would replace the earlier.
        QHash<QString, std::pair<QString, QString>> seeded; // file name → (message, attachment)
        for (const Message& m : demo.list(general)) {
            for (const Attachment& a : m.attachments)
                seeded.insert(a.fileName, {m.id, a.id});
        }
        // Slashes become underscores and the leading dots go: "../../etc/passwd" turns into
        // ".._.._etc_passwd" and then "_.._etc_passwd". The name con is reserved on Windows
        // whatever its extension, so it gets an underscore in front. Of three dots nothing is
        // left, so a fixed name takes their place.
        const QList<std::pair<QString, QString>> cases{
            {u"../../etc/passwd"_s, u"_.._etc_passwd"_s}, {u"con.txt"_s, u"_con.txt"_s}, {u"..."_s, u"zephrin-ek"_s}};
        for (const auto& [name, safe] : cases) {
            QVERIFY2(seeded.contains(name), qPrintable(name));
            // The dialog's answer lies in the temporary folder, so the file lands there whatever
            // name was suggested.
            demo.shell.savePath = m_files.filePath(u"seeded-"_s + safe);
            QCoro::waitFor(demo.access().saveAttachment(general, seeded[name].first, seeded[name].second, name));
            QCOMPARE(demo.shell.suggestedNames.last(), safe);
            // The save has to go through as well, not just offer a good name.
            QVERIFY(QFileInfo::exists(demo.shell.savePath));
        }
    }
};

QTEST_GUILESS_MAIN(TestAttachmentsE2e)
#include "tst_attachments_e2e.moc"
