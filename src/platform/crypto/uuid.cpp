#include "platform/crypto/uuid.h"

#include "platform/crypto/openssl_p.h"
#include "platform/crypto/random.h"

namespace korvane::crypto {

namespace {

// Stamps the version nibble and the RFC 4122 variant bits onto 16 bytes and writes the text.
QString toUuidText(QByteArray bytes, int version)
{
    bytes.truncate(16);
    bytes[6] = static_cast<char>((bytes[6] & 0x0f) | (version << 4));
    bytes[8] = static_cast<char>((bytes[8] & 0x3f) | 0x80);
    return QUuid::fromRfc4122(bytes).toString(QUuid::WithoutBraces);
}

} // namespace

QString uuidV4()
{
    return toUuidText(randomBytes(16), 4);
}

QString uuidV5(const QUuid &nameSpace, QStringView name)
{
    const QByteArray input = nameSpace.toRfc4122() + name.toUtf8();
    return toUuidText(detail::digest(EVP_sha1(), input), 5);
}

} // namespace korvane::crypto
