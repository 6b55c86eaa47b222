#include "presentation/widgets/card_charge_question.h"

#include "presentation/widgets/confirm_dialog.h"
#include "presentation/widgets/dialog_task.h"
#include "providers/sales/card_payment_providers.h"

#include <QApplication>
#include <QPushButton>

namespace korvane {

namespace {

// The active window, else the first window shown: the question may come while no window of the
// program has the focus.
QWidget *cardChargeQuestionHost()
{
    if (QWidget *active = dialogParent(nullptr))
        return active;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->isWindow() && widget->isVisible())
            return widget;
    return nullptr;
}

} // namespace

QCoro::Task<std::optional<bool>> CardChargeQuestion::ask(UndecidedCardPayment payment)
{
    QWidget *host = cardChargeQuestionHost();
    if (!host)
        co_return std::nullopt;
    auto *dialog = new ConfirmDialog(
            host,
            { .title = QStringLiteral("Kart İşlemi Belirsiz"),
              .message = QStringLiteral("Önceki denemede POS cihazından sonuç alınamadı. POS "
                                        "ekranına veya slibe bakın: ₺")
                      + QString::number(payment.amount, 'f', 2)
                      + QStringLiteral(" karttan çekildi mi?"),
              .confirmLabel = QStringLiteral("Çekildi"),
              .cancelLabel = QStringLiteral("Çekilmedi"),
              .icon = QStringLiteral("warning"),
              .accent = AppColors::warning });
    dialog->setObjectName(QStringLiteral("cardChargeQuestion"));
    QPushButton *notCharged = dialog->cancelButton();
    QObject::disconnect(notCharged, &QPushButton::clicked, dialog, nullptr);
    QObject::connect(
            notCharged, &QPushButton::clicked, dialog, [dialog] { dialog->done(kNotCharged); });
    const int answer = co_await openOverlay(dialog);
    if (answer == HostOverlay::Accepted)
        co_return true;
    if (answer == kNotCharged)
        co_return false;
    co_return std::nullopt;
}

ProviderOverride CardChargeQuestion::provide()
{
    return cardChargeQuestionProvider.overrideWithValue(std::make_shared<CardChargeQuestion>());
}

} // namespace korvane
