#pragma once

#include "domain/models/product_entity.h"
#include "platform/json/json.h"
#include "presentation/pages/products/product_form_values.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QWidget>

#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace korvane {

class BottomSheet;
class CircularProgress;
class Container;
class FilePicker;
class MoneyField;
class ProductFormCategoryField;
class ProductFormFieldBox;
class ProductImage;
struct OverlayDialogOptions;

// The screen on which a product of the catalogue is added or edited. It writes only through the
// products list holder: an edit passes the product as the form read it, so only the fields the
// user changed are written and stock sold while the form was open stays counted. After a save
// the category pool follows the product's tax rate. Saving needs the stock adjustment
// permission. Above 860 wide the form is a card over a dimmed backdrop (see open()).
class ProductFormPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kCardFromWidth = 861;
    static constexpr int kSaveButtonHeight = 54;

    // Edit mode needs the product; the edit route reached without one opens as a new product.
    ProductFormPage(Container &container,
                    bool editMode,
                    std::optional<ProductEntity> product,
                    std::shared_ptr<FilePicker> picker = nullptr,
                    QWidget *parent = nullptr);
    ~ProductFormPage() override;

    // How the form sits over the window: a card of at most 720 × 860 from 861 wide.
    static OverlayDialogOptions overlayOptions();
    // Shows `page` over `host` and finishes once it has closed.
    static QCoro::Task<int> open(QWidget *host, ProductFormPage *page);

    bool isEditMode() const { return m_editMode; }
    bool isSaving() const { return m_saving; }
    ProductFormInput input() const;

    // Validates and writes the product; closes the form when it succeeded.
    QCoro::Task<> save();
    QCoro::Task<> openCategoryPicker();
    // The photo source sheet, then the picker.
    QCoro::Task<> chooseProductImageSource();
    QCoro::Task<> pickProductImage();
    // Camera scanning is for mobile devices: the notice, and the barcode field takes the focus
    // for a keyboard-wedge scanner.
    void scanBarcode();

    QLineEdit *field(ProductFormField which) const;
    ProductFormFieldBox *fieldBox(ProductFormField which) const;
    QLineEdit *barcodeField() const { return m_barcode; }
    QComboBox *saleModeBox() const { return m_saleMode; }
    ProductFormCategoryField *categoryField() const { return m_category; }
    QPushButton *saveButton() const { return m_saveButton; }
    QPushButton *topSaveButton() const { return m_topSave; }
    QToolButton *closeButton() const { return m_close; }
    QToolButton *scanButton() const { return m_scan; }
    QPushButton *photoButton() const { return m_photo; }
    QPushButton *removePhotoButton() const { return m_removePhoto; }
    ProductImage *preview() const { return m_preview; }
    QWidget *weighedInfo() const { return m_weighedInfo; }
    std::optional<QString> imagePath() const { return m_input.imagePath; }
    // The sheet open over the form now (picker, new category or photo source), for tests.
    BottomSheet *openSheet() const;

Q_SIGNALS:
    void closeRequested();
    void saved(const ProductEntity &product);

private:
    QWidget *buildBasics();
    QWidget *buildPricing();
    QWidget *buildStock();
    ProductFormFieldBox *addBox(ProductFormField which, ProductFormFieldBox *box);
    void setSaleMode(const QString &key);
    void setSaving(bool saving);
    void setImagePath(const std::optional<QString> &path);
    void setCategory(const QString &name, const QList<Json> &entries);
    void showErrors(const QList<ProductFormError> &errors);
    bool mayWrite() const;
    // The checks before a write: fields, then the product rules; the product to write.
    std::optional<ProductEntity> checkedProduct();
    QString productId() const;
    QList<Json> categoryEntries() const;
    QStringList categoryNames() const;
    QWidget *sheetHost() const;
    BottomSheet *pickerSheet(const QStringList &names,
                             std::shared_ptr<std::optional<QString>> result);
    QCoro::Task<> newCategoryFlow(BottomSheet *picker,
                                  std::shared_ptr<std::optional<QString>> result);
    QCoro::Task<> addNewCategoryToSettings(QString name, std::optional<int> rate);
    QCoro::Task<> updateCategoryPool(QString category, std::optional<int> vat);
    void finishSave(const ProductEntity &product, bool ok);

    Container &m_container;
    bool m_editMode;
    std::optional<ProductEntity> m_product;
    std::shared_ptr<FilePicker> m_picker;
    ProductFormInput m_input;
    bool m_saving = false;
    // The weighed sale modes let the stock fields take a decimal separator.
    std::shared_ptr<bool> m_decimalStock;

    QHash<ProductFormField, ProductFormFieldBox *> m_boxes;
    QToolButton *m_close = nullptr;
    QLabel *m_title = nullptr;
    QPushButton *m_topSave = nullptr;
    CircularProgress *m_topProgress = nullptr;
    ProductImage *m_preview = nullptr;
    QPushButton *m_photo = nullptr;
    QPushButton *m_removePhoto = nullptr;
    ProductFormCategoryField *m_category = nullptr;
    QLineEdit *m_barcode = nullptr;
    QToolButton *m_scan = nullptr;
    QComboBox *m_saleMode = nullptr;
    QWidget *m_weighedInfo = nullptr;
    QPushButton *m_saveButton = nullptr;
    CircularProgress *m_saveProgress = nullptr;
};

} // namespace korvane
