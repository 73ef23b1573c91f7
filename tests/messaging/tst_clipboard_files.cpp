/*
 * Pastes hand-built QMimeData objects through ClipboardFiles and checks the outcome twice: in
 * pasteFrom's return value and in the entries of a PendingAttachmentList. True is expected when
 * the paste became attachments, false when the text area should handle it. Within a test the
 * pastes share one list, so the expected counts run on from one paste to the next.
 */
#include "clipboard_files.h"

#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

using namespace zephrin;
using namespace Qt::StringLiterals;

// A paste with files or a picture attaches them; anything else is left to the text area.
class TestClipboardFiles : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Creates the file on disk before returning its URL, so a paste refers to something that
    // exists.
    QUrl file(const QString& name) {
        QFile out(m_dir.filePath(name));
        out.open(QIODevice::WriteOnly);
        out.write("content");
        return QUrl::fromLocalFile(out.fileName());
    }

private slots:
    void filesAndPicturesAreAttached() {
        ClipboardFiles clipboard;
        clipboard.setProperty("folder", m_dir.filePath(u"pasted"_s));
        PendingAttachmentList attachments;

        QMimeData files;
        // Three URLs give two attachments: the https one is not a local file and is passed over
        // without failing the paste.
        files.setUrls({file(u"a.txt"_s), QUrl(u"https://example.com/b.txt"_s), file(u"c.pdf"_s)});
        QVERIFY(clipboard.pasteFrom(files, attachments));
        QCOMPARE(attachments.count(), 2);

        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QMimeData image;
        image.setImageData(picture);
        QVERIFY(clipboard.pasteFrom(image, attachments));
        QCOMPARE(attachments.count(), 3);
        const LocalFile pasted = attachments.items().last().file;
        QVERIFY(pasted.name.startsWith(u"pasted-"_s) && pasted.name.endsWith(u".png"_s));
        QCOMPARE(pasted.mimeType, u"image/png"_s);
        QImage back(pasted.path);
        QCOMPARE(back.size(), QSize(40, 30));
        QCOMPARE(attachments.items().last().previewPath, pasted.path);
    }

    void textAndAFullListAreLeftToTheTextArea() {
        ClipboardFiles clipboard;
        clipboard.setProperty("folder", m_dir.filePath(u"pasted"_s));
        PendingAttachmentList attachments;
        QMimeData text;
        text.setText(u"just words"_s);
        QVERIFY(!clipboard.pasteFrom(text, attachments));

        QMimeData files;
        // Five files fill the list. The sixth comes with text as well, and must be refused with
        // the count still at 5.
        files.setUrls({file(u"1.txt"_s), file(u"2.txt"_s), file(u"3.txt"_s), file(u"4.txt"_s), file(u"5.txt"_s)});
        QVERIFY(clipboard.pasteFrom(files, attachments));
        QVERIFY(!attachments.canAddMoreAttachments());
        QMimeData more;
        more.setUrls({file(u"6.txt"_s)});
        more.setText(u"6.txt"_s);
        QVERIFY(!clipboard.pasteFrom(more, attachments));
        QCOMPARE(attachments.count(), 5);
    }
};

QTEST_MAIN(TestClipboardFiles)
#include "tst_clipboard_files.moc"
