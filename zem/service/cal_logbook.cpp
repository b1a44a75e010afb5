/*
 * Turns the raw logbook records of the device block into the rows of a report list.
 * FillLogbookList decodes one record at a time, drops or marks the hidden ones and writes the
 * cells by column index. Those indexes fit only if SetupLogbookColumns has built the list with the
 * same detailed flag. Columns and event texts live in constant tables, and nothing is kept between
 * calls.
 */
#include "zem/service/cal_logbook.h"

#include <algorithm>

#include "zem/base/lang_lookup.h"
#include "zem/devices/control/cal/cal_device_data.h"
#include "zem/service/format_text.h"

namespace zem {

namespace {

// Low byte first: the bytes 0x34 0x12 give 0x1234.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// Each byte is widened to unsigned before its shift; left to promote to int, the top byte shifted
// by 24 would reach the sign bit.
uint32_t U32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

struct EventText {
    int code;
    int textId;
};
constexpr EventText kEventTexts[] = {{0, 2240},  {1, 2241},  {10, 2242}, {20, 2243}, {21, 2244},
                                     {22, 2245}, {23, 2246}, {30, 2247}, {31, 2248}, {32, 2249},
                                     {33, 2250}, {34, 2251}, {35, 2252}};
constexpr int kUnknownEventText = 2253;

struct Column {
    int textId;
    int width;
};
constexpr Column kLeadColumns[] = {{2220, 30}, {2221, 120}, {2222, 140}};
// The order is shared with the values in FillValueCells, so a column moved here has to move there
// too.
constexpr Column kValueColumns[] = {{2223, 50}, {2224, 50}, {2225, 50}, {2226, 50}, {2227, 60},
                                    {2228, 60}, {2229, 50}, {2230, 50}, {2231, 85}, {2232, 60},
                                    {2233, 60}, {2234, 75}, {2235, 50}, {2236, 65}, {2237, 60}};
constexpr Column kServiceCyclesColumn = {2238, 120};

// Detailed list: the first value column, and where the service cycles go.
constexpr int kFirstValueColumn = 3;
// Three lead columns and fifteen value columns put the service cycles at index 18.
constexpr int kDetailedServiceCycles = kFirstValueColumn + static_cast<int>(std::size(kValueColumns));
constexpr int kBriefServiceCycles = 3;

// The detailed value texts, one per value column; the headers "Accu-Voltage"
// and "Temperature" have no value of their own and stay empty.
void FillValueCells(IListRows& list, int row, const CalLogbookEntry& e) {
    const std::string values[] = {
        FormatText("%d", e.HeightAD),
        FormatText("%d", e.HeightUm),
        FormatText("%d", e.ForceAD),
        FormatText("%d", e.ForceGain),
        FormatText("%.3fKN", e.ForceF / 1000.0),
        FormatText("%.3fKN", e.ForceH / 1000.0),
        FormatText("%d", e.SupplyAD),
        FormatText("%.2fV", e.SupplyVoltage / 100.0),
        std::string(),  // Accu-Voltage
        FormatText("%d", e.TemperatureAD),
        FormatText("%.2f'C", e.Temperature / 100.0),
        std::string(),  // Temperature
        FormatText("%d", e.FirstCycles),
        FormatText("%d", e.SecondCycles),
        FormatText("%d", e.MotorPosition),
    };
    // Catches a value or column added on one side alone; it cannot catch a changed order.
    static_assert(std::size(values) == std::size(kValueColumns));
    // Value k belongs in column 3 + k, so the fifteen values fill columns 3 to 17.
    for (size_t k = 0; k < std::size(values); ++k)
        if (!values[k].empty()) list.SetCellText(row, kFirstValueColumn + static_cast<int>(k), values[k]);
}

}  // namespace

// The span's fixed size makes the caller supply exactly 48 bytes. The fields take bytes 0 to 41;
// the last six are not read.
CalLogbookEntry CalLogbookEntry::Decode(std::span<const uint8_t, kSize> bytes) {
    const uint8_t* b = bytes.data();
    CalLogbookEntry e;
    e.Shown = U16(b);
    e.Code = U16(b + 2);
    e.Date = U32(b + 4);
    e.Time = U32(b + 8);
    e.HeightAD = U16(b + 12);
    // The cast restores the sign of a value stored in two's complement: 0xFFFE becomes -2.
    e.HeightUm = static_cast<int16_t>(U16(b + 14));
    e.ForceAD = U16(b + 16);
    e.ForceGain = U16(b + 18);
    e.ForceF = U16(b + 20);
    e.ForceH = U16(b + 22);
    e.SupplyAD = U16(b + 24);
    e.SupplyVoltage = U16(b + 26);
    e.TemperatureAD = U16(b + 28);
    e.Temperature = static_cast<int16_t>(U16(b + 30));
    e.FirstCycles = static_cast<int32_t>(U32(b + 32));
    e.SecondCycles = static_cast<int32_t>(U32(b + 36));
    e.MotorPosition = static_cast<int16_t>(U16(b + 40));
    return e;
}

void FinishReportList(IListRows& list) {
    list.SetListStyle(kCalListStyle);
    // An empty list gives -1, which clears the mark and must not reach EnsureVisible.
    const int last = list.GetRowCount() - 1;
    list.SetSelectionMark(last);
    if (last >= 0) list.EnsureVisible(last);
}

// The text id starts as the unknown one and is replaced on a match, so a code outside the table
// still gets a text.
std::string GetLogbookEventText(int code, ILanguageTexts& texts) {
    int id = kUnknownEventText;
    for (const EventText& e : kEventTexts)
        if (e.code == code) id = e.textId;
    const char* text = texts.GetText(id);
    return text ? text : "";
}

void SetupLogbookColumns(IListRows& list, bool detailed, ILanguageTexts& texts) {
    int column = 0;
    // The lambda advances the shared column counter, so the order of the calls alone decides the
    // column indexes.
    const auto insert = [&](const Column& c) {
        const char* caption = texts.GetText(c.textId);
        list.InsertColumn(column++, caption ? caption : "", LVCFMT_CENTER, c.width);
    };
    for (const Column& c : kLeadColumns) insert(c);
    if (detailed)
        for (const Column& c : kValueColumns) insert(c);
    insert(kServiceCyclesColumn);
}

void FillLogbookList(const CCalDeviceData& data, IListRows& list, bool detailed, ILanguageTexts& texts) {
    list.DeleteAllRows();
    // The count is a word of the block, so it is held to the size of the Logbook array before it
    // bounds the loop.
    const int count = std::clamp(data.LogbookCount, 0, CCalDeviceData::kLogbookEntries);
    int n = 0;
    for (int i = 0; i < count; ++i) {
        const CalLogbookEntry e = CalLogbookEntry::Decode(data.Logbook[static_cast<size_t>(i)]);
        const bool hidden = e.Shown == 0;
        if (hidden && !detailed) continue;
        // Counts listed entries, not records: if the first record is hidden, the second is number
        // 1 in the brief list and 2 in the detailed one.
        ++n;
        const int row = list.AppendRow(FormatText("%d%s", n, hidden ? " (H)" : ""));
        if (row < 0) continue;
        const CalDate date = CCalDeviceData::UnpackDate(e.Date);
        const CalTime time = CCalDeviceData::UnpackTime(e.Time);
        list.SetCellText(row, 1,
                         FormatText("%.2d-%.2d-%.2d %.2d:%.2d:%.2d", date.Day, date.Month, date.Years,
                                    time.Hours, time.Minutes, time.Seconds));
        list.SetCellText(row, 2, GetLogbookEventText(e.Code, texts));
        if (detailed) FillValueCells(list, row, e);
        list.SetCellText(row, detailed ? kDetailedServiceCycles : kBriefServiceCycles,
                         FormatText("%d / %d", e.SecondCycles, e.FirstCycles));
    }
    FinishReportList(list);
}

}  // namespace zem
