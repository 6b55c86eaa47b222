#pragma once

#include "domain/repositories/i_settings_repository.h"
#include "infrastructure/database/gateway/db_gateway.h"

#include <memory>

namespace korvane {

// The settings row through the database gateway.
class SqliteSettingsRepository final : public ISettingsRepository
{
public:
    explicit SqliteSettingsRepository(std::shared_ptr<DbGateway> gateway);

    Settings getSettings() override;
    void updateSettings(const Settings &settings) override;
    void updatePrintReceipt(bool printReceipt) override;
    // One statement, so no count is lost to a write of the row read before it.
    void incrementSmsCounter(int month) override;

    // The row written when the table is found empty, created now.
    static Settings defaultSettings();

private:
    std::shared_ptr<DbGateway> m_gateway;
};

} // namespace korvane
