#pragma once

#include "config/city_list.h"
#include "platform/json/json.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace korvane {

class AuthConsents;
class AuthField;
class AuthMessageBox;
class AuthPrimaryButton;
class Container;
class FilePicker;
class StepIndicator;

// The checks of the registration form; each answers its message, or an empty text.
struct RegisterChecks
{
    static QString email(const QString &text);
    static QString username(const QString &text);
    static QString password(const QString &text);
    static QString passwordRepeat(const QString &repeat, const QString &password);
    static QString businessName(const QString &text);
    static QString fullName(const QString &text);
    static QString phone(const QString &text);
    static QString taxNumber(const QString &text);
};

// Where a new business opens its cloud account, in two steps: the owner's sign-in account, then
// the data printed on receipts with the legal consents. It registers, shows the ten recovery
// codes, signs the owner in unless the service asks to verify the e-mail first, and keeps the
// business fields over the current settings row and the profile.
class RegisterPage : public QWidget
{
    Q_OBJECT
public:
    struct Entries
    {
        QString email, username, password, businessName, fullName, phone, taxNumber;
        std::optional<QString> city, district;
        bool acceptMarketing = false;
    };
    // The register request in its key order.
    static Json registerBody(const Entries &entries);

    explicit RegisterPage(Container &container, QWidget *parent = nullptr);
    ~RegisterPage() override;

    using CitySource = std::function<QCoro::Task<std::optional<CityList>>()>;
    void setCitySource(CitySource source);
    void setFilePicker(std::shared_ptr<FilePicker> picker);

    int currentStep() const { return m_step; }
    bool isBusy() const { return m_busy; }
    QString errorText() const;

    AuthField *field(const QString &label) const;
    QComboBox *cityBox() const { return m_city; }
    QComboBox *districtBox() const { return m_district; }
    QCheckBox *consent(int index) const;
    QPushButton *nextButton() const;
    QPushButton *submitButton() const;
    QPushButton *logoButton() const { return m_logoPick; }
    std::optional<QString> logoPath() const { return m_logoPath; }

private:
    QWidget *buildAccountStep();
    QWidget *buildBusinessStep();
    QWidget *section(const QString &title, const QString &icon, const QString &subtitle,
                     QWidget *body);
    void goToStep(int step);
    bool checkAccountStep();
    bool checkBusinessStep();
    void setError(const QString &text);
    void setBusy(bool busy);
    void chooseCity(int index);
    void showLogo();
    QCoro::Task<> loadCities();
    QCoro::Task<> pickLogo();
    QCoro::Task<> submit();
    void keepLocally(const Entries &entries);

    Container &m_container;
    CitySource m_citySource;
    std::shared_ptr<FilePicker> m_picker;
    int m_step = 0;
    bool m_busy = false;
    std::optional<CityList> m_cities;
    std::optional<QString> m_logoPath;

    QStackedWidget *m_pages = nullptr;
    QStackedWidget *m_steps = nullptr;
    StepIndicator *m_bar = nullptr;
    QLabel *m_title = nullptr;
    QList<AuthField *> m_fields;
    QList<AuthMessageBox *> m_errors;
    QLabel *m_cityLoading = nullptr;
    QComboBox *m_city = nullptr;
    QLabel *m_cityError = nullptr;
    QWidget *m_districtRow = nullptr;
    QComboBox *m_district = nullptr;
    QLabel *m_logoPreview = nullptr;
    QPushButton *m_logoPick = nullptr;
    QPushButton *m_logoRemove = nullptr;
    AuthConsents *m_consents = nullptr;
    AuthPrimaryButton *m_next = nullptr;
    AuthPrimaryButton *m_submit = nullptr;
};

} // namespace korvane
