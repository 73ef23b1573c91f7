#include "transfers/attachment_download.h"

#include "core/logging.h"
#include "transfers/file_name.h"
#include "transfers/network_reply.h"
#include "web_url.h"

#include <QCoroNetworkReply>
#include <QNetworkReply>
#include <QSaveFile>

namespace zephrin {

using namespace Qt::StringLiterals;

namespace {

const QString downloadFailed = u"Dosya indirilemedi."_s;
const QString writeFailed = u"Dosya diske yazılamadı."_s;

// Takes the body of a successful response as it arrives into a QSaveFile at the target path;
// the target itself changes only at commit.
class BodyWriter {
public:
    BodyWriter(QNetworkReply& reply, const QString& path)
        : m_reply(reply)
        , m_file(path) {}

    bool failed() const { return m_failed; }

    void takeAvailable() {
        if (m_failed)
            return;
        if (!isSuccessStatus(httpStatus(m_reply))) {
            m_reply.readAll(); // an error page is not the file
            return;
        }
        if (!m_file.isOpen() && !open())
            return fail();
        const QByteArray chunk = m_reply.readAll();
        if (m_file.write(chunk) != chunk.size())
            return fail();
        m_written += chunk.size();
    }

    // Qt may finish a reply without an error when the server closes the connection before the
    // announced length arrived; a decoded body has another length than the announced one.
    bool isShorterThanAnnounced() const {
        const QVariant announced = m_reply.header(QNetworkRequest::ContentLengthHeader);
        const QByteArray encoding = m_reply.rawHeader("Content-Encoding");
        const bool decoded = !encoding.isEmpty() && encoding.compare("identity", Qt::CaseInsensitive) != 0;
        return announced.isValid() && !decoded && m_written < announced.toLongLong();
    }

    bool commit() {
        takeAvailable();
        if (m_failed)
            return false;
        if (!m_file.isOpen() && !open()) // an empty body
            return false;
        if (!m_file.commit()) {
            qCWarning(lcShell) << "download could not be committed:" << m_file.errorString();
            return false;
        }
        return true;
    }

private:
    // Unbuffered: QSaveFile does not notice a buffered write that fails while it flushes at
    // commit, and would put a truncated file in place; every write goes to the disk at once.
    bool open() { return m_file.open(QIODevice::WriteOnly | QIODevice::Unbuffered); }

    void fail() {
        qCWarning(lcShell) << "download could not be written:" << m_file.errorString();
        m_failed = true;
        // Not from inside the reply's own signal: aborting finishes the reply, which resumes
        // the awaiting coroutine while this writer is still on the stack.
        QMetaObject::invokeMethod(&m_reply, &QNetworkReply::abort, Qt::QueuedConnection);
    }

    QNetworkReply& m_reply;
    QSaveFile m_file;
    qint64 m_written = 0;
    bool m_failed = false;
};

constexpr qint64 kReadBufferBytes = 1024 * 1024;

} // namespace

QCoro::Task<DownloadResult> AttachmentDownloader::download(QString url, QString fileName,
                                                           TransferProgressCallback progress) const {
    const WebUrl source = parseWebUrl(url);
    if (source.problem == WebUrlProblem::Invalid)
        co_return u"Geçersiz dosya bağlantısı."_s;
    if (source.problem == WebUrlProblem::NotHttp)
        co_return u"Yalnızca http veya https dosyaları indirilebilir."_s;

    const SaveChoice choice = co_await m_chooser(sanitizeFileName(fileName));
    if (choice.kind == SaveChoice::Kind::Dismissed)
        co_return DownloadResult(std::nullopt);
    if (choice.kind == SaveChoice::Kind::Failed || choice.path.isEmpty())
        co_return u"Kaydetme penceresi açılamadı."_s;

    auto built = buildLocalAwareHttpClient(source.url, m_policy);
    if (!built)
        co_return built.error();
    const auto client = std::move(built).value();
    const LaterDeleted<QNetworkReply> reply(client->get(QNetworkRequest(source.url)));
    // The network may outrun the disk: hold at most this much of the body in memory.
    reply->setReadBufferSize(kReadBufferBytes);
    BodyWriter writer(*reply, choice.path);
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(),
                     [&writer] { writer.takeAvailable(); });
    if (progress)
        QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(), progress);
    co_await reply.get();

    if (writer.failed())
        co_return writeFailed;
    if (!isSuccessStatus(httpStatus(*reply))) {
        qCInfo(lcShell) << "download refused:" << httpStatus(*reply).value_or(0) << reply->errorString();
        co_return downloadFailed;
    }
    if (reply->error() == QNetworkReply::UnknownContentError) {
        qCInfo(lcShell) << "download body unreadable:" << reply->errorString();
        co_return u"Dosya verisi okunamadı."_s;
    }
    if (reply->error() != QNetworkReply::NoError) {
        qCInfo(lcShell) << "download broke off:" << reply->errorString();
        co_return downloadFailed;
    }
    writer.takeAvailable();
    if (writer.isShorterThanAnnounced()) {
        qCInfo(lcShell) << "download ended before its announced length";
        co_return downloadFailed;
    }
    if (!writer.commit())
        co_return writeFailed;
    // QString already holds the path as text: names that were not valid UTF-8 were decoded with
    // replacement characters when the dialog produced it.
    co_return DownloadResult(std::optional<QString>(choice.path));
}

} // namespace zephrin
