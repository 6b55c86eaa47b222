#pragma once

#include "domain/models/onboarding_state.h"
#include "presentation/pages/onboarding/onboarding_form_parts.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>

class QPushButton;
class QToolButton;

namespace korvane {

class AuthField;
class Container;
class OnboardingChoiceCard;

// The checks of the business step; each answers its message, or an empty text.
struct Step1Checks
{
    static QString businessName(const QString &text);
    static QString ownerName(const QString &text);
    static QString phone(const QString &text);
    static QString taxNumber(const QString &text);
};

// The first form of the onboarding: the business, its province and district, currency, VAT,
// kind and the setup mode. Selections change only what it holds; "Sonraki" with a valid form
// hands the business and the setup to the completion callback.
class Step1BusinessInfo : public QWidget
{
    Q_OBJECT
public:
    using Complete = std::function<void(BusinessInfo, InitialDataSetup)>;
    static const QStringList &businessTypes();

    Step1BusinessInfo(BusinessInfo business, InitialDataSetup setup, Complete complete,
                      std::function<void()> back, OnboardingCitySource cities = {},
                      QWidget *parent = nullptr);

    AuthField *field(const QString &label) const;
    OnboardingDropdownField *cityField() const { return m_city; }
    OnboardingDropdownField *districtField() const { return m_district; }
    OnboardingDropdownField *currencyField() const { return m_currency; }
    OnboardingChoiceCard *typeCard(const QString &label) const;
    OnboardingChoiceCard *modeCard(SetupMode mode) const;
    QPushButton *nextButton() const;
    QToolButton *backButton() const { return m_header->backButton(); }
    const BusinessInfo &data() const { return m_data; }
    const InitialDataSetup &setup() const { return m_setup; }
    bool citiesLoaded() const { return m_cities.has_value(); }

private:
    void loadCities();
    void onCityChanged(const QString &city);
    void refreshChoices();
    void submit();

    BusinessInfo m_data;
    InitialDataSetup m_setup;
    Complete m_complete;
    OnboardingCitySource m_citySource;
    std::optional<CityList> m_cities;
    QList<AuthField *> m_fields;
    OnboardingDropdownField *m_city = nullptr;
    OnboardingDropdownField *m_district = nullptr;
    OnboardingDropdownField *m_currency = nullptr;
    QList<OnboardingChoiceCard *> m_types;
    QList<OnboardingChoiceCard *> m_modes;
    OnboardingHeader *m_header = nullptr;
    OnboardingBottomButton *m_bottom = nullptr;
};

// The route page of the business step: reads the stored onboarding, skips the step when the
// cloud already knows the business, and stores what the step hands on.
class OnboardingStep1Page : public QWidget
{
    Q_OBJECT
public:
    explicit OnboardingStep1Page(Container &container, QWidget *parent = nullptr);

    bool isLoading() const { return m_form == nullptr; }
    Step1BusinessInfo *form() const { return m_form; }

private:
    QCoro::Task<> loadAndMaybeSkip();
    void showForm();

    Container &m_container;
    OnboardingState m_state;
    Step1BusinessInfo *m_form = nullptr;
    QWidget *m_spinner = nullptr;
};

} // namespace korvane
