#pragma once

#include "domain/models/customer_duplicate_check_result.h"
#include "presentation/widgets/overlay_dialog.h"

#include <QColor>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QPushButton;

namespace korvane {

class CustomersController;

// The questions asked before a customer is saved when the duplicate check found someone: an
// exact duplicate (refused) or a phone of another customer. The customer form and the picker's
// add form ask them with their own buttons.
class CustomerDuplicateDialog : public OverlayDialog
{
    Q_OBJECT
public:
    // What the user answered; the backdrop and Escape give `stop`.
    enum Answer { stop = Rejected, saveAnyway = 2, chooseExisting = 3 };
    // Who asks: the form only informs or goes on, the picker may also take the stored customer.
    enum class Asker { form, picker };

    struct Button
    {
        QString label;
        Answer answer;
        QColor colour;
        QString kind; // "text", "outlined" or "filled"
        QString icon;
    };

    CustomerDuplicateDialog(QWidget *host,
                            const QString &icon,
                            const QColor &iconColour,
                            const QString &title,
                            const QString &message,
                            const QList<Button> &buttons);

    QList<QPushButton *> buttons() const { return m_buttons; }

    // Asks about `found` and finishes with the answer. `newPhone` and `newName` are what would be
    // saved.
    static QCoro::Task<Answer> ask(QWidget *host,
                                   Asker asker,
                                   CustomerDuplicateCheckResult found,
                                   QString newPhone,
                                   QString newName);

    struct Outcome
    {
        Answer answer = stop;
        std::optional<CustomerEntity> existing; // with chooseExisting
    };

    // The check before `customer` is saved: nothing found goes on at once (saveAnyway); a match
    // is asked about over the window of `context`, `beforeAsking` running first. A context gone
    // meanwhile stops. Failures of the check reach the caller.
    static QCoro::Task<Outcome> checkBeforeSave(QWidget *context,
                                                Asker asker,
                                                std::shared_ptr<CustomersController> controller,
                                                CustomerEntity customer,
                                                std::optional<QString> excludeId,
                                                std::function<void()> beforeAsking);

    static QString exactMatchMessage(const CustomerEntity &existing);
    static QString phoneConflictMessage(Asker asker,
                                        const CustomerEntity &other,
                                        const QString &newPhone,
                                        const QString &newName);

private:
    // The card's height follows the content, so the content is built first.
    CustomerDuplicateDialog(QWidget *host, QWidget *content, const QList<Button> &buttons);

    QList<QPushButton *> m_buttons;
};

} // namespace korvane
