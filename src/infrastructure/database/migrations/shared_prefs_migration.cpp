/*
 * Carries shop options and audit entries from the key-value preference store into SQLite during an
 * upgrade. Option values pass through one typed reader into locals and then a single UPDATE; the
 * audit entries follow, one INSERT apiece. A key joins the returned list once the statements for
 * its value have run. The options go first, so an error there ends the run before the audit list
 * is read, while an error in the audit list leaves the option keys in the result.
 */
#include "infrastructure/database/migrations/shared_prefs_migration.h"

#include "infrastructure/database/migrations/migration_step.h"
#include "platform/crypto/uuid.h"
#include "platform/errors/app_error.h"
#include "platform/prefs/preferences.h"
#include "platform/logging/log_categories.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QDebug>

namespace korvane {
namespace {

using migrations::toStd;

constexpr const char *kAuditLogsKey = "korvane_audit_logs";
// The author of audit rows that came from the preference store.
constexpr const char *kMigratedAuditUser = "Tercih deposundan aktarım";

// A key read as the type its column needs: absent gives nullopt; a value of another type is an
// error, so a value we cannot read is never replaced by a default and then deleted.
template<typename T>
std::optional<T> typed(const Preferences &prefs,
                       const char *key,
                       std::optional<T> (Preferences::*get)(const QString &) const)
{
    const QString name = QString::fromUtf8(key);
    std::optional<T> value = (prefs.*get)(name);
    // An empty result from the getter does not tell a missing key from one of another type, so
    // containsKey decides. With no `sms_auto_debt_reminder_days` the caller falls back to 15; with
    // the key present but getInt empty, this throws.
    if (!value && prefs.containsKey(name))
        throw StateError(QStringLiteral("preference %1 holds a value of another type").arg(name));
    return value;
}

// SQLite has no boolean type, so the options are stored as 1 or 0; an absent key counts as off.
int flag(const Preferences &prefs, const char *key)
{
    return typed<bool>(prefs, key, &Preferences::getBool).value_or(false) ? 1 : 0;
}

// Copies the nine options into the settings row. Returns false when there is no row to take them.
bool migrateSettings(SQLite::Database &db, const Preferences &prefs)
{
    SQLite::Statement first(db, "SELECT id FROM settings LIMIT 1");
    // Leaving before the options are read means a value of the wrong type raises no error when
    // there is no row to fill.
    if (!first.executeStep())
        return false;
    const std::int64_t id = first.getColumn(0).getInt64();

    // All nine values are read before the UPDATE runs, so a throw from typed leaves the row as it
    // was. The fallbacks equal the column defaults of `settings` where it has them: 0 for the
    // flags, 15 days, 100.0, port 9100, one copy.
    const int sound = flag(prefs, "sound_notification_enabled");
    const int reminder = flag(prefs, "sms_auto_debt_reminder_enabled");
    const qint64 days = typed<qint64>(prefs, "sms_auto_debt_reminder_days", &Preferences::getInt)
                                .value_or(15);
    const double minAmount
            = typed<double>(prefs, "sms_auto_debt_reminder_min_amount", &Preferences::getDouble)
                      .value_or(100.0);
    const int labelEnabled = flag(prefs, "label_printer_enabled");
    const QString labelIp = typed<QString>(prefs, "label_printer_ip", &Preferences::getString)
                                    .value_or(QString());
    // The port is kept as text in the store: "9101" gives 9101, while "91x" fails the conversion
    // and leaves 9100.
    qint64 labelPort = 9100;
    if (const auto port = typed<QString>(prefs, "label_printer_port", &Preferences::getString)) {
        bool ok = false;
        const qint64 parsed = port->toLongLong(&ok, 10);
        if (ok)
            labelPort = parsed;
    }
    const qint64 copies
            = typed<qint64>(prefs, "label_printer_copies", &Preferences::getInt).value_or(1);
    // Stays optional because an absent PIN is stored as NULL: bind with an index and no value does
    // that below.
    const std::optional<QString> pin
            = typed<QString>(prefs, "admin_pin_code", &Preferences::getString);

    SQLite::Statement update(db, R"sql(
UPDATE settings SET
  sound_notification_enabled = ?,
  sms_auto_debt_reminder_enabled = ?,
  sms_auto_debt_reminder_days = ?,
  sms_auto_debt_reminder_min_amount = ?,
  label_printer_enabled = ?,
  label_printer_ip = ?,
  label_printer_port = ?,
  label_printer_copies = ?,
  admin_pin_code = ?,
  updated_at = ?
WHERE id = ?)sql");
    // Parameter numbers start at 1 and follow the question marks in the statement, so a column
    // added in the middle shifts the numbers after it, up to the id at 11.
    update.bind(1, sound);
    update.bind(2, reminder);
    update.bind(3, static_cast<std::int64_t>(days));
    update.bind(4, minAmount);
    update.bind(5, labelEnabled);
    update.bind(6, toStd(labelIp));
    update.bind(7, static_cast<std::int64_t>(labelPort));
    update.bind(8, static_cast<std::int64_t>(copies));
    if (pin)
        update.bind(9, toStd(*pin));
    else
        update.bind(9);
    update.bind(10, migrations::isoNowLocal());
    update.bind(11, id);
    update.exec();
    return true;
}

// A JSON null counts as absent. The fallback is an ordinary argument, so it is built even when the
// key is there.
Json member(const Json &entry, const char *key, Json fallback)
{
    const auto it = entry.find(key);
    return it == entry.end() || it->is_null() ? std::move(fallback) : *it;
}

// Inserts the audit entries in list order; an entry that is not a JSON object with a text id
// (or none) is passed over.
void migrateAuditLogs(SQLite::Database &db, const QStringList &entries)
{
    SQLite::Statement insert(db,
                             "INSERT OR IGNORE INTO audit_logs "
                             "(id, user_id, user_name, action, details, created_at) "
                             "VALUES (?, 'system', ?, ?, ?, ?)");
    for (const QString &text : entries) {
        const std::optional<Json> entry = json::parse(text.toUtf8());
        if (!entry || !entry->is_object())
            continue;
        // A missing or null id gets a fresh UUID, while an id such as the number 17 is not text
        // and the entry is skipped. If an id repeats, OR IGNORE keeps the row that came first.
        const Json id = member(*entry, "id", toStd(crypto::uuidV4()));
        if (!id.is_string())
            continue;

        // `audit_logs` has a single `details` column, so three source fields are folded into one
        // object. An entry without them gives empty strings for before and after and an empty
        // metadata object.
        Json details = Json::object();
        details["before"] = member(*entry, "beforeState", "");
        details["after"] = member(*entry, "afterState", "");
        details["metadata"] = member(*entry, "metadata", Json::object());

        // SQLite refuses new bindings on a statement that has run until it is reset. The reset
        // keeps the old bindings, so each pass binds all five again.
        insert.reset();
        migrations::bindJson(insert, 1, id);
        insert.bind(2, kMigratedAuditUser);
        migrations::bindJson(insert, 3, member(*entry, "action", "unknown"));
        insert.bind(4, json::dump(details));
        migrations::bindJson(insert, 5, member(*entry, "timestamp", migrations::isoNowLocal()));
        insert.exec();
    }
}

} // namespace

QStringList SharedPrefsMigration::migrateSharedPrefsToSqlite(SQLite::Database &db,
                                                             const Preferences &prefs)
{
    // Must name the same keys that migrateSettings reads. A key listed here but not copied there
    // would be reported as moved, and the caller would remove a value the database does not hold.
    static const QStringList kOptionKeys = {
        QStringLiteral("sound_notification_enabled"),
        QStringLiteral("sms_auto_debt_reminder_enabled"),
        QStringLiteral("sms_auto_debt_reminder_days"),
        QStringLiteral("sms_auto_debt_reminder_min_amount"),
        QStringLiteral("label_printer_enabled"),
        QStringLiteral("label_printer_ip"),
        QStringLiteral("label_printer_port"),
        QStringLiteral("label_printer_copies"),
        QStringLiteral("admin_pin_code"),
    };

    QStringList migrated;
    try {
        if (migrateSettings(db, prefs))
            migrated += kOptionKeys;
        else
            qCWarning(lcMigration).noquote() << "No settings row; the shop options stay "
                                    "in the preference store.";

        const std::optional<QStringList> entries
                = typed<QStringList>(prefs, kAuditLogsKey, &Preferences::getStringList);
        // An empty list stores nothing, so its key is not reported.
        if (entries && !entries->isEmpty()) {
            migrateAuditLogs(db, *entries);
            migrated.append(QString::fromUtf8(kAuditLogsKey));
            qCInfo(lcMigration).noquote() << QStringLiteral("Migrated %1 audit entries "
                                                "from the preference store to audit_logs")
                                         .arg(entries->size());
        }
        qCInfo(lcMigration).noquote() << "Preference store migration complete.";
    } catch (const std::exception &error) {
        // Rows written before the error are not undone here; they stay in the caller's
        // transaction.
        qCWarning(lcMigration).noquote() << "Migration failed (non-fatal): "
                        + QString::fromUtf8(error.what());
    }
    return migrated;
}

} // namespace korvane
