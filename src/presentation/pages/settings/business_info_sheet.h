#pragma once

#include "config/city_list.h"
#include "domain/models/settings.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QNetworkAccessManager;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace korvane {

class Container;
class FilePicker;

// "İşletme Bilgileri": the full-screen form in which a permitted user edits the shop's identity
// (name, responsible person, phone, e-mail, tax office and number, province and district,
// address, receipt footer note and logo). Its fields start from the record it opened with; on
// save they are applied to the settings as stored at that moment, so a change made meanwhile by
// another screen or a pulled company profile survives. A picked logo is copied into the
// program's own logo folder first (BusinessLogoFiles).
class BusinessInfoSheet : public QWidget
{
    Q_OBJECT
public:
    BusinessInfoSheet(Container &container,
                      Settings base,
                      std::optional<CityList> cities,
                      std::shared_ptr<FilePicker> picker,
                      QWidget *parent = nullptr);

    QLineEdit *nameField() const { return m_name; }
    QLineEdit *ownerField() const { return m_owner; }
    QLineEdit *phoneField() const { return m_phone; }
    QLineEdit *emailField() const { return m_email; }
    QLineEdit *taxField() const { return m_tax; }
    QPlainTextEdit *addressField() const { return m_address; }
    QPlainTextEdit *footerField() const { return m_footer; }
    // Shown only with a loaded province list.
    QComboBox *cityBox() const { return m_cityBox; }
    // Shown only while the chosen province has districts.
    QComboBox *districtBox() const { return m_districtBox; }
    QLabel *citiesLoadingLabel() const { return m_citiesLoading; }
    QAbstractButton *logoButton() const { return m_logoButton; }
    QToolButton *removeLogoButton() const { return m_removeLogo; }
    QLabel *logoCaption() const { return m_caption; }
    QPushButton *saveButton() const { return m_save; }

    std::optional<QString> logo() const { return m_logo; }
    QString city() const { return m_city; }
    QString district() const { return m_district; }
    // Whether the circle shows the logo itself rather than the default picture.
    bool showsLogoPicture() const { return m_showsPicture; }
    // "Gerekli alan" under `field` after a failed check, else empty.
    QString fieldError(const QLineEdit *field) const;

    void chooseCity(const QString &city);
    void chooseDistrict(const QString &district);
    void removeLogo();
    // Picks a picture and keeps its copy as the working logo.
    static QCoro::Task<> pickLogo(QPointer<BusinessInfoSheet> self);
    // True when the record was stored; the sheet then asks to close.
    static QCoro::Task<bool> save(QPointer<BusinessInfoSheet> self);

Q_SIGNALS:
    void closeRequested();

private:
    QWidget *buildForm();
    QLineEdit *addLine(QVBoxLayout *form, const QString &icon, const QString &label,
                       const QString &text);
    QPlainTextEdit *addLines(QVBoxLayout *form, const QString &icon, const QString &label,
                             const QString &text);
    void renderLogo();
    void renderCities();
    bool validate();

    Container &m_container;
    Settings m_base;
    std::optional<CityList> m_cities;
    std::shared_ptr<FilePicker> m_picker;
    std::optional<QString> m_logo;
    QString m_city;
    QString m_district;
    bool m_showsPicture = false;
    bool m_saving = false;

    QLineEdit *m_name = nullptr;
    QLineEdit *m_owner = nullptr;
    QLineEdit *m_phone = nullptr;
    QLineEdit *m_email = nullptr;
    QLineEdit *m_tax = nullptr;
    QPlainTextEdit *m_address = nullptr;
    QPlainTextEdit *m_footer = nullptr;
    QComboBox *m_cityBox = nullptr;
    QComboBox *m_districtBox = nullptr;
    QWidget *m_districtField = nullptr;
    QLabel *m_citiesLoading = nullptr;
    QAbstractButton *m_logoButton = nullptr;
    QToolButton *m_removeLogo = nullptr;
    QLabel *m_caption = nullptr;
    QPushButton *m_save = nullptr;
    QNetworkAccessManager *m_network = nullptr;
};

} // namespace korvane
