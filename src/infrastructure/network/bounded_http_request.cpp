#include "infrastructure/network/bounded_http_request.h"

#include <QBuffer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <QCoro/QCoroNetworkReply>

namespace korvane {
namespace {

struct Transfer
{
    QByteArray body;
    bool timedOut = false;
    bool tooLarge = false;
};

} // namespace

QCoro::Task<BoundedHttpReply> sendBounded(std::shared_ptr<QNetworkAccessManager> manager,
                                          BoundedHttpRequest request)
{
    QNetworkReply *reply = nullptr;
    if (request.verb == "GET")
        reply = manager->get(request.request);
    else
        reply = manager->sendCustomRequest(request.request, request.verb, request.payload);

    const auto transfer = std::make_shared<Transfer>();
    const qint64 cap = request.maxBodyBytes;
    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, reply, [reply, transfer] {
        transfer->timedOut = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, transfer, cap] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > cap) {
            transfer->tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, transfer, cap] {
        if (transfer->tooLarge)
            return;
        transfer->body += reply->readAll();
        if (transfer->body.size() > cap) {
            transfer->tooLarge = true;
            transfer->body.clear();
            reply->abort();
        }
    });
    timer->start(request.timeoutMs);

    if (!reply->isFinished())
        co_await reply;

    timer->stop();
    BoundedHttpReply result;
    result.timedOut = transfer->timedOut;
    result.tooLarge = transfer->tooLarge;
    if (!result.tooLarge && !result.timedOut) {
        transfer->body += reply->readAll();
        if (transfer->body.size() > cap)
            result.tooLarge = true;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Errors that only mirror an HTTP status still carry a whole answer; a transfer cut off
    // part-way or a broken answer leaves a network or protocol error beside its status.
    const int error = reply->error();
    const bool whole = error == QNetworkReply::NoError
            || (error >= QNetworkReply::ContentAccessDenied
                && error <= QNetworkReply::UnknownContentError)
            || error >= QNetworkReply::InternalServerError;
    if (status.isValid() && whole)
        result.status = status.toInt();
    if (result.isComplete())
        result.body = std::move(transfer->body);
    reply->deleteLater();
    co_return result;
}

} // namespace korvane
