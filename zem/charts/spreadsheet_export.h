// The session export of command 32817: one row per curve of the selected
// session (position, date, device 1's force and height, device 2's force and
// the temperature) as a worksheet of "<project>.xls" in the program folder,
// copied into "<project>.csv" with ";" between the fields; the user is told
// where the text file is, and it is opened.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vexo {
class IDocumentOpener;
class UiRelay;
}  // namespace vexo

namespace zem {

class CCalculations;
class CDataObject;
class CSessionContext;
class CStatisticSeries;
class IDeviceView;

constexpr int kTextSpreadsheetNotOpened = 10127;  // "Mircosoft Excel not installed!"
constexpr int kTextExportFile = 10128;            // "File:"
constexpr int kTextExportSavedIn = 10129;         // "saved in:"
constexpr size_t kExportSheetNameLength = 25;

// The series of one device that the rows read; a missing series gives 0.
struct ExportDeviceSeries {
    const CStatisticSeries* force = nullptr;
    const CStatisticSeries* height = nullptr;
    const CStatisticSeries* temperature = nullptr;
    // The series of the calculations; none for null calculations.
    static ExportDeviceSeries Of(const CCalculations* calculations);
};

// How the cells are written: without device 1 its three cells stay empty.
struct ExportRowFormat {
    bool device1 = true;
    std::string force = "%5.2f";   // device 1's force format, also used for device 2's force
    std::string height = "%5.3f";  // device 1's height format
    double forceFactor1 = 1.0;
    double forceFactor2 = 1.0;
    double wayFactor = 1.0;
};

// The rows of the sheet, asked for curve by curve from position 1 on. Each
// device keeps a cursor into its force series that carries over from one
// curve to the next; a curve without an entry in a series gets 0.
class CExportRowBuilder {
public:
    CExportRowBuilder(const ExportDeviceSeries& device1, const ExportDeviceSeries& device2,
                      ExportRowFormat format);
    // The six cells of the curve at position i with its date text.
    std::vector<std::string> Row(int i, const std::string& date);

private:
    struct Values {
        double force = 0.0, height = 0.0, temperature = 0.0;
    };
    static Values Find(const ExportDeviceSeries& series, int* cursor, int i);

    ExportDeviceSeries device1_, device2_;
    ExportRowFormat format_;
    int cursor1_ = 1;
    int cursor2_ = 1;
};

// The headers (captions of the current language) and the column types.
std::vector<std::string> SpreadsheetExportHeaders();
std::vector<std::string> SpreadsheetExportTypes();

// "<folder><name>", or "<folder><name>(n)" with the first n from 1 for which
// neither the ".xls" nor the ".csv" file exists; folder ends in "/".
std::string SpreadsheetExportBase(const std::string& folder, const std::string& name);
// The session's safe description, cut to its first 25 characters.
std::string SpreadsheetSheetName(CDataObject* session);
// What the user reads before a session of more rows than a workbook holds is
// exported: the workbook gets the first fits rows, the text file all of them.
std::string SpreadsheetRowLimitText(const std::string& workbook, const std::string& text, int rows, int fits);

// Command 32817 on the view's session context. folder is the program
// folder (a trailing "/" is added when missing); the view shows the
// messages in its message window; the opener opens the text file, and when
// no program does, the message names the file. With a relay, a failure the
// opener reports later reaches the view on the UI thread. The caller shows
// the wait cursor around it.
void ExportSessionToSpreadsheet(CSessionContext* context, const std::string& programFolder, IDeviceView& view,
                                vexo::IDocumentOpener& opener, const vexo::UiRelay* relay = nullptr);

}  // namespace zem
