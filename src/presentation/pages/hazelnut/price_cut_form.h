#pragma once

#include "domain/models/customer_entity.h"
#include "domain/models/hazelnut_models.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace korvane {

class Container;
class HazelnutController;
class HazelnutFormDialog;

// What the single and the bulk price cut share: the same form rows and the same steps after
// confirming, so that both read, refuse and report alike.
struct PriceCutForm
{
    // The ways a cut is settled, in the order both forms offer them.
    static inline const QStringList settlements { QStringLiteral("OFFSET_DEBT"),
                                                  QStringLiteral("CASH_PAID"),
                                                  QStringLiteral("ACCOUNT_CREDIT") };

    // The summary's two columns: a bold line over a small one at the left, the escrow left in
    // bold green over a small line at the right.
    static void addSummary(HazelnutFormDialog &form,
                           QVBoxLayout *summary,
                           const QString &title,
                           const QString &subtitle,
                           const QString &remaining,
                           const QString &detail);
    // "kg" and "price" side by side, filled with `kg` and the day's usual 130 TL.
    static void addQuantityAndPrice(HazelnutFormDialog &form, double kg, const QString &priceLabel);

    struct Figures
    {
        QLabel *caption = nullptr;
        QLabel *price = nullptr;
        QLabel *total = nullptr;
    };
    // The live figures' card, named `name`: a price line over the total. The labels are named
    // `captionName` (none for an empty one), `priceName` and `totalName`.
    static Figures addFigures(HazelnutFormDialog &form,
                              const QString &name,
                              const QString &caption,
                              const QString &captionName,
                              const QString &priceName,
                              const QString &totalName);

    struct PaperOptions
    {
        QCheckBox *print = nullptr;
        QCheckBox *whatsapp = nullptr;
    };
    // "Print the statement" (checked) over "send a text"; what a missing phone does to the
    // second is the caller's.
    static PaperOptions addPaperOptions(HazelnutFormDialog &form,
                                        const QString &printText,
                                        const QString &whatsappText);

    // Runs `refresh` now and whenever the quantity or the price is edited.
    static void followQuantityAndPrice(HazelnutFormDialog &form,
                                       const std::function<void()> &refresh);
    // Shows the fields' errors; true when both may be read.
    static bool checkQuantityAndPrice(HazelnutFormDialog &form, double remainingKg);
    // Ends a refused cut: the form is usable again and shows the refusal of a user signed in as
    // someone else, else a failure notice. Only while the cut's exception is being handled.
    static void refuse(HazelnutFormDialog &form);
    // The customer as stored after the cut, or as given when he cannot be read (logged with
    // `who`, the dialog's name).
    static CustomerEntity reread(Container &container, CustomerEntity customer, const QString &who);
    // Prints one cut's statement; a failure is only logged, after `failurePrefix`.
    static QCoro::Task<> print(std::shared_ptr<HazelnutController> controller,
                               CustomerEntity customer,
                               CustomerHazelnutEscrowEntity batch,
                               HazelnutPriceCutEntity cut,
                               double remainingAfter,
                               QString failurePrefix);
    // Sends the farmer one cut's text.
    static QCoro::Task<> sendText(QPointer<QObject> screen,
                                  Container &container,
                                  CustomerEntity customer,
                                  CustomerHazelnutEscrowEntity batch,
                                  HazelnutPriceCutEntity cut,
                                  double remainingAfter);
};

} // namespace korvane
