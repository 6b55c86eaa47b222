#pragma once

#include <QWidget>

#include <optional>

class QBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace korvane {

class Container;
struct SaleEntity;

// The recorded counter sales, newest first, in pages that load as the list scrolls, narrowed by
// a search text and a row of chips. The list and its filters live in the history state holder,
// so coming back shows them as they were left; the screen keeps copies only to draw its chips
// and its empty text. Every keystroke searches at once: the data layer answers synchronously,
// so a result never arrives after a newer one.
class SalesHistoryPage : public QWidget
{
    Q_OBJECT
public:
    explicit SalesHistoryPage(Container &container, QWidget *parent = nullptr);

    // None clears a filter; a method filter and a status filter are never both set here.
    void applyFilters(const std::optional<QString> &method, const std::optional<QString> &status);
    void clearAllFilters();

Q_SIGNALS:
    // The back arrow of the top bar.
    void closeRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool filterActive() const;
    void render();
    void renderChips();
    QWidget *buildCard(const SaleEntity &sale, const QHash<QString, QString> &names);
    void maybeLoadNextPage();

    Container &m_container;
    QString m_searchText;
    std::optional<QString> m_method;
    std::optional<QString> m_status;
    QLineEdit *m_search = nullptr;
    QList<QPushButton *> m_chips;
    QStackedWidget *m_stack = nullptr;
    QLabel *m_message = nullptr;
    QPushButton *m_clearFilters = nullptr;
    QWidget *m_empty = nullptr;
    QLabel *m_emptyIcon = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_list = nullptr;
};

} // namespace korvane
