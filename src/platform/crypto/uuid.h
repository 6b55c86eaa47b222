#pragma once

#include <QString>
#include <QStringView>
#include <QUuid>

namespace korvane::crypto {

// The standard name spaces for name-based ids.
inline constexpr QUuid UuidNamespaceDns { 0x6ba7b810, 0x9dad, 0x11d1, 0x80, 0xb4, 0x00,
                                          0xc0,       0x4f,   0xd4,   0x30, 0xc8 };
inline constexpr QUuid UuidNamespaceOid { 0x6ba7b812, 0x9dad, 0x11d1, 0x80, 0xb4, 0x00,
                                          0xc0,       0x4f,   0xd4,   0x30, 0xc8 };

// Random id from the CSPRNG, canonical lower-case text ("xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx").
QString uuidV4();

// Name-based id (SHA-1 over the name space's 16 bytes and the name's UTF-8), canonical lower-case
// text. The same name always gives the same id, so ids that are not UUIDs can be mapped to one.
QString uuidV5(const QUuid &nameSpace, QStringView name);

} // namespace korvane::crypto
