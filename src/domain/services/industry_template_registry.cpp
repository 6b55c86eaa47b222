/*
 * Builds a fixed list of sample product catalogues on first use and finds one by a free-text
 * business type. Literals pass through templateItem into products, buildIndustryTemplates groups
 * them into the list, and templates() keeps the single copy that getTemplate searches. Callers
 * receive references into that copy, which stays in place until the program's static objects are
 * destroyed. The list must not be empty and its order matters, because its first entry is the
 * answer for an unmatched type.
 */
#include "domain/services/industry_template_registry.h"

namespace korvane {

namespace {

// Names and categories are read as UTF-8 because the literals hold Turkish letters; barcodes are
// plain digits, so Latin-1 is enough for them.
TemplateProduct templateItem(const char *name, double price, double vat, const char *category,
                             bool weighed, const char *barcode = nullptr)
{
    TemplateProduct p;
    p.name = QString::fromUtf8(name);
    // Without a barcode the optional stays empty, which is not the same as holding an empty
    // string: code that asks whether a barcode is present gets a no.
    if (barcode)
        p.barcode = QString::fromLatin1(barcode);
    p.price = price;
    p.vatRate = vat;
    p.category = QString::fromUtf8(category);
    p.weighed = weighed;
    return p;
}

QList<IndustryTemplate> buildIndustryTemplates()
{
    // Categories are matched by their text, so the rows share these variables and one group cannot
    // split through a spelling difference.
    const char *service = "Hizmet";
    const char *spreads = "Şekerleme & Ezme";
    const char *creams = "Kremalar";
    const char *cookies = "Butik & Kurabiye";
    // The arguments after the name are the price in lira, the VAT percent, the category and the
    // weighed flag. The flag is set row by row and is not derived from the name. No row here has a
    // barcode.
    IndustryTemplate hazelnut { QStringLiteral("Fındıkçı"),
                                { templateItem("Kırma", 40, 20, service, false),
                                  templateItem("Kır 1Kg Pk.", 45, 20, service, true),
                                  templateItem("KIR 0.5 PK", 55, 20, service, false),
                                  templateItem("Kavurma", 70, 20, service, true),
                                  templateItem("kavurma 1kg pk", 70, 20, service, false),
                                  templateItem("Kır Kavur", 65, 20, service, true),
                                  templateItem("Kır Kavur 1Kg Pk.", 70, 20, service, true),
                                  templateItem("Kır Kavur 0.5 Pk.", 80, 20, service, true),
                                  templateItem("Kır Kavur 0.25 Pk.", 90, 20, service, true),
                                  templateItem("Ezme Kabuklu", 130, 20, service, true),
                                  templateItem("Ezme Kavanoz", 70, 20, service, false),
                                  templateItem("Paket", 20, 20, service, false),
                                  templateItem("FINDIK 500 GR", 500, 1, spreads, false),
                                  templateItem("FINDIK EZMESİ 350GR", 300, 1, spreads, false),
                                  templateItem("Süt'lü Fındık Kreması", 250, 1, creams, false),
                                  templateItem("Süt'lü Fındık Kreması %23", 200, 1, creams, false),
                                  templateItem("Süt'lü Fındık Kreması %45", 250, 1, creams, false),
                                  templateItem("Kakao'lu Fındık Kreması", 250, 1, creams, false),
                                  templateItem("Kakao'lu Fındık Kreması %23", 200, 1, creams, false),
                                  templateItem("Kakao'lu Fındık Kreması %45", 250, 1, creams, false),
                                  templateItem("Saklı Bahçe", 250, 10, cookies, false),
                                  templateItem("Çikolatalı Krokan", 200, 10, cookies, false),
                                  templateItem("Armonia Japon Kurabiyesi", 200, 10, cookies, false) } };
    // Every row has a barcode and is sold by the piece. A weight in a name, as in "Ekmek 250g", is
    // the size of the pack, so its price of 10 is for one pack.
    IndustryTemplate market {
        QStringLiteral("Market"),
        { templateItem("Ekmek 250g", 10, 1, "Temel Gıda", false, "8690001001001"),
          templateItem("Yarım Yağlı Süt 1L", 35, 10, "Temel Gıda", false, "8690002002002"),
          templateItem("Makarna 500g", 15, 1, "Temel Gıda", false, "8690003003003"),
          templateItem("Çikolatalı Gofret", 12, 10, "Atıştırmalık", false, "8690004004004"),
          templateItem("Çamaşır Deterjanı 1.5kg", 95, 20, "Temizlik", false, "8690005005005"),
          templateItem("Maden Suyu 200ml", 8, 10, "İçecekler", false, "8690006006006"),
          templateItem("Siyah Çay 1kg", 120, 1, "Temel Gıda", false, "8690007007007") }
    };
    // Like the hazelnut rows these carry no barcode, and all of them are sold by the piece.
    IndustryTemplate cafe { QStringLiteral("Kafe"),
                            { templateItem("Türk Kahvesi", 45, 10, "Sıcak İçecekler", false),
                              templateItem("Filtre Kahve", 60, 10, "Sıcak İçecekler", false),
                              templateItem("Latte", 75, 10, "Sıcak İçecekler", false),
                              templateItem("Çay", 20, 10, "Sıcak İçecekler", false),
                              templateItem("Limonata", 55, 10, "Soğuk İçecekler", false),
                              templateItem("San Sebastian Cheesecake", 130, 10, "Tatlılar", false),
                              templateItem("Tost (Kaşarlı)", 70, 10, "Yiyecekler", false) } };
    // Every row is weighed, so a price is for one kilogram: half a kilogram at 280 comes to 140.
    IndustryTemplate nuts {
        QStringLiteral("Kuruyemişçi"),
        { templateItem("Kavrulmuş Fındık (Kg)", 280, 1, "Kavrulmuş Kuruyemiş", true, "8691001001"),
          templateItem("Antep Fıstığı (Kg)", 450, 1, "Kavrulmuş Kuruyemiş", true, "8691002002"),
          templateItem("Çiğ Badem (Kg)", 320, 1, "Çiğ Kuruyemiş", true, "8691003003"),
          templateItem("Kuru İncir (Kg)", 220, 1, "Kuru Meyve", true, "8691004004"),
          templateItem("Lüks Kokteyl Kuruyemiş (Kg)", 350, 1, "Lüks Karışım", true, "8691005005"),
          templateItem("Yumuşak Şeker (Kg)", 150, 10, "Şekerleme", true, "8691006006") }
    };
    // The hazelnut catalogue has to stay first, since getTemplate falls back to the front of this
    // list.
    return { hazelnut, market, cafe, nuts };
}

} // namespace

const QList<IndustryTemplate> &IndustryTemplateRegistry::templates()
{
    // A function-local static is built once, by the first call, and C++ makes that safe when
    // several threads arrive together.
    static const QList<IndustryTemplate> all = buildIndustryTemplates();
    return all;
}

// Walks the entries in list order and tries the exact name before the keywords on each. A type
// holding both keywords, such as "fındık kuruyemiş", therefore takes Fındıkçı, which is listed
// earlier.
const IndustryTemplate &IndustryTemplateRegistry::getTemplate(const QString &businessType)
{
    // The lower-casing does not depend on the system locale, so a type gives the same key on each
    // machine; " Market " becomes "market".
    const QString key = businessType.toLower().trimmed();
    // This has to be a reference to the shared list, as the function returns a reference to one of
    // its elements.
    const QList<IndustryTemplate> &all = templates();
    for (const IndustryTemplate &t : all) {
        if (t.name.toLower() == key)
            return t;
        // The keyword counts only on its own entry, hence the second test on the name; without it
        // the first entry visited would be returned whatever its kind.
        if (key.contains(QStringLiteral("fındık")) && t.name == QStringLiteral("Fındıkçı"))
            return t;
        if (key.contains(QStringLiteral("kuruyemiş")) && t.name == QStringLiteral("Kuruyemişçi"))
            return t;
    }
    // An empty or unknown type ends here.
    return all.front();
}

} // namespace korvane
