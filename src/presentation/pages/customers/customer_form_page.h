#pragma once

#include "domain/models/customer_entity.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QToolButton;

namespace korvane {

class CircularProgress;
class Container;
class CustomerEntryFields;

// The screen on which a customer account is created or its name, phone and address are edited.
// It writes through the customers screen's list holder, refuses an exact duplicate and asks
// before a phone that belongs to another customer is reused. Above 800 wide it is a card over a
// dimmed backdrop, whose tap closes it like the close button; narrower it fills the screen.
class CustomerFormPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kCardFromWidth = 801;
    static constexpr QSize kMaxCardSize { 620, 760 };
    static constexpr int kCardMargin = 24;

    // Editing needs the customer; the edit route reached without one shows empty fields and its
    // save fails with a message.
    CustomerFormPage(Container &container,
                     bool isEdit,
                     std::optional<CustomerEntity> customer,
                     QWidget *parent = nullptr);

    bool isEdit() const { return m_isEdit; }
    bool isSaving() const { return m_saving; }
    bool isCard() const { return width() >= kCardFromWidth; }

    CustomerEntryFields *fields() const { return m_fields; }
    QPushButton *saveButton() const { return m_saveButton; }
    QPushButton *topSaveButton() const { return m_topSave; }
    QToolButton *closeButton() const { return m_close; }
    QWidget *card() const { return m_card; }

    // Checks the fields and the duplicates, then writes; closes the form when it succeeded.
    QCoro::Task<> save();

Q_SIGNALS:
    // The close button or a tap on the backdrop: back without saving.
    void closeRequested();
    void saved(const CustomerEntity &customer);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void setSaving(bool saving);
    CustomerEntity record() const;

    Container &m_container;
    bool m_isEdit;
    std::optional<CustomerEntity> m_customer;
    bool m_saving = false;

    QWidget *m_card = nullptr;
    QToolButton *m_close = nullptr;
    QPushButton *m_topSave = nullptr;
    CircularProgress *m_topProgress = nullptr;
    CustomerEntryFields *m_fields = nullptr;
    QPushButton *m_saveButton = nullptr;
    CircularProgress *m_saveProgress = nullptr;
};

} // namespace korvane
