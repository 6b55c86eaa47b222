/*
 * Stores product pictures in the database and hands them back, keyed by company and content name.
 * An upload is accepted only when the name's digest matches the bytes, so a name stands for one
 * content and sending it again is harmless. Both methods take the company from the caller and
 * share one check of the name's form.
 */
#include "product_image_api.h"

#include "api_error.h"
#include "cloud_database.h"

#include "platform/crypto/digest.h"

#include <SQLiteCpp/Statement.h>

#include <QRegularExpression>

namespace korvane::cloud_double {
namespace {

// The anchored pattern must cover the whole name: 64 lower-case hex digits and ".png" pass, while
// upper-case digits, ".gif" or a path in front do not.
bool isImageId(const QString &name)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
            QStringLiteral("[a-f0-9]{64}\\.(?:jpg|jpeg|png|webp)")));
    return pattern.match(name).hasMatch();
}

} // namespace

ProductImageApi::ProductImageApi(CloudDatabase &database)
    : m_database(database)
{ }

HttpResponse ProductImageApi::upload(const RequestContext &context)
{
    const Session &caller = context.caller();
    const QString imageId = QString::fromLatin1(context.request.header("x-image-id").trimmed());
    if (!isImageId(imageId))
        throw ApiError(400, "INVALID_IMAGE_ID", "Geçersiz görsel kimliği.");
    const QByteArray contentType = context.request.header("Content-Type").trimmed();
    if (!contentType.startsWith("image/"))
        throw ApiError(415, "UNSUPPORTED_MEDIA_TYPE", "Görsel türü desteklenmiyor.");
    const QByteArray &bytes = context.request.body;
    if (bytes.isEmpty())
        throw ApiError(400, "IMAGE_MISSING", "Görsel verisi bulunamadı.");
    if (bytes.size() > MaxImageBytes)
        throw ApiError(413, "IMAGE_TOO_LARGE", "Görsel en fazla 10 MB olabilir.");
    // The first 64 characters of the checked name are the digest. The comparison is exact, so it
    // relies on both sides being lower case.
    if (crypto::toHex(crypto::sha256(bytes)) != imageId.left(64))
        throw ApiError(400, "DIGEST_MISMATCH", "Görsel verisi kimliğiyle uyuşmuyor.");
    // A picture the company already has is left as it is: exec() then reports 0 changed rows and
    // the answer is 200, where a new row gives 1 and 201.
    SQLite::Statement insert(m_database.db(),
                             "INSERT OR IGNORE INTO product_images "
                             "(company_id, image_id, content_type, bytes, created_at) "
                             "VALUES (?,?,?,?,?)");
    insert.bind(1, caller.companyId.toStdString());
    insert.bind(2, imageId.toStdString());
    insert.bind(3, contentType.toStdString());
    // The size limit above keeps the length well inside an int.
    insert.bind(4, bytes.constData(), int(bytes.size()));
    insert.bind(5, CloudDatabase::nowText().toStdString());
    const bool created = insert.exec() > 0;
    Json answer = Json::object();
    answer["image_id"] = imageId;
    answer["url"] = QString(QStringLiteral("/uploads/product-images/") + imageId);
    return HttpResponse::json(created ? 201 : 200, answer);
}

HttpResponse ProductImageApi::download(const RequestContext &context, const QString &imageId)
{
    const Session &caller = context.caller();
    SQLite::Statement query(m_database.db(),
                            "SELECT content_type, bytes FROM product_images "
                            "WHERE company_id = ? AND image_id = ?");
    query.bind(1, caller.companyId.toStdString());
    query.bind(2, imageId.toStdString());
    // A malformed name is refused without running the query. A picture of another company gives
    // the same 404 as one that does not exist.
    if (!isImageId(imageId) || !query.executeStep())
        throw ApiError(404, "NOT_FOUND", "Görsel bulunamadı.");
    HttpResponse response;
    response.setHeader("Content-Type", QByteArray::fromStdString(query.getColumn(0).getString()));
    const SQLite::Column bytes = query.getColumn(1);
    // The blob pointer is valid only while the statement stays on this row; the QByteArray takes
    // its own copy before the statement goes.
    response.body = QByteArray(static_cast<const char *>(bytes.getBlob()), bytes.getBytes());
    return response;
}

} // namespace korvane::cloud_double
