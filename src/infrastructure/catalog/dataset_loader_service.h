#pragma once

#include "infrastructure/repositories/market_price_dataset.h"

#include <QString>

#include <memory>

namespace korvane {

class Preferences;

// The market-price dataset of this workstation: a read-only products.sqlite in a version folder
// of its own under the folder "datasets" of the documents folder. It remembers which version is
// mounted and which market's prices the product repository reads, and holds the open handle.
//
// A version is mounted only when its file opens read-only and has the tables and columns the
// repository reads; a file that is missing, not SQLite, cut short or of another layout leaves
// the mounted dataset (or none) as it was, so the product lists never start failing because of
// it. Nothing here downloads or copies a dataset: version folders are put in place by hand.
//
// Used on the GUI thread only.
class DatasetLoaderService final : public MarketPriceDataset
{
public:
    static inline const QString kActiveVersionKey = QStringLiteral("active_dataset_version");
    static inline const QString kSelectedMarketKey = QStringLiteral("selected_intelligence_market");
    static inline const QString kNoVersion = QStringLiteral("None");
    static inline const QString kDefaultMarket = QStringLiteral("Migros");
    static inline const QString kDatabaseFileName = QStringLiteral("products.sqlite");

    // Reads the stored version and market; opens nothing. `datasetsFolder` replaces the folder
    // "datasets" of the documents folder (tests).
    explicit DatasetLoaderService(Preferences &prefs, QString datasetsFolder = {});
    ~DatasetLoaderService() override;

    // Mounts the stored version, when one is stored; a failure leaves no dataset.
    void init();

    // Whether `version`'s database is open afterwards. Never throws: a name that is not a plain
    // folder name, a missing or unusable file, or a store that cannot be written gives false
    // and changes nothing.
    bool mountVersion(const QString &version);

    // Forgets the open dataset (readers see none from here on), stores "None" and closes it.
    void unmountActiveVersion();

    const QString &activeVersion() const { return m_activeVersion; }

    // The folder "datasets", created when missing.
    QString datasetsFolder() const;
    // Where `version`'s database file lives; empty for a name that is not a plain folder name.
    QString databasePath(const QString &version) const;

    SQLite::Database *database() override { return m_database.get(); }
    QString selectedMarket() const override { return m_selectedMarket; }

private:
    Preferences &m_prefs;
    std::unique_ptr<SQLite::Database> m_database;
    QString m_activeVersion;
    QString m_selectedMarket;
    QString m_datasetsFolder;
};

} // namespace korvane
