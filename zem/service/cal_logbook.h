// The ZEM7200's logbook: the 48-byte record of one event, its event texts,
// and the report list that shows it, detailed on the calibration dialog's
// logbook page and brief in the device-information dialog. Both fill a list
// through IListRows; CListCtrlExRows puts it on an extended list control.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "zem/ui/list_ctrl_ex.h"

namespace zem {

class CCalDeviceData;
class ILanguageTexts;

// Extended list style: flat scroll bars.
constexpr int LVS_EX_FLATSB = 0x100;
// Full-row selection, grid lines and flat scroll bars: the style of every
// list of the calibration pages.
constexpr int kCalListStyle = LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_FLATSB;

// A report list as the service tools fill it. Row and column operations on a
// row or column that is not there do nothing.
class IListRows {
public:
    virtual ~IListRows() = default;
    virtual int GetRowCount() const = 0;
    virtual int GetColumnCount() const = 0;
    virtual void DeleteAllRows() = 0;
    // Column format LVCFMT_LEFT or LVCFMT_CENTER, width in pixels.
    virtual void InsertColumn(int column, const std::string& caption, int format, int width) = 0;
    // Appends a row whose first cell holds the text; returns its index.
    virtual int AppendRow(const std::string& text) = 0;
    virtual void SetCellText(int row, int column, const std::string& text) = 0;
    virtual void SetListStyle(int extendedStyle) = 0;
    // -1: no row.
    virtual void SetSelectionMark(int row) = 0;
    virtual int GetSelectionMark() const = 0;
    virtual void EnsureVisible(int row) = 0;
};

// IListRows over an extended list control (not owned).
class CListCtrlExRows final : public IListRows {
public:
    explicit CListCtrlExRows(CListCtrlEx& list) : list_(list) {}
    int GetRowCount() const override { return list_.GetItemCount(); }
    int GetColumnCount() const override { return list_.GetColumnCount(); }
    void DeleteAllRows() override { list_.DeleteAllItems(); }
    void InsertColumn(int column, const std::string& caption, int format, int width) override {
        list_.InsertColumn(column, caption, format, width);
    }
    int AppendRow(const std::string& text) override { return list_.InsertItem(list_.GetItemCount(), text); }
    void SetCellText(int row, int column, const std::string& text) override {
        list_.SetItemText(row, column, text);
    }
    void SetListStyle(int extendedStyle) override { list_.SetExtendedStyle(extendedStyle); }
    void SetSelectionMark(int row) override { list_.SetSelectionMark(row); }
    int GetSelectionMark() const override { return list_.GetSelectionMark(); }
    void EnsureVisible(int row) override { list_.EnsureVisible(row); }

private:
    CListCtrlEx& list_;
};

// One logbook record, decoded from its 48 little-endian bytes by offset.
struct CalLogbookEntry {
    static constexpr size_t kSize = 48;

    uint16_t Shown = 0;  // 0 marks a hidden entry
    uint16_t Code = 0;   // event code
    uint32_t Date = 0;   // device date word
    uint32_t Time = 0;   // device time word
    uint16_t HeightAD = 0;
    int16_t HeightUm = 0;
    uint16_t ForceAD = 0;
    uint16_t ForceGain = 0;
    uint16_t ForceF = 0;  // N
    uint16_t ForceH = 0;  // N
    uint16_t SupplyAD = 0;
    uint16_t SupplyVoltage = 0;  // 1/100 V
    uint16_t TemperatureAD = 0;
    int16_t Temperature = 0;  // 1/100 degree Celsius
    int32_t FirstCycles = 0;
    int32_t SecondCycles = 0;
    int16_t MotorPosition = 0;

    static CalLogbookEntry Decode(std::span<const uint8_t, kSize> bytes);
};

// Full-row selection, grid lines and flat scroll bars; the selection mark on
// the last row (-1 without rows), which is scrolled into view.
void FinishReportList(IListRows& list);

// Language text of an event code ("unknown" for a code without one).
std::string GetLogbookEventText(int code, ILanguageTexts& texts);

// Inserts the list's columns, all centred: number, date, event, and service
// cycles (brief), or with the fifteen value columns between event and
// service cycles (detailed). Captions come from the language texts.
void SetupLogbookColumns(IListRows& list, bool detailed, ILanguageTexts& texts);

// Refills the list from the device's logbook (at most its 1000 entries):
// hidden entries are left out of the brief list and marked " (H)" in the
// detailed one. The selection mark goes to the last row (-1 without rows),
// which is scrolled into view.
void FillLogbookList(const CCalDeviceData& data, IListRows& list, bool detailed, ILanguageTexts& texts);

}  // namespace zem
