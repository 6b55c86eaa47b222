#include "platform/crypto/uuid.h"

#include "platform/crypto/openssl_p.h"

#include <openssl/rand.h>

#include <cstring>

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

// Random ids drawn from the CSPRNG many at a time: a draw costs some thousands of instructions
// (the generator's reseed check and its state update) whether it asks 16 bytes or 512, and a sale
// or a price cut makes dozens of ids. Each thread keeps its own bytes, so no lock is taken and
// no two threads ever hand out the same ones; every byte is handed out once.
class IdBytes
{
public:
    void take(char *out)
    {
        if (m_used == sizeof m_bytes) {
            if (RAND_bytes(m_bytes, int(sizeof m_bytes)) != 1)
                detail::throwOpenSslError("the random generator failed");
            m_used = 0;
        }
        std::memcpy(out, m_bytes + m_used, 16);
        m_used += 16;
    }

private:
    unsigned char m_bytes[512];
    size_t m_used = sizeof m_bytes;
};

} // namespace

QString uuidV4()
{
    thread_local IdBytes pool;
    QByteArray bytes(16, Qt::Uninitialized);
    pool.take(bytes.data());
    return toUuidText(std::move(bytes), 4);
}

QString uuidV5(const QUuid &nameSpace, QStringView name)
{
    const QByteArray input = nameSpace.toRfc4122() + name.toUtf8();
    return toUuidText(detail::digest(EVP_sha1(), input), 5);
}

} // namespace korvane::crypto
