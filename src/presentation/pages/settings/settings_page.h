#pragma once

#include "config/city_list.h"
#include "domain/models/permission.h"
#include "domain/models/settings.h"
#include "presentation/pages/settings/settings_menu.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace korvane {

class Container;
class FilePicker;
class HostOverlay;

// "/settings": the hub from which a signed-in user reaches every configuration screen. It lists
// the rows the user may see (SettingsMenu), narrowed by the search field, opens the sub-pages
// (some behind a permission guard), switches the sales sound and signs the user out. It holds
// no settings of its own: it follows the settings state holder and the signed-in user.
class SettingsPage : public QWidget
{
    Q_OBJECT
public:
    enum class View { signedOut, loading, error, list };
    // Where the business sheet's province list comes from; the packaged list unless a test
    // gives another.
    using CitySource = std::function<QCoro::Task<std::optional<CityList>>()>;

    explicit SettingsPage(Container &container, QWidget *parent = nullptr);

    void setCitySource(CitySource source) { m_citySource = std::move(source); }
    void setFilePicker(std::shared_ptr<FilePicker> picker) { m_picker = std::move(picker); }

    View view() const;
    QLineEdit *searchField() const { return m_search; }
    QToolButton *clearButton() const { return m_clear; }
    QString query() const { return m_query; }
    // The cards shown now, in page order.
    const QList<SettingsMenuGroup> &shownGroups() const { return m_groups; }
    // The row shown with `title`, or none.
    QWidget *row(const QString &title) const { return m_rows.value(title); }
    bool guardPassed() const { return m_guardPassed; }
    // The province list once a load succeeded; it lives as long as the page.
    const std::optional<CityList> &cities() const { return m_cities; }

    // Runs `action` when the signed-in user holds `permission`; otherwise the refusal names
    // `label`.
    void runGuardedAction(Permission permission, std::function<void()> action, QString label);
    // Waits for the province list on the first opening, then opens the business sheet over the
    // window, unless the page has gone meanwhile.
    static QCoro::Task<> showBusinessInfoSheet(QPointer<SettingsPage> self, Settings base);
    // Asks for confirmation, signs out and goes to the sign-in screen.
    static QCoro::Task<> handleLogout(QPointer<SettingsPage> self);

    // `content` as a full-screen page over the window of `context`; the caller closes it.
    static HostOverlay *openSubPage(QWidget *context, QWidget *content);

private:
    void render();
    void renderGroups(const Settings &settings, const AuthUser &user);
    QWidget *buildRow(const SettingsMenuRow &row, const Settings &settings);
    void openRow(SettingsRowId id, const QString &title, const Settings &settings);
    void push(const QString &location);
    static QCoro::Task<> loadCities(QPointer<SettingsPage> self);

    Container &m_container;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_signedOut = nullptr;
    QWidget *m_loading = nullptr;
    QWidget *m_error = nullptr;
    QLabel *m_errorText = nullptr;
    QWidget *m_list = nullptr;
    QLineEdit *m_search = nullptr;
    QToolButton *m_clear = nullptr;
    QToolButton *m_back = nullptr;
    QVBoxLayout *m_groupsLayout = nullptr;
    QWidget *m_groupsBox = nullptr;
    QString m_query;
    bool m_guardPassed = false;
    QList<SettingsMenuGroup> m_groups;
    QHash<QString, QWidget *> m_rows;
    std::optional<CityList> m_cities;
    CitySource m_citySource;
    std::shared_ptr<FilePicker> m_picker;
};

} // namespace korvane
