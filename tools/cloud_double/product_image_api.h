#pragma once

#include "http.h"
#include "request_context.h"

namespace korvane::cloud_double {

class CloudDatabase;

// The cloud origin of product pictures: workstations upload the raw bytes of a picture under
// its content name and download the pictures of their own company. Both need the caller's
// bearer token; the company is always the token's.
class ProductImageApi
{
public:
    explicit ProductImageApi(CloudDatabase &database);

    // POST /api/v1/products/image: body the bytes, "x-image-id" the name (SHA-256 of the bytes
    // in lower-case hex, a point, jpg/jpeg/png/webp), "Content-Type" image/...
    HttpResponse upload(const RequestContext &context);
    // GET /uploads/product-images/<id>.
    HttpResponse download(const RequestContext &context, const QString &imageId);

    static constexpr qsizetype MaxImageBytes = 10 * 1024 * 1024;

private:
    CloudDatabase &m_database;
};

} // namespace korvane::cloud_double
