#pragma once

#include <QString>

namespace korvane {

// The short form of a record id printed on receipts and shown in lists: order numbers as they
// are, sale, order and transaction ids as a kind letter and the last six characters of their
// tail, anything else as its first eight characters; upper-cased.
struct IdShortener
{
    static QString toShortId(const QString &id);
};

} // namespace korvane
