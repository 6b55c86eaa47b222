#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace korvane {

struct TemplateProduct
{
    QString name;
    // When present it becomes the demo product's id.
    std::optional<QString> barcode;
    double price = 0; // lira
    double vatRate = 0; // percent
    QString category;
    // Sold by the kilogram.
    bool weighed = false;
};

struct IndustryTemplate
{
    QString name;
    QList<TemplateProduct> products;
};

// The sample catalogues of the four kinds of business the onboarding offers, compiled in.
class IndustryTemplateRegistry
{
public:
    // In registry order: Fındıkçı, Market, Kafe, Kuruyemişçi.
    static const QList<IndustryTemplate> &templates();
    // Matches the type case-insensitively (plain lower-casing) after trimming; a type containing
    // "fındık" or "kuruyemiş" takes that kind; anything else takes Fındıkçı.
    static const IndustryTemplate &getTemplate(const QString &businessType);
};

} // namespace korvane
