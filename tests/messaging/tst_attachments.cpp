/*
 * Checks the attachment helpers and the list of files waiting to be sent, all in memory and
 * without a service. The helpers turn sizes into text, choose the content type to announce and
 * make a LocalFile from a URL; the list takes such files, keeps at most five, reports refusals in
 * one signal and shows its entries as model rows. Apart from the URL case, which writes to a
 * temporary folder, the files are made-up values whose paths need not exist.
 */
#include "messaging/attachment_files.h"
#include "messaging/pending_attachments.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace zephrin;

namespace {

// Creates nothing on disk: the size is merely stated, so a file of 25 MB costs nothing. Without a
// mimeType the extension has to decide the type.
LocalFile file(const QString& name, qint64 size, const QString& mimeType = {}) {
    return {QStringLiteral("/tmp/") + name, name, size, mimeType};
}

QStringList names(const PendingAttachmentList& list) {
    QStringList out;
    for (const PendingAttachment& item : list.items())
        out.append(item.file.name);
    return out;
}

} // namespace

class TestAttachments : public QObject {
    Q_OBJECT

private slots:
    // Units step by 1024. Bytes are shown whole and larger units with one decimal: 1536 / 1024 is
    // "1.5 KB", and 26214400 / 1048576 is "25.0 MB".
    void sizeText_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("one byte") << qint64(1) << "1 B";
        QTest::newRow("below a kilobyte") << qint64(1023) << "1023 B";
        QTest::newRow("a kilobyte") << qint64(1024) << "1.0 KB";
        QTest::newRow("one and a half") << qint64(1536) << "1.5 KB";
        QTest::newRow("a megabyte") << qint64(1048576) << "1.0 MB";
        QTest::newRow("the limit") << qint64(26214400) << "25.0 MB";
    }
    void sizeText() {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        // The point stays a point whatever the user's locale says.
        QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
        QCOMPARE(formatFileSize(bytes), text);
        // The default locale belongs to the whole process, so the cases that follow get the plain
        // C locale.
        QLocale::setDefault(QLocale::c());
    }

    // The file's own type comes first, even against its extension. Otherwise a short table of
    // extensions decides, ignoring case, and whatever it does not know becomes
    // application/octet-stream.
    void contentType_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("ownType");
        QTest::addColumn<QString>("announced");
        QTest::newRow("own type wins") << "notes.pdf" << "text/plain" << "text/plain";
        QTest::newRow("upper-case pdf") << "REPORT.PDF" << "" << "application/pdf";
        QTest::newRow("jpeg") << "a.jpeg" << "" << "image/jpeg";
        QTest::newRow("jpg") << "a.JPG" << "" << "image/jpeg";
        QTest::newRow("png") << "a.png" << "" << "image/png";
        QTest::newRow("webp") << "a.webp" << "" << "image/webp";
        QTest::newRow("gif") << "a.gif" << "" << "image/gif";
        // The table does not know .txt; a text file is announced as text/plain only when its
        // LocalFile already carries that type.
        QTest::newRow("text") << "notes.txt" << "" << "application/octet-stream";
        QTest::newRow("no extension") << "Makefile" << "" << "application/octet-stream";
        QTest::newRow("last extension counts") << "photo.png.zip" << "" << "application/octet-stream";
    }
    void contentType() {
        QFETCH(QString, name);
        QFETCH(QString, ownType);
        QFETCH(QString, announced);
        QCOMPARE(attachmentContentType(file(name, 10, ownType)), announced);
    }

    void localFilesFromUrls() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const auto write = [&dir](const QString& name, const QByteArray& bytes) {
            QFile out(dir.filePath(name));
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(bytes);
        };
        // Twelve x characters are no PNG image, so the image/png expected below has to come from
        // the file name.
        write(QStringLiteral("photo.png"), QByteArray(12, 'x'));
        // These bytes would pass for plain text if the content were looked at, yet no type is
        // expected for this file.
        write(QStringLiteral("blob.zephrinunknown"), QByteArray(3, 'y'));

        const std::optional<LocalFile> photo = localFileAt(QUrl::fromLocalFile(dir.filePath("photo.png")));
        QVERIFY(photo);
        QCOMPARE(photo->name, QStringLiteral("photo.png"));
        QCOMPARE(photo->size, 12);
        QCOMPARE(photo->mimeType, QStringLiteral("image/png"));
        // The database's catch-all type is no type: the extension table decides.
        const std::optional<LocalFile> blob =
            localFileAt(QUrl::fromLocalFile(dir.filePath("blob.zephrinunknown")));
        QVERIFY(blob);
        QCOMPARE(blob->mimeType, QString());

        // A folder, a missing file and a web address all give no file. The web address ends in an
        // image name, which does not help it.
        QVERIFY(!localFileAt(QUrl::fromLocalFile(dir.path())));
        QVERIFY(!localFileAt(QUrl::fromLocalFile(dir.filePath("gone.txt"))));
        QVERIFY(!localFileAt(QUrl(QStringLiteral("https://example.com/photo.png"))));
    }

    // Each row gives the files offered, the names that stay and the text of the toast, where an
    // empty text means no toast at all. The toast has one wording for a single file and a counted
    // one for more, and it names the size limit even when the count was the reason.
    void addingKeepsFiveAndSaysWhatWasRefused_data() {
        QTest::addColumn<QList<LocalFile>>("files");
        QTest::addColumn<QStringList>("kept");
        QTest::addColumn<QString>("toast");
        QList<LocalFile> six;
        for (int i = 1; i <= 6; ++i)
            six.append(file(QStringLiteral("f%1.txt").arg(i), 10));
        QTest::newRow("six at once") << six << QStringList{"f1.txt", "f2.txt", "f3.txt", "f4.txt", "f5.txt"}
                                     << "Bir dosya eklenemedi. Dosya başına sınır 25 MB.";
        // The limit itself is allowed; the next row goes one byte over it with 26214401.
        QTest::newRow("exactly the limit")
            << QList<LocalFile>{file("big.bin", 26214400)} << QStringList{"big.bin"} << "";
        // Three of the four are refused, for size, emptiness and a name of spaces only. The good
        // file stands between them, so a refusal must not end the loop.
        QTest::newRow("one byte over, empty and blank")
            << QList<LocalFile>{file("over.bin", 26214401), file("empty.txt", 0), file("ok.txt", 1),
                                file("   ", 5)}
            << QStringList{"ok.txt"} << "3 dosya eklenemedi. Dosya başına sınır 25 MB.";
    }
    void addingKeepsFiveAndSaysWhatWasRefused() {
        QFETCH(QList<LocalFile>, files);
        QFETCH(QStringList, kept);
        QFETCH(QString, toast);
        PendingAttachmentList list;
        QStringList atToast;
        QStringList toasts;
        // The slot runs inside addFiles, at the moment of the signal, so atToast holds what the
        // list contained just then.
        connect(&list, &PendingAttachmentList::refused, this, [&](const QString& message) {
            toasts.append(message);
            atToast = names(list);
        });
        list.addFiles(files);
        QCOMPARE(names(list), kept);
        // Comparing whole lists also catches a second toast, or one that should not have come.
        QCOMPARE(toasts, toast.isEmpty() ? QStringList() : QStringList{toast});
        if (!toast.isEmpty()) // one toast, once the accepted files are in
            QCOMPARE(atToast, kept);
    }

    // Four are held and three more offered: one place is left, so e.txt gets in and the other two
    // are counted as refused. Five already offered or held is the end, until a removal frees a
    // place.
    void aFullListRefusesAndCountsFromWhatItHolds() {
        PendingAttachmentList list;
        list.addFiles({file("a.txt", 1), file("b.txt", 1), file("c.txt", 1), file("d.txt", 1)});
        QVERIFY(list.canAddMoreAttachments());
        QSignalSpy refused(&list, &PendingAttachmentList::refused);
        list.addFiles({file("e.txt", 1), file("f.txt", 1), file("g.txt", 1)});
        QCOMPARE(names(list), (QStringList{"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}));
        QVERIFY(!list.canAddMoreAttachments());
        QCOMPARE(refused.size(), 1);
        QCOMPARE(refused.first().first().toString(), QStringLiteral("2 dosya eklenemedi. Dosya başına sınır 25 MB."));

        // Removal goes by id, not by row. The remaining entries keep their order, which matters
        // because files are sent in the order they were added.
        list.removeAttachment(list.items().at(1).id);
        QCOMPARE(names(list), (QStringList{"a.txt", "c.txt", "d.txt", "e.txt"}));
        QVERIFY(list.canAddMoreAttachments());
    }

    void entriesShowTheirStateAndChangeInPlace() {
        PendingAttachmentList list;
        list.addFiles({file("photo.jpg", 2048), file("report.pdf", 100, "application/pdf")});
        // These indexes are read again after the patch, which works because a patch changes its
        // row without moving or resetting any.
        const QModelIndex photo = list.index(0);
        const QModelIndex report = list.index(1);
        // No type was given for the photo, so it counts as an image by its extension.
        QCOMPARE(photo.data(PendingAttachmentList::IsImageRole).toBool(), true);
        QCOMPARE(photo.data(PendingAttachmentList::PreviewPathRole).toString(), QStringLiteral("/tmp/photo.jpg"));
        QCOMPARE(report.data(PendingAttachmentList::IsImageRole).toBool(), false);
        QCOMPARE(photo.data(PendingAttachmentList::SizeTextRole).toString(), QStringLiteral("2.0 KB"));
        QCOMPARE(photo.data(PendingAttachmentList::StatusRole).toString(), QStringLiteral("pending"));

        // Set up after the files are in, so only the patch is counted. One signal for row 1 shows
        // that the other entry was left alone.
        QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
        const QString id = list.items().at(1).id;
        list.patchAttachment(id, [](PendingAttachment& entry) {
            entry.status = PendingAttachment::Status::Error;
            entry.error = QStringLiteral("Dosya yüklenemedi");
            // A patch gets the whole entry and can overwrite its id. Were that kept, later patches
            // and removals by the old id would miss the entry.
            entry.id = QStringLiteral("someone else");
        });
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().first().toModelIndex().row(), 1);
        QCOMPARE(report.data(PendingAttachmentList::StatusRole).toString(), QStringLiteral("error"));
        QCOMPARE(report.data(PendingAttachmentList::ErrorRole).toString(), QStringLiteral("Dosya yüklenemedi"));
        // An entry keeps its id whatever a patch does.
        QCOMPARE(list.items().at(1).id, id);

        // A patch for an entry that went meanwhile changes nothing.
        list.removeAttachment(id);
        list.patchAttachment(id, [](PendingAttachment& entry) { entry.error = QStringLiteral("late"); });
        // The index named report points to a row that no longer exists, so the check goes through
        // the items instead.
        QCOMPARE(names(list), QStringList{"photo.jpg"});
        QCOMPARE(list.items().at(0).error, QString());
    }
};

QTEST_GUILESS_MAIN(TestAttachments)
#include "tst_attachments.moc"
