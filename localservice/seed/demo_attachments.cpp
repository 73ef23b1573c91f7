/*
 * Dresses up part of an already seeded channel with files. demoPosts builds the contents in
 * memory; seedDemoAttachments then rewrites one existing message per post, stores the bytes of its
 * files and adds the two rows that tie each file to the message. The channel and its messages must
 * therefore be seeded first: without the channel nothing is done, and a missing message is
 * skipped. Ids and keys derive from message positions, so the same positions give the same ids.
 */
#include "seed/demo_attachments.h"

#include "db/database.h"
#include "seed/demo_community.h"
#include "seed/demo_file_formats.h"
#include "seed/demo_messages.h"
#include "seed/demo_pictures.h"
#include "seed/demo_users.h"
#include "storage/object_key.h"
#include "storage/object_store.h"

#include <QRandomGenerator>
#include <QSqlQuery>
#include <QUuid>
#include <cmath>

namespace {
const QString kServer = QStringLiteral("Zephrin Community");
const QString kChannel = QStringLiteral("general");
// In milliseconds, like the created_at it is subtracted from.
constexpr qint64 kMinute = 60'000;
constexpr qsizetype kArchiveBytes = 3 * 1024 * 1024;

struct DemoFile {
    QString fileName;
    QString contentType;
    QByteArray bytes;
};

// A message of the seeded history, by its position, that gets files.
struct DemoPost {
    int index;
    QString author;
    QString content;
    QList<DemoFile> files;
};

// Three rising notes with a soft decay, like a notification chime.
QByteArray chime() {
    constexpr int kRate = 22050;
    const double notes[] = {523.25, 659.25, 783.99};
    QList<qint16> samples(qsizetype(kRate * 1.6));
    for (qsizetype i = 0; i < samples.size(); ++i) {
        const double t = double(i) / kRate;
        double value = 0;
        for (int n = 0; n < 3; ++n) {
            // The notes start at 0, 0.22 and 0.44 s and overlap; a negative local time means this
            // note has not begun.
            const double local = t - 0.22 * n;
            if (local < 0)
                continue;
            // A linear rise over 5 ms avoids a click at the start, then the decay takes over: one
            // second in, a note is down to about 4 % (e^-3.2).
            const double envelope = std::min(1.0, local / 0.005) * std::exp(-local * 3.2);
            value += envelope *
                     (std::sin(2 * M_PI * notes[n] * local) + 0.3 * std::sin(4 * M_PI * notes[n] * local));
        }
        // Each note stays within 1.3, so three sum to at most 3.9, and 3.9 * 0.22 = 0.858 is below
        // 1. The clamp matters once the gain or the number of notes grows, since a value past
        // 32767 does not fit a qint16.
        samples[i] = qint16(std::lround(std::clamp(value * 0.22, -1.0, 1.0) * 32767));
    }
    return pcmWav(samples, kRate);
}

QByteArray nightlyArchive() {
    // The 256 bytes leave room for the ZIP headers within 3 MiB. The buffer starts uninitialised
    // and is filled in 4-byte words, so its size must stay a multiple of 4: 3145472 / 4 = 786368
    // words with nothing left over. The fixed seed repeats the same bytes on each run.
    QByteArray build(kArchiveBytes - 256, Qt::Uninitialized);
    QRandomGenerator(20240611).fillRange(reinterpret_cast<quint32*>(build.data()), build.size() / 4);
    return storedZip(QStringLiteral("zephrin-nightly/zephrin-0.9.3-x86_64.tar"), build);
}

QList<DemoPost> demoPosts() {
    const int last = kDemoGeneralMessageCount - 4; // demo's last read message stays as it is
    return {
        {last - 13,
         "hana.sato",
         "Golden hour from the office roof 🌅",
         {{"sunset.png", "image/png", sunsetPicture()}}},
        {last - 11,
         "elif-demir",
         "Palette and night mood for the new theme, thoughts?",
         {{"palette.png", "image/png", palettePicture()}, {"aurora.png", "image/png", auroraPicture()}}},
        {last - 9,
         "priya.nair",
         "Release checklist for 0.9.3, plus a voice note on the open points",
         {{"release-checklist-0.9.3.pdf", "application/pdf",
           singlePagePdf("Release checklist 0.9.3",
                         {"1. Bump the version and the changelog", "2. Run the whole test suite",
                          "3. Check the English and Turkish strings", "4. Build the packages and sign them",
                          "5. Announce it in #announcements"})},
          {"voice-1718100000000.wav", "audio/wav", chime()}}},
        {last - 7,
         "jonas.berg",
         "Nightly build for anyone who wants to try it before the release",
         {{"zephrin-nightly-0.9.3.zip", "application/zip", nightlyArchive()}}},
        {last - 4,
         "kwame",
         "These came with a bug report, the names look odd 🤔",
         {{"../../etc/passwd", "text/plain", "root:x:0:0:not really, just a text file\n"},
          {"con.txt", "text/plain", "Notes from the call with the Windows testers.\n"},
          {"...", "application/octet-stream", QByteArray("\x00\x01\x02 only dots in the name\n", 26)}}},
    };
}

QString stableId(const QString& name) {
    static const QUuid kNamespace(QStringLiteral("8f0c2d4e-51a7-5b93-9e6d-2a4c7b1f3e80"));
    return QUuid::createUuidV5(kNamespace, name).toString(QUuid::WithoutBraces);
}
} // namespace

bool seedDemoAttachments(Database& database, ObjectStore& store) {
    const QString channelId = demoChannelId(kServer, kChannel);
    if (!database.exec(QStringLiteral("SELECT 1 FROM channels WHERE id = ?"), {channelId}).next())
        return true;
    for (const DemoPost& post : demoPosts()) {
        const QString messageId = demoMessageId(kServer, kChannel, post.index);
        QSqlQuery message =
            database.exec(QStringLiteral("SELECT created_at FROM messages WHERE id = ?"), {messageId});
        if (!message.next())
            continue;
        const qint64 sentAt = message.value(0).toLongLong();
        const QString authorId = demoUserId(post.author);
        // The old reply link is dropped because the new text no longer answers that message.
        if (!database.run(
                QStringLiteral("UPDATE messages SET author_id = ?, content = ?, reply_to_message_id = NULL "
                               "WHERE id = ?"),
                {authorId, post.content, messageId}))
            return false;
        for (qsizetype i = 0; i < post.files.size(); ++i) {
            const DemoFile& file = post.files[i];
            const QString name = QStringLiteral("%1/%2").arg(post.index).arg(i);
            // The key is built from a name such as "object:96/0" (post index, then file index),
            // not from the file name, so "../../etc/passwd" ends up only in the file_name columns.
            const QString key = attachmentKey(channelId, QUuid(stableId("object:" + name)));
            if (store.write(key, file.bytes))
                return false;
            // Dates the upload one minute before the message, since a file is uploaded before it
            // is sent. The session expires nine minutes after the message, and its declared and
            // stored sizes are equal, as for a completed upload.
            const qint64 uploadedAt = sentAt - kMinute;
            if (!database.run(
                    QStringLiteral("INSERT INTO upload_sessions (object_key, uploader_id, channel_id, "
                                   "file_name, content_type, declared_bytes, created_at, expires_at, "
                                   "uploaded_at, stored_bytes) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                    {key, authorId, channelId, file.fileName, file.contentType, file.bytes.size(), uploadedAt,
                     uploadedAt + 10 * kMinute, uploadedAt, file.bytes.size()}) ||
                !database.run(
                    QStringLiteral("INSERT INTO message_attachments (id, message_id, object_key, position, "
                                   "file_name) VALUES (?, ?, ?, ?, ?)"),
                    {stableId("attachment:" + name), messageId, key, i, file.fileName}))
                return false;
        }
    }
    return true;
}
