#pragma once

#include "domain/models/hazelnut_models.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace korvane {

class Container;

// The dialogs that change one warehouse: dispatch, transfer, edit, delete, and the form that
// adds a new one. Each works on the record it is opened with (amounts are compared with its
// stock); the controller checks again inside its transaction and its refusals are shown as
// "Hata: " with the form kept open. Every task finishes when its dialog has closed.
struct WarehouseDialogs
{
    // The dispatch reasons, in the order the choice lists them.
    struct Reason
    {
        QString code;
        QString label;
    };
    static QList<Reason> dispatchReasons();

    // The first failing rule of an amount field, or none: `emptyMessage` for a blank text,
    // "Geçerli bir miktar giriniz." for what is no number above zero, and `stockPrefix` with the
    // stock and " kg) fazla olamaz." for more than the stock.
    static std::optional<QString>
    amountError(const QString &text, double stockKg, const QString &emptyMessage,
                const QString &stockPrefix);
    static std::optional<QString> dispatchAmountError(const QString &text, double stockKg);
    static std::optional<QString> transferAmountError(const QString &text, double stockKg);
    // A blank capacity is no limit; a capacity must be a finite number, not negative and not
    // below the stock.
    static std::optional<QString> capacityError(const QString &text, double stockKg);

    static QCoro::Task<> showDispatchDialog(QWidget *host, Container &container,
                                            WarehouseEntity warehouse);
    static QCoro::Task<> showTransferDialog(QWidget *host, Container &container,
                                            WarehouseEntity source);
    static QCoro::Task<> showEditWarehouseDialog(QWidget *host, Container &container,
                                                 WarehouseEntity warehouse);
    static QCoro::Task<> showDeleteWarehouseDialog(QWidget *host, Container &container,
                                                   WarehouseEntity warehouse,
                                                   std::function<void()> onDeleted = {});
    static QCoro::Task<> showAddWarehouseDialog(QWidget *host, Container &container);
};

} // namespace korvane
