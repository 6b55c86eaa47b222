#include "config/turkish_normalization.h"

namespace korvane {
namespace {

struct Fold
{
    char16_t from;
    char16_t to;
};

// Capitals first: folding them before the general lower case keeps İ from turning into i plus a
// combining dot, and I from staying a plain i where the text meant ı.
constexpr Fold kCapitals[] = { { u'İ', u'i' }, { u'I', u'i' }, { u'Ş', u's' }, { u'Ç', u'c' },
                               { u'Ğ', u'g' }, { u'Ü', u'u' }, { u'Ö', u'o' } };
constexpr Fold kSmall[] = { { u'ı', u'i' }, { u'ş', u's' }, { u'ç', u'c' },
                            { u'ğ', u'g' }, { u'ü', u'u' }, { u'ö', u'o' } };
constexpr char16_t kCombiningDotAbove = u'\u0307';

// The plain letter of a Turkish letter of either case; 0 for any other character.
constexpr char16_t turkishFold(char16_t ch)
{
    for (const Fold &fold : kCapitals) {
        if (fold.from == ch)
            return fold.to;
    }
    for (const Fold &fold : kSmall) {
        if (fold.from == ch)
            return fold.to;
    }
    return 0;
}

template<std::size_t N>
void apply(QString &text, const Fold (&folds)[N])
{
    for (const Fold &fold : folds)
        text.replace(QChar(fold.from), QChar(fold.to));
}

// Letters beyond the Basic Multilingual Plane lower-case as pairs: the whole text as passes.
QString foldInPasses(const QString &text)
{
    QString result = text;
    apply(result, kCapitals);
    result = result.toLower();
    result.remove(QChar(kCombiningDotAbove));
    apply(result, kSmall);
    return result.trimmed();
}

} // namespace

QString TurkishNormalization::toTurkishUpperCase(const QString &text)
{
    QString result = text;
    result.replace(QChar(u'i'), QChar(u'İ'));
    result.replace(QChar(u'ı'), QChar(u'I'));
    return result.toUpper().trimmed();
}

// The customer search folds every customer's name and e-mail per keystroke, so the common case
// is one pass: within the Basic Multilingual Plane each letter lower-cases on its own (İ, the one
// letter whose lower case is two, is folded first), which gives what folding in passes gives.
QString TurkishNormalization::normalizeTurkish(const QString &text)
{
    QString folded;
    folded.reserve(text.size());
    for (const QChar ch : text) {
        if (ch.unicode() == kCombiningDotAbove)
            continue;
        if (const char16_t plain = turkishFold(ch.unicode())) {
            folded += QChar(plain);
            continue;
        }
        if (ch.isSurrogate())
            return foldInPasses(text);
        folded += ch.toLower();
    }
    return folded.trimmed();
}

bool TurkishNormalization::foldToAscii(std::string_view text, std::string &folded)
{
    // Every character folds to one byte at most.
    folded.resize(text.size());
    char *out = folded.data();
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            *out++ = static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte);
            continue;
        }
        // The Turkish letters and the combining dot are all two bytes long.
        if (byte < 0xC2 || byte > 0xDF || i + 1 == text.size())
            return false;
        const auto next = static_cast<unsigned char>(text[++i]);
        if ((next & 0xC0) != 0x80)
            return false;
        const auto ch = static_cast<char16_t>(((byte & 0x1F) << 6) | (next & 0x3F));
        if (ch == kCombiningDotAbove)
            continue;
        const char16_t plain = turkishFold(ch);
        if (!plain)
            return false;
        *out++ = static_cast<char>(plain);
    }
    // What is left is ASCII, whose white space is what trimmed() takes off.
    const auto space = [](char c) {
        return c == ' ' || (c >= '\t' && c <= '\r');
    };
    const char *begin = folded.data();
    while (out > begin && space(out[-1]))
        --out;
    while (begin < out && space(*begin))
        ++begin;
    const size_t start = size_t(begin - folded.data());
    folded.resize(size_t(out - folded.data()));
    if (start > 0)
        folded.erase(0, start);
    return true;
}

} // namespace korvane
