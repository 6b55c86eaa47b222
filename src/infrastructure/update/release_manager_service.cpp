/*
 * Asks the release service for a newer version, downloads its installer into the temporary folder,
 * checks it and starts it. checkForUpdates yields the UpdateInfo, downloadUpdate turns it into a
 * file named after the version, verifyDownload tests hash and signature, and installUpdate
 * launches the file and requests the program's exit. Neither downloadUpdate nor installUpdate
 * calls verifyDownload, so the caller has to run it between them. Downloaded bytes collect in a
 * .tmp file that gets its final name only when complete, which lets an interrupted download
 * resume. A cancel token's listener aborts the reply and wakes the waiting loop.
 */
#include "infrastructure/update/release_manager_service.h"

#include "infrastructure/network/bounded_http_request.h"
#include "infrastructure/update/update_scripts.h"
#include "infrastructure/update/version_checker.h"
#include "platform/async/completer.h"
#include "platform/async/timer_source.h"
#include "platform/crypto/digest.h"
#include "platform/crypto/rsa.h"
#include "platform/json/json.h"
#include "platform/lifecycle/app_exit.h"
#include "platform/logging/log_categories.h"
#include "platform/shell/system_shell.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QStringDecoder>
#include <QUrlQuery>

namespace korvane {
namespace {

// One read takes at most 256 KiB, and a cancel is looked for between reads. The reply's own buffer
// is limited to four of these, 1 MiB.
constexpr qint64 kDownloadChunkBytes = 256 * 1024;
constexpr QStringView kReleaseExponent = u"65537";

// The release answer's text in the charset its type names: UTF-8 for JSON without one, Latin-1
// for anything else without one.
QString releaseAnswerText(const QByteArray &contentType, const QByteArray &body)
{
    const QByteArray type = contentType.toLower();
    const qsizetype charsetAt = type.indexOf("charset=");
    if (charsetAt >= 0) {
        // The value ends at the next semicolon and loses its quotes: from charset="utf-8"; x=1 the
        // name utf-8 remains. The 8 is the length of the text searched for.
        QByteArray name = type.mid(charsetAt + 8).split(';').first().trimmed();
        name.replace('"', "");
        QStringDecoder decoder(name.constData());
        // A charset name the decoder does not know falls through to the defaults below instead of
        // failing the check.
        if (decoder.isValid())
            return decoder.decode(body);
    }
    if (type.contains("json"))
        return QString::fromUtf8(body);
    return QString::fromLatin1(body);
}

// Wakes the download loop when its reply has news: headers, bytes, its end, or a cancel.
class DownloadReplyWaiter
{
public:
    explicit DownloadReplyWaiter(QNetworkReply *reply)
    {
        QObject::connect(reply, &QNetworkReply::readyRead, &m_context, [this] { wake(); });
        QObject::connect(reply, &QNetworkReply::metaDataChanged, &m_context, [this] { wake(); });
        QObject::connect(reply, &QNetworkReply::finished, &m_context, [this] { wake(); });
    }

    // The loop goes on from the event loop, never from inside the signal that woke it (an abort
    // signals while it runs).
    void wake()
    {
        // The flag is set at once while the completion is queued, so news that arrives while the
        // loop is still busy is not lost: the following next() sees the flag and returns without
        // waiting.
        m_pending = true;
        QMetaObject::invokeMethod(&m_context, [this] { m_news.complete(); }, Qt::QueuedConnection);
    }

    // Returns once there has been news since the last call; several signals in between count as
    // one. A queued completion whose news was already taken can end a later wait early, so the
    // caller has to look at the reply's state again after each return and must not assume that
    // something changed.
    QCoro::Task<> next()
    {
        if (!m_pending) {
            m_news = Completer<> {};
            auto waiting = m_news.future();
            co_await std::move(waiting);
        }
        m_pending = false;
    }

private:
    bool m_pending = false;
    Completer<> m_news;
    // Receiver of the connections and of the queued calls. As the last member it is destroyed
    // first, which drops both before m_news goes away.
    QObject m_context;
};

} // namespace

void DownloadCancellationToken::cancel()
{
    if (m_cancelled)
        return;
    m_cancelled = true;
    // The listeners are moved out before they run, so one that calls removeListener changes the
    // emptied member and not the map this loop walks. The flag is already set by then, so a
    // listener added meanwhile runs at once, and a second cancel() does nothing.
    auto listeners = std::move(m_listeners);
    m_listeners.clear();
    for (auto &[id, listener] : listeners)
        listener();
}

// On a token that is already cancelled the listener runs before this returns and is not stored.
// The id handed back then names no entry, and removing it has no effect.
DownloadCancellationToken::ListenerId DownloadCancellationToken::addListener(std::function<void()> listener)
{
    const ListenerId id = ++m_next;
    if (m_cancelled)
        listener();
    else
        m_listeners.emplace(id, std::move(listener));
    return id;
}

void DownloadCancellationToken::removeListener(ListenerId id)
{
    m_listeners.erase(id);
}

QString toString(InstallResult result)
{
    return result == InstallResult::success ? QStringLiteral("success")
                                            : QStringLiteral("openFileFailed");
}

ReleaseManagerService::ReleaseManagerService(Options options)
    : m_options(std::move(options))
    , m_network(std::make_shared<QNetworkAccessManager>())
{ }

ReleaseManagerService::~ReleaseManagerService() = default;

// A status other than 200, an unreadable body and a failed request all end as noUpdate for the
// current version, so the caller cannot tell a failed check from one that found nothing; the log
// can. The parameters are taken by value because they must stay alive across the co_await.
QCoro::Task<UpdateInfo> ReleaseManagerService::checkForUpdates(std::optional<QString> companyId,
                                                              QString currentVersion,
                                                              QString installationId,
                                                              std::optional<QString> accessToken)
{
    try {
        // Every value percent-encoded, "+" too: a form reader would take it for a blank.
        QList<std::pair<const char *, QString>> items {
            { "current_version", currentVersion },
            { "platform", QStringLiteral("windows") },
            { "channel", m_options.config.updateChannel },
            { "device_activation_id", installationId },
        };
        if (companyId)
            items.append({ "company_id", *companyId });
        QByteArray query;
        // A current version of 2.1.0+7 goes out as current_version=2.1.0%2B7.
        for (const auto &[name, value] : items)
            query += (query.isEmpty() ? "" : "&") + QByteArray(name) + '='
                    + QUrl::toPercentEncoding(value);
        QUrl url(m_options.config.apiBaseUrl + m_options.config.releasesPath
                 + QStringLiteral("/check"));
        url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
        BoundedHttpRequest request;
        request.request = QNetworkRequest(url);
        if (accessToken)
            request.request.setRawHeader("Authorization",
                                         QByteArrayLiteral("Bearer ") + accessToken->toUtf8());
        request.maxBodyBytes = 1024 * 1024;
        request.timeoutMs = m_options.checkTimeoutMs;
        auto sending = sendBounded(m_network, std::move(request));
        const BoundedHttpReply reply = co_await std::move(sending);
        if (!reply.isComplete())
            throw AppError(reply.cut == BoundedHttpReply::Cut::none
                                   ? reply.networkError
                                   : QStringLiteral("TimeoutException after %1 ms")
                                             .arg(m_options.checkTimeoutMs));
        if (reply.status != 200) {
            qCInfo(lcUpdate).noquote() << "[ReleaseManager] Check failed:" << reply.status;
            co_return UpdateInfo::noUpdate(currentVersion);
        }
        // The parser is given UTF-8 whatever charset the answer came in, hence the decoding and
        // encoding again.
        const auto decoded = json::parse(releaseAnswerText(reply.contentType, reply.body).toUtf8());
        if (!decoded || !decoded->is_object())
            throw UpdateInfoError(QStringLiteral("Release answer is not a JSON object"));
        UpdateInfo info = UpdateInfo::fromJson(*decoded);
        // The server's hasUpdate is not enough: the offered version must also be newer than the
        // running one. With 2.4.0 running, an offer of 2.4.0 or 2.3.9 is turned into noUpdate
        // here.
        if (info.hasUpdate && !VersionChecker::isVersionOlder(currentVersion, info.latestVersion)) {
            qCInfo(lcUpdate).noquote().nospace()
                    << "[ReleaseManager] 🛡️ Downgrade/Stale update blocked: server offered "
                    << info.latestVersion << " which is not newer than current " << currentVersion;
            co_return UpdateInfo::noUpdate(currentVersion);
        }
        qCInfo(lcUpdate).noquote().nospace()
                << "[ReleaseManager] Check OK — hasUpdate:" << info.hasUpdate
                << " force:" << info.isForceUpdate << " latest:" << info.latestVersion;
        co_return info;
    } catch (const std::exception &error) {
        qCInfo(lcUpdate).noquote() << "[ReleaseManager] Check error:" << error.what();
    }
    co_return UpdateInfo::noUpdate(currentVersion);
}

// The version comes from the server, so path separators, blanks and other characters outside the
// list become underscores and the name stays inside its folder: 2.1/beta 3 gives
// korvane-update-2.1_beta_3.exe. Versions that differ only in replaced characters share one file
// name.
QString ReleaseManagerService::installerFileName(const QString &version)
{
    QString safe = version;
    for (QChar &c : safe) {
        const bool allowed = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')
                || (c >= u'0' && c <= u'9') || c == u'.' || c == u'+' || c == u'-';
        if (!allowed)
            c = u'_';
    }
    return QStringLiteral("korvane-update-") + safe + QStringLiteral(".exe");
}

QString ReleaseManagerService::installerPath(const QString &version) const
{
    return QDir(m_options.temporaryFolder).filePath(installerFileName(version));
}

QString ReleaseManagerService::runnerScriptPath(const QString &installer) const
{
    return QFileInfo(installer).dir().filePath(QStringLiteral("korvane_update_runner.sh"));
}

QString ReleaseManagerService::errorLogPath() const
{
    return QDir(m_options.temporaryFolder).filePath(QStringLiteral("korvane_update_error.log"));
}

// Tests only that the file exists, not what it holds. An unfinished download is not found here,
// since it still carries the .tmp ending.
std::optional<QString> ReleaseManagerService::getDownloadedFile(const QString &version) const
{
    const QString path = installerPath(version);
    if (QFileInfo(path).isFile())
        return path;
    return std::nullopt;
}

// Returns the digest as hex text. An unreadable file throws, so callers never compare against an
// empty digest.
QString ReleaseManagerService::computeSha256(const QString &file)
{
    const std::optional<QByteArray> digest = crypto::sha256File(file);
    if (!digest)
        throw AppError(QStringLiteral("Dosya okunamadı: ") + file);
    return crypto::toHex(*digest);
}

// An address starting with http is used as it stands, without the activation id. One starting with
// /api keeps only scheme, host and port of the base, so a path in the base is dropped: with a base
// ending in :8443/v1, /api/files/7 is asked for at :8443/api/files/7. Any other text is appended
// to the base and the releases path.
QUrl ReleaseManagerService::downloadAddress(const UpdateInfo &info,
                                            const std::optional<QString> &installationId) const
{
    const QString given = info.downloadUrl.value_or(QString());
    if (given.startsWith(QLatin1String("http")))
        return QUrl(given);
    const QUrl base(m_options.config.apiBaseUrl);
    QString address;
    if (given.startsWith(QLatin1String("/api"))) {
        address = base.scheme() + QStringLiteral("://") + base.host();
        if (base.port() != -1)
            address += QLatin1Char(':') + QString::number(base.port());
        address += given;
    } else {
        address = m_options.config.apiBaseUrl + m_options.config.releasesPath + given;
    }
    if (installationId)
        address += QStringLiteral("?device_activation_id=")
                + QString::fromLatin1(QUrl::toPercentEncoding(*installationId));
    return QUrl(address);
}

// Either leaves the complete installer at installerPath() or throws. A cancel through the token
// and a progress listener that returns false both end as DownloadCancelledException. After a
// failure or cancel the bytes received so far stay in the .tmp file for the next attempt.
QCoro::Task<> ReleaseManagerService::downloadUpdate(std::shared_ptr<DownloadCancellationToken> token,
                                                    std::optional<QString> installationId,
                                                    std::optional<QString> accessToken,
                                                    UpdateInfo info,
                                                    ProgressListener onProgress)
{
    if (token && token->isCancelled())
        throw DownloadCancelledException();
    if (!info.downloadUrl || info.downloadUrl->isEmpty())
        throw StateError(QStringLiteral("Güncelleme için indirme adresi yok."));
    const QString installer = installerPath(info.latestVersion);
    const QString partial = installer + QStringLiteral(".tmp");
    const std::optional<qint64> announced = info.fileSizeBytes;

    // An installer from an earlier run is reused only when a hash was announced and equals its
    // digest. Without an announced hash, or with a different one, it is removed and fetched again.
    // The progress listener then gets a single call with fraction 1.0, and its answer is ignored.
    if (QFileInfo::exists(installer)) {
        const QString digest = computeSha256(installer);
        if (info.sha256Hash && *info.sha256Hash == digest) {
            qCInfo(lcUpdate) << "[ReleaseManager] Cached file hash match, skipping download.";
            if (onProgress)
                onProgress(DownloadProgress { announced.value_or(0), announced, 1.0 });
            co_return;
        }
        QFile::remove(installer);
    }
    const qint64 offset = QFileInfo(partial).isFile() ? QFileInfo(partial).size() : 0;

    const QUrl address = downloadAddress(info, installationId);
    // The release answer may name an absolute address that does not go through the configured
    // base, so the scheme is tested on the final address, before any request is sent.
    if (m_options.config.environment == AppEnvironment::prod
        && address.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0)
        throw StateError(QStringLiteral(
                                 "Güvensiz OTA indirme URL reddedildi: Üretim ortamında HTTPS "
                                 "zorunludur: ")
                         + address.toString());

    QNetworkRequest request(address);
    // This policy does not follow a redirect from https to http, so the scheme required above also
    // holds for redirects.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    const QUrl apiBase(m_options.config.apiBaseUrl);
    // The token goes along only when the download's host is the API's own; an absolute address may
    // point to another host, which must not receive it.
    if (accessToken && address.host().compare(apiBase.host(), Qt::CaseInsensitive) == 0)
        request.setRawHeader("Authorization", QByteArrayLiteral("Bearer ") + accessToken->toUtf8());
    // A partial file of 600 bytes out of 1000 asks for bytes=600-. One that already has 1000 bytes
    // or more, or whose full size is unknown, cannot be continued sensibly, so the whole file is
    // requested.
    if (offset > 0 && announced && offset < *announced) {
        request.setRawHeader("Range", "bytes=" + QByteArray::number(offset) + '-');
        qCInfo(lcUpdate).noquote().nospace()
                << "[ReleaseManager] Resuming OTA download from offset: " << offset << " bytes";
    }

    auto network = std::make_shared<QNetworkAccessManager>();
    QPointer<QNetworkReply> reply = network->get(request);
    // The body waits in the socket, not in our memory, while the disk catches up.
    reply->setReadBufferSize(4 * kDownloadChunkBytes);
    DownloadReplyWaiter waiter(reply);
    std::optional<DownloadCancellationToken::ListenerId> listener;
    // The listener refers to the waiter in this coroutine's frame, so cleanUp has to remove it
    // before the frame ends. If the token is cancelled by now, the listener runs right here and
    // the loop's first test throws.
    if (token)
        listener = token->addListener([reply, &waiter] {
            if (reply)
                reply->abort();
            waiter.wake();
        });
    bool answerLate = false;
    // Limits only the wait for a status: the loop drops the timer as soon as one has arrived.
    // answerLate lets the loop report this abort as a timeout and not as a general network error.
    auto answerLimit = TimerSource::system().startSingleShot(
            m_options.downloadAnswerTimeoutMs, [reply, &answerLate] {
                answerLate = true;
                if (reply)
                    reply->abort();
            });
    QFile file(partial);
    // May run twice, since the rename after the first call can still throw into the catch block;
    // each step therefore tolerates being repeated. The reply is disconnected before the abort so
    // that the abort's own signals no longer reach the waiter.
    const auto cleanUp = [&] {
        if (file.isOpen())
            file.close();
        if (token && listener)
            token->removeListener(*listener);
        listener.reset();
        answerLimit.reset();
        if (reply) {
            reply->disconnect();
            reply->abort();
            reply->deleteLater();
        }
    };
    try {
        bool bodyStarted = false;
        qint64 received = 0;
        qint64 bodyStartsAt = 0;
        while (true) {
            if (token && token->isCancelled())
                throw DownloadCancelledException();
            const QVariant statusAttribute
                    = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            // The status attribute stays invalid until the headers have arrived. This block runs
            // once, choosing how the file is opened before the first byte is written.
            if (!bodyStarted && statusAttribute.isValid()) {
                answerLimit.reset();
                const int status = statusAttribute.toInt();
                QIODevice::OpenMode mode = QIODevice::WriteOnly;
                // With 206 the server continues at the requested offset, so the bytes are
                // appended. With 200 it sends the file from the start even if a range was asked
                // for, so the old partial content has to go, or its bytes would be in the file
                // twice.
                if (status == 206) {
                    mode |= QIODevice::Append;
                    received = offset;
                } else if (status == 200) {
                    if (offset > 0)
                        QFile::remove(partial);
                    mode |= QIODevice::Truncate;
                    received = 0;
                } else {
                    throw AppError(QStringLiteral("[ReleaseManager] Download failed: ")
                                   + QString::number(status));
                }
                if (!file.open(mode))
                    throw AppError(QStringLiteral("İndirme dosyası yazılamadı: ")
                                   + file.errorString());
                bodyStarted = true;
                // Keeps resumed bytes apart from those of this answer: with 600 bytes on disk and
                // 1000 at the end, the completeness test below is given 400, which is what this
                // body delivered.
                bodyStartsAt = received;
            }
            if (bodyStarted) {
                while (reply->bytesAvailable() > 0) {
                    if (token && token->isCancelled())
                        throw DownloadCancelledException();
                    const QByteArray chunk = reply->read(kDownloadChunkBytes);
                    if (file.write(chunk) != chunk.size())
                        throw AppError(QStringLiteral("İndirme dosyası yazılamadı: ")
                                       + file.errorString());
                    received += chunk.size();
                    // 250 of 1000 announced bytes give 0.25. More bytes than announced stay at
                    // 1.0, and an unknown or zero size gives 0.0, which avoids a division by zero.
                    const double fraction = announced && *announced >= 1
                            ? std::clamp(double(received) / double(*announced), 0.0, 1.0)
                            : 0.0;
                    if (onProgress && !onProgress(DownloadProgress { received, announced, fraction }))
                        throw DownloadCancelledException();
                }
            }
            if (reply->isFinished() && reply->bytesAvailable() == 0) {
                // An abort also shows up as a network error, so the order of these tests decides
                // what is reported: first the cancel, then the timeout, and only then the reply's
                // own error.
                if (token && token->isCancelled())
                    throw DownloadCancelledException();
                if (answerLate)
                    throw AppError(QStringLiteral("TimeoutException after %1 ms")
                                           .arg(m_options.downloadAnswerTimeoutMs));
                if (reply->error() != QNetworkReply::NoError || !bodyStarted)
                    throw AppError(reply->errorString());
                // A connection closed early can still end the reply without an error. What came
                // stays as the partial file, so the next attempt resumes from it.
                if (const auto missing = missingBodyBytes(*reply, received - bodyStartsAt))
                    throw AppError(QStringLiteral("Bağlantı dosyanın tamamı gelmeden kapandı "
                                                  "(%1 bayt eksik).")
                                           .arg(*missing));
                break;
            }
            auto news = waiter.next();
            co_await std::move(news);
        }
        // Written bytes may still sit in the file's buffer, so a full disk can show itself only
        // here. The flush has to succeed before the file is closed and takes its final name.
        if (!file.flush())
            throw AppError(QStringLiteral("İndirme dosyası yazılamadı: ") + file.errorString());
        cleanUp();
        // QFile::rename does not replace an existing file, so a leftover target has to be removed
        // first. The partial file was closed by cleanUp, as Windows does not rename an open one.
        if (QFileInfo::exists(installer))
            QFile::remove(installer);
        if (!QFile::rename(partial, installer))
            throw AppError(QStringLiteral("İndirilen dosya yerine konamadı: ") + installer);
        qCInfo(lcUpdate).noquote().nospace() << "[ReleaseManager] Download complete and merged: "
                                             << installer << " (" << received << " bytes)";
    } catch (...) {
        cleanUp();
        // Whatever error the abort caused on its way here, a cancelled token turns it into
        // DownloadCancelledException, so callers can tell a cancel from a failure.
        if (token && token->isCancelled())
            throw DownloadCancelledException();
        throw;
    }
}

// True only when the digest equals the expected hash and at least one configured key confirms the
// signature. A missing signature or an empty key list gives false, not a skipped test. A file that
// cannot be read throws.
bool ReleaseManagerService::verifyDownload(const QString &file,
                                           const QString &expectedHash,
                                           const QString &signature)
{
    const QString digest = computeSha256(file);
    const bool match = digest == expectedHash;
    qCInfo(lcUpdate).noquote().nospace() << "[ReleaseManager] SHA-256 verify: expected="
                                         << expectedHash << " actual=" << digest
                                         << " match=" << match;
    if (!match)
        return false;
    const QString trimmed = signature.trimmed();
    const QStringList &keys = m_options.config.trustedReleaseKeys;
    if (trimmed.isEmpty() || keys.isEmpty()) {
        qCInfo(lcUpdate) << "[ReleaseManager] Rejecting update: RSA key or signature is missing.";
        return false;
    }
    const auto decoded = QByteArray::fromBase64Encoding(
            trimmed.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // The decoder accepts Base64 without its padding, so the length is tested as well: a 256-byte
    // signature passes with 344 characters, but not with 342 when its two closing equal signs are
    // missing.
    if (!decoded || trimmed.size() % 4 != 0 || decoded.decoded.isEmpty()) {
        qCInfo(lcUpdate) << "[ReleaseManager] RSA signature verification failed: invalid Base64";
        return false;
    }
    // The signed message is the digest's hex text, 64 characters, and not the file's bytes or the
    // raw 32-byte digest. A release has to be signed over this same text.
    const QByteArray message = digest.toLatin1();
    // The first key that fits is enough, so several keys can be valid side by side. The log names
    // the key by its position in the list, counted from 0.
    for (qsizetype i = 0; i < keys.size(); ++i) {
        if (crypto::verifyRsaSha256(
                    message, decoded.decoded, keys[i], kReleaseExponent)) {
            qCInfo(lcUpdate).noquote().nospace()
                    << "[ReleaseManager] RSA signature verified by trusted key #" << i;
            return true;
        }
    }
    qCInfo(lcUpdate) << "[ReleaseManager] RSA signature did not match trusted keys.";
    return false;
}

// Tries the runner script first and opens the installer directly if the script cannot be written
// or started. Success means that something was launched, not that the installation finished. The
// program is asked to exit only after a launch; on openFileFailed it keeps running. Options must
// supply both shell and exit, which are used here without a null test.
QCoro::Task<InstallResult> ReleaseManagerService::installUpdate(QString file,
                                                                std::optional<QString> expectedHash)
{
    // Hashes the file again just before the launch, because it may have changed on disk since it
    // was verified. A missing or empty hash skips the test, but one made only of blanks does not:
    // it trims to nothing and matches no digest.
    if (expectedHash && !expectedHash->isEmpty()) {
        const QString digest = computeSha256(file);
        const QString expected = expectedHash->trimmed().toLower();
        if (digest != expected) {
            qCWarning(lcUpdate).noquote().nospace()
                    << "[ReleaseManager] ❌ Security check failed: file tampered before "
                       "execution! Expected: "
                    << *expectedHash << ", Actual: " << digest;
            co_return InstallResult::openFileFailed;
        }
    }
    qCInfo(lcUpdate).noquote() << "[ReleaseManager] Launching Windows installer:" << file;
    const QString script = runnerScriptPath(file);
    bool launched = false;
    const std::optional<QString> writeFailure = writeUpdateScript(script, posixUpdateRunnerScript());
    if (!writeFailure) {
        // The script reads its arguments by position: installer, running executable, error log,
        // installed executable. A change of this order has to be made in the script's text too.
        launched = m_options.shell->startDetached(
                QStringLiteral("/bin/sh"),
                { script, file, m_options.runningExecutable, errorLogPath(),
                  m_options.installedExecutable });
        if (!launched)
            qCWarning(lcUpdate).noquote() << "[ReleaseManager] Runner did not start:" << script;
    } else {
        qCWarning(lcUpdate).noquote()
                << "[ReleaseManager] Runner script could not be written:" << *writeFailure;
    }
    if (launched) {
        m_options.exit->exit(0, 150);
        co_return InstallResult::success;
    }
    if (m_options.shell->openFile(file)) {
        m_options.exit->exit(0, 600);
        co_return InstallResult::success;
    }
    co_return InstallResult::openFileFailed;
}

} // namespace korvane
