#pragma once

#include <QCoro/QCoroTask>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

class QButtonGroup;
class QLabel;
class QRadioButton;

namespace korvane {

// The content of the bottom sheet that picks the products screen's category: "Tüm Kategoriler"
// and then every category, each with its icon; "Temizle" answers all categories, "Uygula" the
// chosen entry, the close button and a dismissal answer nothing.
class CategoryFilterSheet : public QWidget
{
    Q_OBJECT
public:
    // The entry for all categories, as the sheet answers it.
    static const QString kAllCategories;

    CategoryFilterSheet(const QStringList &categories,
                        const std::optional<QString> &current,
                        std::shared_ptr<std::optional<QString>> result,
                        QWidget *parent = nullptr);

    // The entry chosen now (kAllCategories for all).
    QString selection() const;
    void select(const QString &entry);
    QList<QRadioButton *> entries() const;

    // Opens the sheet over `host`: the chosen entry, kAllCategories, or none when it was closed
    // without a choice.
    static QCoro::Task<std::optional<QString>>
    choose(QWidget *host, QStringList categories, std::optional<QString> current);

Q_SIGNALS:
    void answered();

private:
    void finish(std::optional<QString> answer);
    void refreshIcons();

    std::shared_ptr<std::optional<QString>> m_result;
    QButtonGroup *m_group = nullptr;
    QList<QRadioButton *> m_entries;
    QList<QLabel *> m_icons;
    QStringList m_values;
};

} // namespace korvane
