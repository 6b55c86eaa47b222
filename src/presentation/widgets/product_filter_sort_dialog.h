#pragma once

#include "providers/catalog/product_filter_providers.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QPushButton;
class QToolButton;

namespace korvane {

// The three values of a product list that the filter dialog edits; none means no filter (and,
// for the sort, name order).
struct ProductFilterChoice
{
    std::optional<QString> category;
    std::optional<QString> sortBy;
    std::optional<QString> stockFilter;

    bool operator==(const ProductFilterChoice &) const = default;
};

// A caller's three settings that hold its list's choice.
struct ProductFilterSettings
{
    const Provider<OptionalTextSetting> &category;
    const Provider<OptionalTextSetting> &sortBy;
    const Provider<OptionalTextSetting> &stockFilter;
};

// The modal dialog that picks one sort order, at most one category and at most one stock filter
// for a product list. It edits working copies and hands them to its caller only on "Uygula".
class ProductFilterSortDialog : public QWidget
{
    Q_OBJECT
public:
    using ApplyAction = std::function<void(const ProductFilterChoice &)>;

    struct SortOption
    {
        QString key;
        QString title;
        QString subtitle;
        QString icon;
        QColor accent;
    };
    static const QList<SortOption> &sortOptions();

    ProductFilterSortDialog(const QStringList &categories,
                            const ProductFilterChoice &initial,
                            ApplyAction onApply,
                            QWidget *parent = nullptr);

    // The working values as the controls left them.
    const ProductFilterChoice &selection() const { return m_selection; }

    // The controls, in the order shown; each reads as checked while it shows as selected.
    QList<QAbstractButton *> sortCards() const { return m_sortCards; }
    QAbstractButton *sortCard(const QString &key) const;
    // "Tümü" first, then one chip per category.
    QList<QAbstractButton *> categoryChips() const { return m_categoryChips; }
    // "Tümü", "Sadece Stokta", "Kritik Stok".
    QList<QAbstractButton *> stockChips() const { return m_stockChips; }
    QPushButton *resetButton() const { return m_reset; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *applyButton() const { return m_apply; }
    QToolButton *closeButton() const { return m_close; }
    QWidget *sortSection() const { return m_sortSection; }

    // How many sort cards share a row in a section `width` wide.
    static int sortColumnsForWidth(int width);

    // Opens the dialog over `host`; completes once it has closed by any means. The choice
    // reaches the caller only through `onApply`.
    static QCoro::Task<>
    show(QWidget *host, QStringList categories, ProductFilterChoice initial, ApplyAction onApply);
    // The same for a list whose choice lives in `settings`: opens with their values and writes
    // the applied choice back to them.
    static QCoro::Task<> showForSettings(QWidget *host,
                                         Container &container,
                                         QStringList categories,
                                         ProductFilterSettings settings);
    using QWidget::show;

private:
    void applyAndClose();
    void resetFilters();
    void closeDialog(bool accepted);
    void refresh();

    ProductFilterChoice m_selection;
    QStringList m_categories;
    ApplyAction m_onApply;
    QList<QAbstractButton *> m_sortCards;
    QList<QAbstractButton *> m_categoryChips;
    QList<QAbstractButton *> m_stockChips;
    QWidget *m_sortSection = nullptr;
    QPushButton *m_reset = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_apply = nullptr;
    QToolButton *m_close = nullptr;
};

} // namespace korvane
