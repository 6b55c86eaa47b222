#pragma once

#include "platform/json/json.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

#include <optional>

class QToolButton;
class QVBoxLayout;

namespace korvane {

class CatalogSettingsCategoryDialog;
class Container;
class FullScreenSettingsPage;

// "Ürün Kataloğu": the shop's category pool with each category's default tax rate, plus the
// categories products use that the pool lacks (shown as "KDV tanımlanmamış" and kept in the
// pool, marked inferred, with the next save). Giving a category the name of another merges
// them: the products of the old name move to the new one.
class CatalogSettingsPage : public QWidget
{
    Q_OBJECT
public:
    explicit CatalogSettingsPage(Container &container, QWidget *parent = nullptr);

    // The entries shown, sorted by their lower-cased names.
    const QList<Json> &entries() const { return m_entries; }
    QToolButton *addButton() const { return m_add; }
    FullScreenSettingsPage *frame() const { return m_frame; }
    // One card per entry, in the order of entries().
    const QList<QWidget *> &cards() const { return m_cards; }
    // The add or edit dialog open now, for tests.
    CatalogSettingsCategoryDialog *openDialog() const;

    // The dialog for a new category (none) or for the entry at `index`, then the save.
    QCoro::Task<> editCategory(std::optional<qsizetype> index);

    // The pool and the products' categories merged as the page shows them.
    static QList<Json> shownEntries(const std::optional<QString> &poolText,
                                    const QStringList &productCategories);

Q_SIGNALS:
    void closeRequested();

private:
    void rebuild();
    // Applies the dialog's texts; false (with the notification) when they are refused.
    bool save(const QString &nameText, const QString &rateText, std::optional<Json> edited);

    Container &m_container;
    FullScreenSettingsPage *m_frame = nullptr;
    QToolButton *m_add = nullptr;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_bodyLayout = nullptr;
    QList<Json> m_entries;
    QList<QWidget *> m_cards;
};

} // namespace korvane
