// The Qt views of the calibration dialog (114), the device information (109)
// and the firmware update (115) over their models. Each view runs its
// model's timers on its own window timers and follows its model's changes.
#pragma once

#include <memory>

#include "platform/qt/timer_host.h"
#include "platform/qt/user_prompt.h"
#include "zem/app/qt/qt_dialog_host.h"
#include "zem/ui/qt/lang_dialog.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace zem {
class CCalibration;
class CFirmwareVersion;
class CListRows;
class CZEMFirmwareUpdate;
}  // namespace zem

namespace zem::qt {

// Shows the model's rows and columns in the table.
void ShowListRows(const CListRows& rows, QTableWidget& table);

class CCalibrationView final : public CLangDialog {
public:
    CCalibrationView(CCalibration& model, QWidget* parent = nullptr);
    ~CCalibrationView() override;
    QDialog* WaitingWindow() const { return waiting_.get(); }

protected:
    bool OnInitDialog() override;
    void reject() override;

private:
    void Refresh();
    void Press(int id);

    CCalibration& model_;
    vexo::qt::QtTimerHost timers_;
    QLineEdit* edits_[6] = {};
    QLabel* project_ = nullptr;
    QTableWidget* list_ = nullptr;
    QPushButton* relay_ = nullptr;
    QPushButton* getFromDevice_ = nullptr;
    std::unique_ptr<QDialog> waiting_;
};

class CFirmwareVersionView final : public CLangDialog {
public:
    CFirmwareVersionView(CFirmwareVersion& model, QWidget* parent = nullptr);
    ~CFirmwareVersionView() override;

protected:
    bool OnInitDialog() override;
    void accept() override;
    void reject() override;

private:
    void Refresh();

    CFirmwareVersion& model_;
    vexo::qt::QtTimerHost timers_;
    QLabel* version_ = nullptr;
    QLabel* cycles_ = nullptr;
    QTableWidget* logbook_ = nullptr;
};

class CFirmwareUpdateView final : public CLangDialog {
public:
    CFirmwareUpdateView(CZEMFirmwareUpdate& model, QWidget* parent = nullptr);
    ~CFirmwareUpdateView() override;

protected:
    bool OnInitDialog() override;
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Refresh();

    CZEMFirmwareUpdate& model_;
    vexo::qt::QtTimerHost timers_;
    vexo::qt::QtFileChooser files_;
    QLabel* fileName_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QCheckBox* backup_ = nullptr;
    QPushButton* start_ = nullptr;
};

// The factories the dialog host registers for the templates 114, 109 and 115.
DialogViewFactory CalibrationViewFactory();
DialogViewFactory FirmwareVersionViewFactory();
DialogViewFactory FirmwareUpdateViewFactory();

}  // namespace zem::qt
