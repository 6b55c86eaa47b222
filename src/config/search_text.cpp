#include "config/search_text.h"

namespace korvane {

QString SearchText::sanitized(const QString &text)
{
    QString clean;
    clean.reserve(std::min(text.size(), kMaxLength));
    for (const QChar c : text) {
        if (clean.size() == kMaxLength)
            break;
        if (c.category() != QChar::Other_Control)
            clean.append(c);
    }
    if (!clean.isEmpty() && clean.back().isHighSurrogate())
        clean.chop(1);
    return clean.trimmed();
}

} // namespace korvane
