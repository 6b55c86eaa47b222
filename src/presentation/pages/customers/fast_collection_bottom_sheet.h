#pragma once

#include <QWidget>

class QLineEdit;
class QVBoxLayout;

namespace korvane {

class Container;

// The home screen's shortcut to a collection: pick a customer among those the customer list has
// loaded, and the sheet hands over to that customer's collection screen. It records nothing.
class FastCollectionBottomSheet : public QWidget
{
    Q_OBJECT
public:
    explicit FastCollectionBottomSheet(Container &container, QWidget *parent = nullptr);

    // Opens the sheet over `host` and returns at once.
    static void show(QWidget *host, Container &container);
    using QWidget::show;

    QString query() const { return m_query; }

private:
    void render();
    void pick(const QString &customerId);

    Container &m_container;
    QString m_query;
    QLineEdit *m_search = nullptr;
    QWidget *m_results = nullptr;
    QVBoxLayout *m_resultsLayout = nullptr;
};

} // namespace korvane
