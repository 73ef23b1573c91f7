// Transfers of a 25 MiB file on loopback, through the host's real commands against the local
// service: the upload (session, then the presigned form) and the save (access URL, then the
// download into the chosen file). Reports each one's time and how far the peak resident memory
// rose above what it was before, against the file's size.
#include "local_service_process.h"
#include "process_memory.h"
#include "test_http_client.h"
#include "transfers/transfer_commands.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <QCoroTask>

#include <cstdio>

using namespace zephrin;
using namespace Qt::StringLiterals;

namespace {

// Must match what the loop in main writes, 25 blocks of 1 MiB or 26,214,400 bytes: it is the size
// declared to the service and the base of the printed ratios.
constexpr qint64 kFileBytes = 25 * 1024 * 1024;

int fail(const char* why) {
    std::fprintf(stderr, "transfers_bench: %s\n", why);
    return 1;
}

// Hashes from the open device, so the caller needs no buffer of the file's size. A file that
// cannot be opened gives the digest of empty input, so a missing target does not match the filled
// source.
QByteArray sha256(const QString& path) {
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (file.open(QIODevice::ReadOnly))
        hash.addData(&file);
    return hash.result().toHex();
}

struct Measured {
    double ms;
    long peakGrowthKib;
};

// The resident size is read first, then the peak is reset to it, so VmHWM afterwards holds the
// highest point reached during `run` alone. Without the reset, the upload's peak would also be
// charged to the save. From 60,000 KiB before and a peak of 66,400, the growth is 6,400 KiB.
template <typename Run> Measured measure(Run run) {
    const long before = bench::residentKib();
    bench::resetPeakResident();
    QElapsedTimer clock;
    clock.start();
    run();
    // Taken before /proc is read again, so that read is not part of the time.
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    return {ms, bench::statusKib("VmHWM:") - before};
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    // The demo seed supplies the account and the #general channel that the steps below look up.
    LocalServiceProcess service({u"--seed"_s, u"demo"_s});
    if (!service.start())
        return fail("the local service did not start");
    TestHttpClient api(service.baseUrl());
    const QJsonObject session =
        api.post(u"/api/auth/login"_s, {{"identifier", "demo"}, {"password", "demo-password"}}).json();
    const TestHeaders bearer = TestHttpClient::bearer(session.value("accessToken").toString());
    QString channelId;
    for (const QJsonValue& server : api.get(u"/api/servers"_s, bearer).jsonArray()) {
        const QString serverId = server.toObject().value("id").toString();
        for (const QJsonValue& channel : api.get(u"/api/servers/%1/channels"_s.arg(serverId), bearer).jsonArray()) {
            // The first match wins: once channelId is set, later channels of the same name are
            // passed over.
            if (channel.toObject().value("name").toString() == u"general" && channelId.isEmpty())
                channelId = channel.toObject().value("id").toString();
        }
    }
    if (channelId.isEmpty())
        return fail("no #general");

    QTemporaryDir folder;
    const QString source = folder.filePath(u"large.bin"_s);
    {
        // The enclosing block ends this QFile's life, which flushes and closes it before the
        // upload and the hash read the same path.
        QFile file(source);
        if (!file.open(QIODevice::WriteOnly))
            return fail("cannot write the file");
        QByteArray block(1024 * 1024, Qt::Uninitialized);
        for (int i = 0; i < 25; ++i) {
            // Fills every byte of the uninitialised block. The pattern depends on the block number
            // as well as the position: blocks 0, 1 and 2 start with 0, 131 and 6 (262 & 0xff). A
            // block lost or swapped in transit therefore changes the hash.
            for (int j = 0; j < block.size(); ++j)
                block[j] = char((i * 131 + j * 7) & 0xff);
            file.write(block);
        }
    }
    const QString target = folder.filePath(u"saved.bin"_s);
    // The first callback answers the question of where to save with `target`, so no dialog is
    // needed. It holds `target` by reference, which is why that string is declared first and
    // outlives `transfers`.
    TransferCommands transfers([&target](QString) -> QCoro::Task<SaveChoice> { co_return SaveChoice::chosen(target); },
                               [](const QString&, const QJsonValue&) {});

    const QJsonObject grant = api.post(u"/api/channels/%1/messages/attachments/upload-session"_s.arg(channelId),
                                       {{"fileName", "large.bin"},
                                        {"contentType", "application/octet-stream"},
                                        {"size", double(kFileBytes)}},
                                       bearer)
                                  .json();
    if (grant.value("uploadUrl").toString().isEmpty())
        return fail("no upload session");
    // The address and form fields go back exactly as the service granted them; only the file's
    // name and local path are added.
    QJsonObject form{{"url", grant.value("uploadUrl")},
                     {"fields", grant.value("fields")},
                     {"fileName", "large.bin"},
                     {"filePath", source}};
    // Declared outside the lambda so the outcome outlives the measurement; the starting value is
    // overwritten there.
    ShellResult uploaded = QString();
    // waitFor runs the event loop until the coroutine finishes, so the plain callable that
    // measure() times spans the whole transfer.
    const Measured upload = measure([&] { uploaded = QCoro::waitFor(transfers.uploadPresignedPost(form)); });
    if (!uploaded)
        return fail(qPrintable(u"upload failed: "_s + uploaded.error()));

    // The object has to be attached to a message before it can be saved: the access URL is
    // requested by message and attachment id, and both come from this reply.
    const TestHttpReply sent = api.post(
        u"/api/channels/%1/messages"_s.arg(channelId),
        {{"content", "25 MiB"},
         {"attachments", QJsonArray{QJsonObject{{"objectKey", grant.value("objectKey")}, {"fileName", "large.bin"}}}}},
        bearer);
    const QJsonObject message = sent.json();
    const QString attachmentId = message.value("attachments").toArray().first().toObject().value("id").toString();
    const QString accessUrl = api.get(u"/api/channels/%1/messages/%2/attachments/%3/access-url"_s.arg(
                                          channelId, message.value("id").toString(), attachmentId),
                                      bearer)
                                  .json()
                                  .value("url")
                                  .toString();
    // Describes the reply to the message post, because a failed post leaves the ids empty and only
    // shows up here.
    if (accessUrl.isEmpty())
        return fail(qPrintable(u"no access URL: "_s + QString::fromUtf8(sent.describe())));
    ShellResult saved = QString();
    const Measured save = measure([&] {
        saved = QCoro::waitFor(transfers.downloadAttachmentToPath({{"url", accessUrl}, {"fileName", "large.bin"}}));
    });
    if (!saved)
        return fail(qPrintable(u"save failed: "_s + saved.error()));
    // Compared after both measurements, so hashing affects neither the times nor the peaks.
    if (sha256(target) != sha256(source))
        return fail("the saved file differs");

    // 25,600 KiB. A growth of 6,400 KiB prints as 0.25; a ratio near or above 1 would suggest that
    // the whole file was held in memory.
    const double fileKib = double(kFileBytes) / 1024.0;
    std::printf("upload of 25 MiB: %.0f ms, peak resident +%ld KiB (%.2f x the file)\n", upload.ms,
                upload.peakGrowthKib, double(upload.peakGrowthKib) / fileKib);
    std::printf("save of 25 MiB:   %.0f ms, peak resident +%ld KiB (%.2f x the file)\n", save.ms,
                save.peakGrowthKib, double(save.peakGrowthKib) / fileKib);
    return 0;
}
