#pragma once

#include <QStringList>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace korvane {

// The content of the category picker sheet: the title with "Yeni Kategori", a search field
// (focused at once when there are more than five names) and the names that contain the search
// text, the chosen one bold in green with a check mark. When nothing matches it offers to add
// the search text as a category.
class ProductFormCategoryPicker : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kFocusSearchAbove = 5;

    ProductFormCategoryPicker(QStringList names,
                              std::optional<QString> selected,
                              QWidget *parent = nullptr);

    QLineEdit *searchField() const { return m_search; }
    QListWidget *list() const { return m_list; }
    QLabel *emptyText() const { return m_emptyText; }
    QPushButton *addButton() const { return m_add; }
    QPushButton *newCategoryButton() const { return m_new; }
    // The names listed now.
    QStringList shownNames() const;

Q_SIGNALS:
    // A name was picked, or the search text is to be added (in its canonical form).
    void chosen(const QString &name);
    void newCategoryRequested();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void filter();

    QStringList m_names;
    std::optional<QString> m_selected;
    QLineEdit *m_search;
    QListWidget *m_list;
    QWidget *m_empty;
    QLabel *m_emptyText;
    QPushButton *m_add;
    QPushButton *m_new;
};

} // namespace korvane
