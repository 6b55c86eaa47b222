#pragma once

#include "domain/models/customer_entity.h"
#include "domain/utils/phone_numbers.h"
#include "platform/container/async_value.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QListView;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTimer;
class QToolButton;

namespace korvane {

class CircularProgress;
class Container;
class CustomerEntryFields;
class CustomersController;
class ProviderBase;

// Binds a customer picker to one paged customer list and that list's own search text, so a
// search in one host leaves the other hosts' lists alone.
class CustomerPickerConfig
{
public:
    virtual ~CustomerPickerConfig() = default;

    // The list holder's provider, for listening to its changes.
    virtual const ProviderBase &controllerProvider() const = 0;
    virtual std::shared_ptr<CustomersController> readController(Container &container) const = 0;
    // Sets the bound search text; the holder reloads its first page with it.
    virtual void updateSearchQuery(Container &container, const QString &text) const = 0;

    AsyncValue<QList<CustomerEntity>> watchCustomers(Container &container) const;
};

// The counter sale's customer sheet and the order wizard's customer step.
const CustomerPickerConfig &salesCustomerPickerConfig();
const CustomerPickerConfig &ordersCustomerPickerConfig();

// The inline form of the picker that creates a customer and hands it over at once, or hands
// over the stored customer the duplicate check found when the user chooses it.
class CustomerPickerAddForm : public QWidget
{
    Q_OBJECT
public:
    CustomerPickerAddForm(Container &container,
                          const CustomerPickerConfig &config,
                          const QString &initialName,
                          std::function<void(const CustomerEntity &)> onSaved,
                          std::function<void()> onCancel,
                          QWidget *parent = nullptr);

    CustomerEntryFields *fields() const { return m_fields; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *cancelButton() const { return m_cancel; }
    QToolButton *backButton() const { return m_back; }
    bool isSaving() const { return m_saving; }

    QCoro::Task<> save();

private:
    void setSaving(bool saving);
    void selectExisting(const CustomerEntity &customer);

    Container &m_container;
    const CustomerPickerConfig &m_config;
    std::function<void(const CustomerEntity &)> m_onSaved;
    std::function<void()> m_onCancel;
    bool m_saving = false;
    CustomerEntryFields *m_fields = nullptr;
    QToolButton *m_back = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_save = nullptr;
    CircularProgress *m_saveProgress = nullptr;
};

// The part of a screen where a cashier picks the customer of a sale or an order: the chosen
// customer's banner, a search with a 300 ms pause, the paged list (the next page asked for
// within 400 px of its end) and the add form. It keeps no customer of its own: the host keeps
// the choice and hears of every one through the callbacks.
class CustomerPickerWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kSideBySideFromWidth = 480;
    static constexpr int kSearchDelayMs = 300;
    static constexpr int kNextPageDistance = 400;

    struct Callbacks
    {
        std::function<void(const CustomerEntity &)> onCustomerSelected;
        std::function<void()> onClearSelection;
        // Optional: without it an added customer goes to onCustomerSelected.
        std::function<void(const CustomerEntity &)> onCustomerAdded;
    };

    CustomerPickerWidget(Container &container,
                         const CustomerPickerConfig &config,
                         std::optional<CustomerEntity> selectedCustomer,
                         Callbacks callbacks,
                         bool padded = false,
                         QWidget *parent = nullptr);
    ~CustomerPickerWidget() override;

    void setSelectedCustomer(std::optional<CustomerEntity> customer);
    const std::optional<CustomerEntity> &selectedCustomer() const { return m_selected; }

    const QString &searchText() const { return m_searchText; }
    QLineEdit *searchField() const { return m_search; }
    QToolButton *clearButton() const { return m_clear; }
    QPushButton *newCustomerButton() const { return m_newCustomer; }
    QListView *listView() const { return m_list; }
    QWidget *banner() const { return m_banner; }
    QPushButton *emptyAddButton() const { return m_emptyAdd; }
    QLabel *errorLabel() const { return m_error; }
    QProgressBar *reloadBar() const { return m_reloadBar; }
    // The part of the list area shown now: "loading", "error", "list" or "empty".
    QString listState() const;
    // Whether the search field stands beside the new-customer button.
    bool isSearchRowSideBySide() const;
    // The add form while it is shown, else null.
    CustomerPickerAddForm *addForm() const { return m_addForm; }

    void openAddForm();
    void clearSearch();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void onSearchChanged(const QString &text);
    void onScrolled(int value);
    void scheduleRefresh();
    void refresh();
    void refreshBanner();
    void arrangeSearchRow();
    void closeAddForm();
    void handOver(const CustomerEntity &customer);

    Container &m_container;
    const CustomerPickerConfig &m_config;
    std::optional<CustomerEntity> m_selected;
    Callbacks m_callbacks;
    QString m_searchText;
    bool m_refreshPending = false;

    QStackedWidget *m_pages = nullptr;
    QWidget *m_listPage = nullptr;
    QWidget *m_banner = nullptr;
    QLabel *m_bannerName = nullptr;
    QLabel *m_bannerPhone = nullptr;
    QLabel *m_bannerBalance = nullptr;
    QWidget *m_searchRow = nullptr;
    QLineEdit *m_search = nullptr;
    QToolButton *m_clear = nullptr;
    QPushButton *m_newCustomer = nullptr;
    QTimer *m_searchDelay = nullptr;
    QStackedWidget *m_area = nullptr;
    QWidget *m_loading = nullptr;
    QLabel *m_error = nullptr;
    QWidget *m_listBox = nullptr;
    QListView *m_list = nullptr;
    QProgressBar *m_reloadBar = nullptr;
    QWidget *m_empty = nullptr;
    QPushButton *m_emptyAdd = nullptr;
    CustomerPickerAddForm *m_addForm = nullptr;
    class Model;
    Model *m_model = nullptr;
};

} // namespace korvane
