// The function page "Qmv Data" over TfraQmvData: the result panel, "Acquire"
// with "Get" and "Auto", the cycle series, the DSP rows (R42 only) and the
// data panel with its results sheet.
#pragma once

#include <QWidget>

#include "vekstation/vek/QmvData.h"

class QAbstractTableModel;
class QCheckBox;
class QPushButton;
class QSpinBox;
class QTableView;

namespace vek {

class TDspParView;
class TRepeatControlView;
class TfraQmvResultPanel;

// A workbook's selected sheet as a table (read-only).
class TWorkbookView : public QWidget {
    Q_OBJECT
public:
    // The book (not owned) outlives the view.
    explicit TWorkbookView(TWorkbook& book, QWidget* parent = nullptr);
    ~TWorkbookView() override;
    void Refresh();
    QTableView* Table = nullptr;

private:
    TWorkbook& book_;
    QAbstractTableModel* model_ = nullptr;
};

class TQmvDataView : public QWidget {
    Q_OBJECT
public:
    // The page model (not owned) outlives the view.
    explicit TQmvDataView(TfraQmvData& page, QWidget* parent = nullptr);
    ~TQmvDataView() override;
    // Binds the page and shows or hides the DSP rows.
    void Show(TVekController* controller);
    void ShowModel();

    TfraQmvData& Page() { return page_; }
    TfraQmvResultPanel* fraQmvResultPanel = nullptr;
    QPushButton* btGet = nullptr;
    QCheckBox* cbAuto = nullptr;
    TRepeatControlView* fraRepeatControlWarmup1 = nullptr;
    TDspParView* fraUkz1 = nullptr;
    TDspParView* fraI2t1 = nullptr;
    QCheckBox* cbQmvResults = nullptr;
    QSpinBox* seCycleCounter = nullptr;
    QPushButton* Button1 = nullptr;
    TWorkbookView* F1Book = nullptr;

private:
    TfraQmvData& page_;
    // The DSP rows' display copies, refreshed from the page's rows.
    TfraUkz ukzShown_;
    TfraI2t i2tShown_;
};

}  // namespace vek
