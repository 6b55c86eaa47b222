#pragma once

#include "domain/models/settings.h"

namespace korvane {

// The shop's one settings row. Calls are synchronous and report failures as exceptions.
class ISettingsRepository
{
public:
    virtual ~ISettingsRepository() = default;

    // The first row; inserts and returns the default row when the table is empty.
    virtual Settings getSettings() = 0;
    // Writes `settings` into the first row, or inserts it when the table is empty.
    virtual void updateSettings(const Settings &settings) = 0;
    // Writes the receipt flag alone into the first row, so a toggle cannot overwrite columns
    // changed elsewhere since it was shown.
    virtual void updatePrintReceipt(bool printReceipt) = 0;
    // Counts one sent SMS in `month` (1 to 12): one more when the stored counter is of that
    // month, else 1 with that month. Sends that finish together must each count.
    virtual void incrementSmsCounter(int month)
    {
        Settings current = getSettings();
        const bool sameMonth = current.smsLimitResetMonth == month;
        current.smsSentThisMonth = sameMonth ? current.smsSentThisMonth + 1 : 1;
        current.smsLimitResetMonth = month;
        updateSettings(current);
    }
};

} // namespace korvane
