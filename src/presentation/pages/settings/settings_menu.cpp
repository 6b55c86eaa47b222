/*
 * Decides which settings rows a user sees for a search text. shown() builds a table of captioned
 * groups in page order, where each entry joins a row with a test on the user and a list of search
 * words, and then copies out the rows that pass both. No state is kept between calls. The query
 * must already have gone through queryOf(), because matchesQuery() lower-cases only the keywords.
 */
#include "presentation/pages/settings/settings_menu.h"

#include <functional>

namespace korvane {

namespace {

// One line of the table. The search looks at the keywords alone, not at the row's title, so a word
// of the title is found only when a keyword contains it.
struct SettingsMenuEntry
{
    SettingsMenuRow row;
    std::function<bool(const AuthUser &)> shownTo;
    QStringList keywords;
};

// Makes a test that passes when the user holds at least one of the keys. An empty list would pass
// nobody, not even an owner, because the role is looked at only inside hasPermission().
std::function<bool(const AuthUser &)> settingsMenuAnyOf(std::initializer_list<Permission> keys)
{
    // Copied because the array behind an initializer list ends with the calling expression, while
    // the returned function is kept in the table and called later.
    const std::vector<Permission> all(keys);
    return [all](const AuthUser &user) {
        for (const Permission p : all)
            if (SettingsMenu::hasPermission(user, p))
                return true;
        return false;
    };
}

// For rows that need no permission. A signed-in user is still required, since shown() takes one.
bool settingsMenuEveryone(const AuthUser &)
{
    return true;
}

} // namespace

bool SettingsMenu::hasPermission(const AuthUser &user, Permission permission)
{
    // The roles are tested first, so an owner passes even without the key among their own
    // permissions. SettingsPage::runGuardedAction() uses this same test, which keeps showing and
    // opening a row on one rule.
    return user.role() == UserRole::sysadmin || user.role() == UserRole::owner
            || user.hasPermission(permissionKey(permission));
}

QString SettingsMenu::queryOf(const QString &text)
{
    // "  KDV " becomes "kdv". Text of spaces alone becomes empty, which matchesQuery() takes as no
    // filter; spaces between words stay.
    return text.toLower().trimmed();
}

// The query is looked for as one piece inside each keyword: "kat" finds both "katalog" and
// "kategori", while "ürün marka" finds a row only if a single keyword contains both words in that
// order. A raw "KDV" would miss the keyword "kdv", hence the need for queryOf() first.
bool SettingsMenu::matchesQuery(const QString &query, const QStringList &keywords)
{
    if (query.isEmpty())
        return true;
    // An empty keyword, such as the one used when no SMS provider is set, does not match a query
    // that has text.
    for (const QString &keyword : keywords)
        if (keyword.toLower().contains(query))
            return true;
    return false;
}

// The table is built anew on each call because some keywords come from the arguments: the user's
// name, the business name and the SMS provider. The result holds copies of the rows, so it stays
// valid after the table is gone.
QList<SettingsMenuGroup>
SettingsMenu::shown(const Settings &settings, const AuthUser &user, const QString &query)
{
    using Id = SettingsRowId;
    // Shared by the transfer and backup rows, so a search for "yedek" or "aktar" keeps both of
    // them.
    const QStringList transfer { QStringLiteral("içeri"),   QStringLiteral("dışarı"),
                                 QStringLiteral("aktar"),   QStringLiteral("katalog"),
                                 QStringLiteral("yedek"),   QStringLiteral("müşteri"),
                                 QStringLiteral("rehber") };
    const auto database = settingsMenuAnyOf({ Permission::settingsDatabase });
    // The order of groups and entries here is the order on the page. An empty caption makes a card
    // without a heading.
    const std::vector<std::pair<QString, std::vector<SettingsMenuEntry>>> table {
        { QString(),
          { { { Id::account, QStringLiteral("account_circle"), QStringLiteral("Hesabım") },
              settingsMenuEveryone,
              { QStringLiteral("Profil"), QStringLiteral("Hesap"), QStringLiteral("Yetki"),
                user.name() } } } },
        { QStringLiteral("İŞLETME & PERSONEL"),
          { { { Id::businessInfo, QStringLiteral("storefront"), QStringLiteral("İşletme Bilgileri") },
              settingsMenuAnyOf({ Permission::settingsReceipt, Permission::settingsPrinter }),
              { QStringLiteral("işletme"), QStringLiteral("bilgiler"), QStringLiteral("firma"),
                settings.businessName } },
            { { Id::catalog, QStringLiteral("category"), QStringLiteral("Ürün Kataloğu") },
              settingsMenuAnyOf({ Permission::inventoryAdjust }),
              { QStringLiteral("ürün"), QStringLiteral("katalog"), QStringLiteral("kategori"),
                QStringLiteral("kdv"), QStringLiteral("birim"), QStringLiteral("marka") } },
            { { Id::users, QStringLiteral("people"), QStringLiteral("Kullanıcı Yönetimi") },
              settingsMenuAnyOf({ Permission::settingsUsers }),
              { QStringLiteral("kullanıcı"), QStringLiteral("yetki"), QStringLiteral("çalışan"),
                QStringLiteral("personel"), QStringLiteral("user") } } } },
        { QStringLiteral("E-FATURA & RESMİ BELGELER"),
          { { { Id::eArchive, QStringLiteral("receipt"), QStringLiteral("GİB e-Arşiv Fatura Portalı") },
              settingsMenuAnyOf({ Permission::settingsFinance, Permission::salesCreate }),
              { QStringLiteral("fatura"), QStringLiteral("e-arşiv"), QStringLiteral("e-fatura"),
                QStringLiteral("gib"), QStringLiteral("vergi"), QStringLiteral("portal") } } } },
        { QStringLiteral("CİHAZLAR & BİLDİRİMLER"),
          { { { Id::hardware, QStringLiteral("device"), QStringLiteral("Aygıt Yöneticisi") },
              settingsMenuAnyOf({ Permission::settingsPrinter }),
              { QStringLiteral("donanım"), QStringLiteral("terazi"), QStringLiteral("pos"),
                QStringLiteral("yazıcı"), QStringLiteral("hardware"), QStringLiteral("test"),
                QStringLiteral("diagnostics"), QStringLiteral("barkod") } },
            { { Id::notifications, QStringLiteral("tune"), QStringLiteral("Bildirim Ayarları") },
              settingsMenuAnyOf({ Permission::settingsFinance }),
              { QStringLiteral("sms"), QStringLiteral("bildirim"),
                settings.smsProvider.value_or(QString()) } },
            { { Id::sound, QStringLiteral("volume"), QStringLiteral("Satışta Sesli Bildirim") },
              settingsMenuEveryone,
              { QStringLiteral("ses"), QStringLiteral("bildirim"), QStringLiteral("sound"),
                QStringLiteral("sesli") } } } },
        { QStringLiteral("VERİ & YEDEKLEME"),
          { { { Id::dataTransfer, QStringLiteral("upload"), QStringLiteral("Veri Aktarımı") },
              database,
              transfer },
            { { Id::backup, QStringLiteral("restore"), QStringLiteral("Yedekleme ve Geri Yükleme") },
              database,
              transfer } } },
        { QStringLiteral("UYGULAMA VE DESTEK"),
          { { { Id::support, QStringLiteral("chat"), QStringLiteral("Destek Talebi Gönder") },
              settingsMenuEveryone,
              { QStringLiteral("destek"), QStringLiteral("yardım"), QStringLiteral("iletişim"),
                QStringLiteral("talep") } },
            { { Id::about, QStringLiteral("info"), QStringLiteral("Uygulama Hakkında") },
              settingsMenuEveryone,
              { QStringLiteral("uygulama"), QStringLiteral("hakkında"),
                QStringLiteral("güncelleme"), QStringLiteral("sürüm"),
                QStringLiteral("versiyon") } },
            // The system panel is the system administrator's alone, not the owner's.
            { { Id::admin, QStringLiteral("admin_panel"), QStringLiteral("Geliştirici / Sistem Paneli") },
              [](const AuthUser &u) { return u.role() == UserRole::sysadmin; },
              { QStringLiteral("yönetici"), QStringLiteral("admin"), QStringLiteral("panel"),
                QStringLiteral("kontrol"), QStringLiteral("gözlem"),
                QStringLiteral("sistem") } } } },
        { QString(),
          { { { Id::logout, QStringLiteral("logout"), QStringLiteral("Oturumu Kapat") },
              settingsMenuEveryone,
              { QStringLiteral("çıkış"), QStringLiteral("oturum"), QStringLiteral("kapat"),
                QStringLiteral("ayrıl"), QStringLiteral("logout") } } } },
    };

    QList<SettingsMenuGroup> groups;
    for (const auto &[caption, entries] : table) {
        SettingsMenuGroup group { caption, {} };
        // Both tests must pass, so a search cannot bring up a row the user may not see. Take the
        // query "barkod", with no name or provider containing it: a user with settingsPrinter gets
        // one group holding the hardware row, and a user without that right gets an empty list.
        for (const SettingsMenuEntry &entry : entries)
            if (entry.shownTo(user) && matchesQuery(query, entry.keywords))
                group.rows << entry.row;
        if (!group.rows.isEmpty())
            groups << group;
    }
    return groups;
}

} // namespace korvane
