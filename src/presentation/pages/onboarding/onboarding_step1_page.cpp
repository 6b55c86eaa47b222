/*
 * Gathers the first step of the onboarding: business details, location, currency, business type
 * and setup mode. The page shows a spinner, loads the stored state and asks the server for the
 * company; a company with a name is stored and leads straight to the next route, otherwise the
 * form is shown. In the form, dropdowns, switch and tiles write into m_data and m_setup at once,
 * while the text fields are read only on submit. A valid submit hands its values to the page,
 * which stores them with step 2 and then moves on.
 */
#include "presentation/pages/onboarding/onboarding_step1_page.h"

#include "config/app_routes.h"
#include "infrastructure/network/api_client.h"
#include "platform/container/container.h"
#include "platform/logging/log_categories.h"
#include "platform/router/router.h"
#include "presentation/pages/auth/auth_form_parts.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/circular_progress.h"
#include "providers/app/network_providers.h"
#include "providers/app/preferences_providers.h"
#include "providers/app/router_providers.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvane {

namespace {

QLabel *step1Line(const QString &text)
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: #617069; font-size: 12px; background: transparent;"));
    return label;
}

// A missing, null or non-string value gives an empty string; a number such as 1234 is not
// converted. contains() goes first because a const Json must not be indexed with a missing key.
QString step1Text(const Json &record, const char *key)
{
    if (!record.contains(key) || !record[key].is_string())
        return {};
    return record[key].get<QString>();
}

} // namespace

// Like the other checks, returns the error to show, or an empty string when the text passes;
// submit() relies on that.
QString Step1Checks::businessName(const QString &text)
{
    return text.trimmed().isEmpty() ? QStringLiteral("İşletme adı gerekli") : QString();
}

QString Step1Checks::ownerName(const QString &text)
{
    return text.trimmed().isEmpty() ? QStringLiteral("Yetkili adı gerekli") : QString();
}

// The length is taken after trimming and includes spaces and brackets: "053212345" has nine
// characters and is refused, ten pass.
QString Step1Checks::phone(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QStringLiteral("Telefon gerekli");
    if (t.size() < 10)
        return QStringLiteral("Geçerli bir numara girin");
    return {};
}

QString Step1Checks::taxNumber(const QString &text)
{
    return text.trimmed().isEmpty() ? QStringLiteral("Vergi no gerekli (fişe yazılır)") : QString();
}

// The labels are shown on the tiles and also stored as the business type, so changing one would
// leave stored values without a matching tile. Their order must match the icons in the
// constructor, and m_types follows it.
const QStringList &Step1BusinessInfo::businessTypes()
{
    static const QStringList labels { QStringLiteral("Fındıkçı"), QStringLiteral("Market"),
                                      QStringLiteral("Kafe"), QStringLiteral("Kuruyemişçi") };
    return labels;
}

// The business passed in fills the fields, so stored answers appear again when the step is
// reopened. Without a city source the lists come from loadCityList().
Step1BusinessInfo::Step1BusinessInfo(BusinessInfo business, InitialDataSetup setup,
                                     Complete complete, std::function<void()> back,
                                     OnboardingCitySource cities, QWidget *parent)
    : QWidget(parent)
    , m_data(std::move(business))
    , m_setup(setup)
    , m_complete(std::move(complete))
    , m_citySource(cities ? std::move(cities) : OnboardingCitySource([] { return loadCityList(); }))
{
    setObjectName(QStringLiteral("onboardingStep1"));
    paintOnboardingPage(this);
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    m_header = new OnboardingHeader(QStringLiteral("İşletme Bilgileri"), QStringLiteral("Adım 1 / 3"),
                                    0, std::move(back), this);
    page->addWidget(m_header);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setSpacing(16);

    QVBoxLayout *card = nullptr;
    column->addWidget(onboardingCard(&card));
    card->addWidget(onboardingSectionTitle(QStringLiteral("storefront"), QStringLiteral("İşletme Bilgileri")));
    using Row = std::tuple<const char *, const char *, const char *, bool, QString>;
    // The row order sets the indexes in m_fields: 0 business name, 1 owner, 2 phone, 3 tax number,
    // 4 e-mail. The input hints below and submit() count on it.
    for (const auto &[label, hint, icon, required, value] :
         { Row { "İşletme Adı", "örn. Korva Market", "storefront", true, m_data.businessName },
           Row { "Yetkili Adı Soyadı", "Ad Soyad", "person", true, m_data.ownerName },
           Row { "Telefon", "0(5XX) XXX XX XX", "phone", true, m_data.phone },
           Row { "Vergi No", "1234567890", "badge", true, m_data.taxNumber },
           Row { "E-posta (isteğe bağlı)", "ornek@isletme.com", "mail", false, m_data.email } }) {
        AuthField *f = onboardingField(QString::fromUtf8(label), QString::fromUtf8(hint),
                                       QString::fromLatin1(icon), required);
        f->setText(value);
        m_fields << f;
        card->addWidget(f);
    }
    m_fields.at(2)->edit()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_fields.at(3)->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
    m_fields.at(4)->edit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);

    column->addWidget(onboardingCard(&card));
    card->addWidget(onboardingSectionTitle(QStringLiteral("location"), QStringLiteral("Konum")));
    m_city = new OnboardingDropdownField(QStringLiteral("İl"), QStringLiteral("location"));
    m_city->setHint(QStringLiteral("Yükleniyor..."));
    card->addWidget(m_city);
    m_district = new OnboardingDropdownField(QStringLiteral("İlçe"), QStringLiteral("home"));
    card->addWidget(m_district);

    column->addWidget(onboardingCard(&card));
    card->addWidget(onboardingSectionTitle(QStringLiteral("money"), QStringLiteral("Para & Fiyatlandırma")));
    m_currency = new OnboardingDropdownField(QStringLiteral("Para Birimi"), QStringLiteral("change"));
    m_currency->setChoices({ { QStringLiteral("₺"), QStringLiteral("₺ — Türk Lirası") },
                             { QStringLiteral("$"), QStringLiteral("$ — Dolar") },
                             { QStringLiteral("€"), QStringLiteral("€ — Euro") },
                             { QStringLiteral("£"), QStringLiteral("£ — Sterlin") } });
    m_currency->setCurrentValue(m_data.currency);
    m_currency->setChangeHandler([this](const QString &value) { m_data.currency = value; });
    card->addWidget(m_currency);
    card->addWidget(new OnboardingSwitchTile(QStringLiteral("receipt"), QStringLiteral("Vergi Dahil Fiyat"),
                                             QStringLiteral("Ürün fiyatları KDV dahil gösterilsin"),
                                             m_data.taxIncluded,
                                             [this](bool on) { m_data.taxIncluded = on; }));

    column->addWidget(onboardingCard(&card));
    card->addWidget(onboardingSectionTitle(QStringLiteral("category"), QStringLiteral("İşletme Türü")));
    card->addWidget(step1Line(QStringLiteral("İşletmenizi en iyi tanımlayan türü seçin")));
    auto *grid = new QGridLayout;
    grid->setSpacing(10);
    const QStringList icons { QStringLiteral("leaf"), QStringLiteral("storefront"),
                              QStringLiteral("coffee"), QStringLiteral("cookie") };
    for (int i = 0; i < businessTypes().size(); ++i) {
        const QString label = businessTypes().at(i);
        auto *tile = new OnboardingChoiceCard(OnboardingChoiceCard::Shape::BusinessType, icons.at(i),
                                              label, QString());
        // The click stores the label, and refreshChoices() then updates every tile, so the earlier
        // choice loses its mark.
        connect(tile, &QAbstractButton::clicked, this, [this, label] {
            m_data.businessType = label;
            refreshChoices();
        });
        m_types << tile;
        // Three tiles to a row: index 3 goes to row 1, column 0.
        grid->addWidget(tile, i / 3, i % 3);
    }
    card->addLayout(grid);

    column->addWidget(onboardingCard(&card));
    card->addWidget(onboardingSectionTitle(QStringLiteral("tune"), QStringLiteral("Kurulum Modu")));
    card->addWidget(step1Line(QStringLiteral(
            "Tam ürün kataloğunu daha sonra Ayarlar > Veri İçeri Aktar menüsünden buluttan yükleyebilirsiniz.")));
    using Mode = std::tuple<SetupMode, const char *, const char *, const char *>;
    // Demo must stay first and standard second, as modeCard() and refreshChoices() reach the tiles
    // by index.
    for (const auto &[mode, icon, title, text] :
         { Mode { SetupMode::demo, "arrow_forward", "Demo ile başla",
                  "5–10 örnek ürün, Demo Müşteri, 1 sipariş ve 1 satış ile sistemi hemen deneyin." },
           Mode { SetupMode::standard, "storefront", "Kendi işletmemle başla",
                  "Örnek kayıt oluşturmadan boş işletmeyle başlayın." } }) {
        auto *tile = new OnboardingChoiceCard(OnboardingChoiceCard::Shape::SetupMode,
                                              QString::fromLatin1(icon), QString::fromUtf8(title),
                                              QString::fromUtf8(text));
        // The value is copied as m because C++17 does not let a lambda capture a structured
        // binding by name.
        connect(tile, &QAbstractButton::clicked, this, [this, m = mode] {
            m_setup.mode = m;
            refreshChoices();
        });
        m_modes << tile;
        card->addWidget(tile);
    }
    column->addStretch(1);
    // The content already has its layout, which the scroll area needs for the side margins: 15% of
    // a window wider than 600, else 20.
    page->addWidget(new OnboardingScroll(content, 0.15, 20, 20), 1);
    m_bottom = new OnboardingBottomButton(QStringLiteral("Sonraki"), [this] { submit(); }, this);
    page->addWidget(m_bottom);
    refreshChoices();

    QPointer<Step1BusinessInfo> self = this;
    // Queued to the event loop, so the constructor does not wait for the city list; until then the
    // city box is closed and shows the loading hint.
    QMetaObject::invokeMethod(this, [self] {
        if (self)
            self->loadCities();
    }, Qt::QueuedConnection);
}

// Looks the field up by the object name of its edit, so label must match exactly; nullptr if none
// does.
AuthField *Step1BusinessInfo::field(const QString &label) const
{
    for (AuthField *f : m_fields)
        if (f->edit()->objectName() == label)
            return f;
    return nullptr;
}

OnboardingChoiceCard *Step1BusinessInfo::typeCard(const QString &label) const
{
    const qsizetype i = businessTypes().indexOf(label);
    return i < 0 ? nullptr : m_types.at(i);
}

OnboardingChoiceCard *Step1BusinessInfo::modeCard(SetupMode mode) const
{
    return m_modes.at(mode == SetupMode::demo ? 0 : 1);
}

QPushButton *Step1BusinessInfo::nextButton() const
{
    return m_bottom->button();
}

// Brings the tiles and the district hint in line with m_data and m_setup, so it must run after
// each change of type, mode or city. A type that matches no label leaves all type tiles
// unselected.
void Step1BusinessInfo::refreshChoices()
{
    for (OnboardingChoiceCard *tile : m_types)
        tile->setSelected(tile->text() == m_data.businessType);
    m_modes.at(0)->setSelected(m_setup.mode == SetupMode::demo);
    m_modes.at(1)->setSelected(m_setup.mode == SetupMode::standard);
    const bool hasCity = !m_data.city.isEmpty();
    m_district->setHint(hasCity ? QStringLiteral("İlçe seçin") : QStringLiteral("Önce il seçin"));
}

// Fills both location boxes from the city source and opens them by setting their handlers. With no
// list, or when the source throws, it returns early and both boxes stay closed; submit() asks for
// no location, so the step can still be completed.
void Step1BusinessInfo::loadCities()
{
    try {
        std::optional<CityList> list = m_citySource();
        if (!list)
            return;
        m_cities = std::move(list);
    } catch (const std::exception &error) {
        qCDebug(lcConfig).noquote() << QStringLiteral("Şehir verisi yüklenemedi: ")
                                               + QString::fromUtf8(error.what());
        return;
    }
    QList<std::pair<QString, QString>> provinces;
    for (const QString &name : m_cities->names)
        provinces.push_back({ name, name });
    m_city->setChoices(provinces);
    m_city->setHint(QStringLiteral("İl seçin"));
    // A city from earlier answers is selected again; its districts are added below so that the
    // stored district can be shown too.
    m_city->setCurrentValue(m_data.city);
    m_city->setChangeHandler([this](const QString &city) { onCityChanged(city); });
    const QStringList districts = m_data.city.isEmpty() ? QStringList() : m_cities->districtsOf(m_data.city);
    QList<std::pair<QString, QString>> choices;
    for (const QString &d : districts)
        choices.push_back({ d, d });
    m_district->setChoices(choices);
    m_district->setCurrentValue(m_data.district);
    if (!choices.isEmpty())
        m_district->setChangeHandler([this](const QString &d) { m_data.district = d; });
    refreshChoices();
}

void Step1BusinessInfo::onCityChanged(const QString &city)
{
    m_data.city = city;
    m_data.district.clear();
    QList<std::pair<QString, QString>> choices;
    for (const QString &d : m_cities ? m_cities->districtsOf(city) : QStringList())
        choices.push_back({ d, d });
    m_district->setChoices(choices);
    // setChoices() keeps a value that is also in the new list. If both cities had a district
    // called "Merkez", it would stay shown while m_data.district is empty, so the choice is
    // cleared here.
    m_district->setCurrentValue(std::nullopt);
    // An empty handler closes the box when the city has no districts.
    if (choices.isEmpty())
        m_district->setChangeHandler({});
    else
        m_district->setChangeHandler([this](const QString &d) { m_data.district = d; });
    refreshChoices();
}

void Step1BusinessInfo::submit()
{
    // In the order of the first four fields; the e-mail at index 4 is optional and not checked.
    const QList<std::function<QString(const QString &)>> checks {
        Step1Checks::businessName, Step1Checks::ownerName, Step1Checks::phone, Step1Checks::taxNumber
    };
    bool ok = true;
    for (int i = 0; i < checks.size(); ++i) {
        AuthField *f = m_fields.at(i);
        // Runs for each field even after one has failed, so all errors appear at once. An empty
        // result clears the error of an earlier try.
        f->setError(checks.at(i)(f->edit()->text()));
        ok = ok && f->error().isEmpty();
    }
    if (!ok)
        return;
    // A missing type is told by a notification, and only once the text fields have passed.
    if (m_data.businessType.isEmpty()) {
        AppNotificationHost::show(AppNotification { .text = QStringLiteral("Lütfen işletme türünü seçin") });
        return;
    }
    // The typed texts go into a copy, trimmed as the checks saw them; the dropdown, switch and
    // type values are already in m_data.
    BusinessInfo out = m_data;
    out.businessName = m_fields.at(0)->edit()->text().trimmed();
    out.ownerName = m_fields.at(1)->edit()->text().trimmed();
    out.phone = m_fields.at(2)->edit()->text().trimmed();
    out.taxNumber = m_fields.at(3)->edit()->text().trimmed();
    out.email = m_fields.at(4)->edit()->text().trimmed();
    if (m_complete)
        m_complete(out, m_setup);
}

OnboardingStep1Page::OnboardingStep1Page(Container &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
{
    setObjectName(QStringLiteral("onboardingStep1Page"));
    paintOnboardingPage(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *spinner = new CircularProgress(OnboardingColors::primary(), 36, this);
    m_spinner = spinner;
    layout->addWidget(spinner, 0, Qt::AlignCenter);
    QPointer<OnboardingStep1Page> self = this;
    QMetaObject::invokeMethod(this, [self] {
        if (self)
            self->loadAndMaybeSkip();
    }, Qt::QueuedConnection);
}

// Decides between skipping the step and showing the form. The stored state is loaded first, as
// both ways need it: skipping replaces its business and keeps its setup choice, and the form
// starts from both.
QCoro::Task<> OnboardingStep1Page::loadAndMaybeSkip()
{
    QPointer<OnboardingStep1Page> self = this;
    Container *container = &m_container;
    m_state = OnboardingPersistence(*container->read(sharedPreferencesProvider)).loadState();
    // A business the cloud already knows needs no first step. Without a session the call fails,
    // and the form is shown.
    try {
        const std::shared_ptr<ApiClient> api = container->read(apiClientProvider);
        auto call = api->get(QStringLiteral("/api/v1/company"));
        const ApiResponse response = co_await call;
        // The page may have been closed during the request, and then m_state must not be touched.
        if (!self)
            co_return;
        // With exceptions turned off, an unreadable body gives a discarded value, which is not an
        // object, so the form is shown.
        const Json body = Json::parse(response.body().toStdString(), nullptr, false);
        // A name of spaces only trims to nothing and counts as no company. The type is tested
        // before the read, as get() would throw on another one.
        if (response.isSuccess() && body.is_object() && body.contains("name") && body["name"].is_string()
            && !body["name"].get<QString>().trimmed().isEmpty()) {
            BusinessInfo known;
            known.businessName = body["name"].get<QString>();
            known.ownerName = step1Text(body, "owner_name");
            known.phone = step1Text(body, "phone");
            known.email = step1Text(body, "email");
            known.taxNumber = step1Text(body, "tax_number");
            known.city = step1Text(body, "city");
            known.district = step1Text(body, "district");
            known.businessType = step1Text(body, "type");
            m_state.business = known;
            // Caught here so that a failed store still moves on; left to the outer handler, it
            // would lead to the form instead.
            try {
                OnboardingPersistence store(*container->read(sharedPreferencesProvider));
                store.saveState(m_state);
                store.saveStep(2);
            } catch (const std::exception &error) {
                qCWarning(lcConfig).noquote() << QString::fromUtf8(error.what());
            }
            container->read(routerProvider)->go(AppRoutes::onboardingAdmin);
            co_return;
        }
    } catch (const std::exception &) {
    }
    if (self)
        showForm();
}

void OnboardingStep1Page::showForm()
{
    QPointer<Container> box = &m_container;
    m_form = new Step1BusinessInfo(
            m_state.business, m_state.initialData,
            [this, box](BusinessInfo business, InitialDataSetup setup) {
                if (!box)
                    return;
                // m_state is updated and stored before the route changes. A failed store is logged
                // and does not stop the navigation.
                m_state.business = std::move(business);
                m_state.initialData = setup;
                try {
                    OnboardingPersistence store(*box->read(sharedPreferencesProvider));
                    store.saveState(m_state);
                    store.saveStep(2);
                } catch (const std::exception &error) {
                    qCWarning(lcConfig).noquote() << QString::fromUtf8(error.what());
                }
                box->read(routerProvider)->go(AppRoutes::onboardingAdmin);
            },
            [box] {
                if (box)
                    box->read(routerProvider)->go(AppRoutes::onboarding);
            },
            {}, this);
    m_spinner->hide();
    layout()->addWidget(m_form);
    // Without an alignment the form fills the page, whereas the centred spinner kept its own size.
    layout()->setAlignment(m_form, Qt::Alignment());
}

} // namespace korvane
