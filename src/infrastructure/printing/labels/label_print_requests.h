#pragma once

#include "domain/models/customer_entity.h"
#include "domain/models/hazelnut_models.h"
#include "domain/models/product_entity.h"
#include "domain/models/settings.h"
#include "domain/printing/printing_models.h"
#include "platform/json/json.h"

#include <QByteArray>
#include <QDateTime>

#include <optional>

namespace korvane {

// The label media every label payload carries, each value from the device's capability, else
// its transport configuration, else the settings.
struct LabelMedia
{
    int widthMm = 50;
    int heightMm = 30;
    int gapMm = 2;
    int dpi = 203;
    int printableWidthDots = 400;
    bool autoDetectGap = false;

    // Throws ArgumentError when a present value is not a number (not a flag for the gap
    // detection): a label laid out on a guessed size wastes media.
    static LabelMedia resolve(const std::optional<PrinterDeviceProfile> &device,
                              const Settings &settings);
    // The six media keys, appended to `payload` in their order.
    void appendTo(Json &payload) const;
};

// The payloads of label jobs. Each holds everything its renderer needs, so a job prints the
// same later whatever has changed since.
namespace labelPayloads {

Json productLabel(const ProductEntity &product,
                  const Settings &settings,
                  const LabelMedia &media,
                  const QDateTime &now,
                  const std::optional<QByteArray> &logo);
Json sackLabel(const CustomerEntity &customer,
               const CustomerHazelnutEscrowEntity &escrow,
               const Settings &settings,
               const LabelMedia &media,
               int sackIndex,
               int totalSacks);

// The logo as product labels store it: an image larger than any label shows (400 × 128) is
// stored scaled down to fit that box as PNG, so five hundred jobs do not each carry a
// multi-megabyte original; anything else is stored as loaded.
QByteArray storedLogo(const QByteArray &loaded);

} // namespace labelPayloads

} // namespace korvane
