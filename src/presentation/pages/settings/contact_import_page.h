#pragma once

#include "domain/services/contact_file_parser.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace korvane {

class Container;
class FilePicker;
class HostOverlay;

namespace detail {
class ContactListModel;
}

// "Rehberden İçe Aktar": the contacts of an address-book file (workbook, CSV or vCard), searched
// and ticked, become customers one after another through the customers controller, so every
// customer rule (duplicates, audit, sync) holds for each. A contact the rules refuse as a
// duplicate counts as already registered and the import goes on; any other failure stops it and
// says how many were imported. A finished import closes the screen with a summary.
class ContactImportPage : public QWidget
{
    Q_OBJECT
public:
    explicit ContactImportPage(Container &container, QWidget *parent = nullptr);
    ~ContactImportPage() override;

    // The desktop file dialog unless replaced.
    void setFilePicker(std::shared_ptr<FilePicker> picker);

    // Picks and reads a file ("Dosya Seçin").
    QCoro::Task<> importFromFile();
    // Imports the ticked contacts (the bottom button).
    QCoro::Task<> importSelected();

    const QList<ParsedContact> &contacts() const { return m_contacts; }
    const QList<int> &selectedIndices() const { return m_selectedIndices; }
    // Positions in `contacts()` shown under the search, in list order.
    QList<int> visibleIndices() const;
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    const std::optional<QString> &loadedFileName() const { return m_loadedFileName; }

    // Ticks or unticks the contact at `index` of `contacts()`.
    void toggleContact(int index);
    // "Tümünü Seç" / "Seçilenleri Temizle".
    void toggleAll();

    // The body's states, for the look of the screen.
    enum class View { loading, error, pickFile, selection };
    View view() const;

Q_SIGNALS:
    void closeRequested();

private:
    void loadContacts();
    void closeBanner();
    void render();
    void renderSelection();

    Container &m_container;
    std::shared_ptr<FilePicker> m_picker;

    QList<ParsedContact> m_contacts;
    QList<int> m_selectedIndices;
    QString m_searchQuery;
    bool m_isLoading = true;
    std::optional<QString> m_errorMessage;
    std::optional<QString> m_loadedFileName;
    bool m_importing = false;

    QWidget *m_banner = nullptr;
    QLabel *m_bannerText = nullptr;
    QStackedWidget *m_views = nullptr;
    QLabel *m_errorText = nullptr;
    QLineEdit *m_search = nullptr;
    QPushButton *m_toggleAll = nullptr;
    QLabel *m_counter = nullptr;
    QStackedWidget *m_listArea = nullptr;
    QListView *m_list = nullptr;
    detail::ContactListModel *m_model = nullptr;
    QPushButton *m_importButton = nullptr;
    QPointer<HostOverlay> m_progress;
};

} // namespace korvane
