// What the report tests share: a shell runner for the PDF readers, the
// pdfinfo field reader, JPEG segments, a recording printer and a fake view.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/document_opener.h"
#include "platform/ui_dispatcher.h"
#include "tests/support/recording_canvas.h"
#include "tests/support/recording_document_opener.h"
#include "tests/support/scripted_prompt.h"
#include "zem/charts/print_style.h"
#include "zem/charts/report_host.h"

namespace zem::test {

// Reads back what the report commands wrote and stands in for their surroundings. Shell runs a
// command line tool and returns its output, from which InfoField picks one value, while ReadBytes
// and Segment take a JPEG file apart. FakeReportHost answers a command from fields the test sets
// beforehand and records what was asked of it, handing out its RecordingPrinter while a printer
// counts as chosen. Functions wrapped by OnUiThread go through the relay to the pumped dispatcher.
inline std::string Shell(const std::string& command) {
    std::string out;
    // Error output is dropped and a failed start gives an empty string, so a missing tool shows up
    // as a failed comparison in the test.
    if (std::FILE* p = popen((command + " 2>/dev/null").c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

// The value of a "Key:   value" line of pdfinfo's output.
inline std::string InfoField(const std::string& info, const std::string& key) {
    // The key must start a line: it follows a newline, or stands at position 0 for the first line.
    // For "Pages:   5" the search for the value starts behind the colon, skips the blanks and
    // stops at the line's end, giving "5".
    const size_t at = info.find("\n" + key + ":") != std::string::npos
                          ? info.find("\n" + key + ":") + 1
                          : (info.rfind(key + ":", 0) == 0 ? 0 : info.npos);
    if (at == std::string::npos) return "<none>";
    const size_t v = info.find_first_not_of(' ', at + key.size() + 1);
    return info.substr(v, info.find('\n', v) - v);
}

inline std::vector<uint8_t> ReadBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The payload of the first segment with the marker (after its length).
inline std::vector<uint8_t> Segment(const std::vector<uint8_t>& jpeg, uint8_t marker) {
    // Starts behind the two-byte start-of-image marker; four bytes must remain for a marker and
    // its length.
    for (size_t i = 2; i + 4 <= jpeg.size();) {
        if (jpeg[i] != 0xFF) return {};
        // The big-endian length counts its own two bytes but not the marker: a length of 67 leaves
        // 65 payload bytes from i + 4 on.
        const size_t len = size_t(jpeg[i + 2]) << 8 | jpeg[i + 3];
        if (jpeg[i + 1] == marker && i + 2 + len <= jpeg.size())
            return {jpeg.begin() + long(i + 4), jpeg.begin() + long(i + 2 + len)};
        i += 2 + len;
    }
    return {};
}

// A printer whose pages are recording canvases.
class RecordingPrinter final : public IReportPrinter {
public:
    bool StartDoc(const std::string& name) override {
        // Recorded before the result is given, so a refused start still shows the name.
        docName = name;
        return startOk;
    }
    bool StartPage() override {
        pages.push_back(std::make_unique<vexo::test::RecordingCanvas>(size.cx, size.cy));
        return true;
    }
    vexo::ICanvas* PageCanvas() override { return pages.back().get(); }
    vexo::Size PageSize() const override { return size; }
    bool EndPage() override { return true; }
    bool EndDoc() override { return ended = true; }
    void AbortDoc() override { aborted = true; }

    vexo::Size size{3508, 2480};
    bool startOk = true;
    std::string docName;
    std::vector<std::unique_ptr<vexo::test::RecordingCanvas>> pages;
    bool ended = false;
    bool aborted = false;
};

class FakeReportHost : public IReportHost {
public:
    bool RunPrintStyle(CPrintStyle& style) override {
        ++dialogs;
        allowed.push_back(style.PrintAllAllowed());
        // A cancelled dialog leaves the style untouched, so it stays unaccepted.
        if (!answerOk) return false;
        style.OnInitDialog();
        if (printAll) style.OnPrintAll();
        style.OnOK(layout);
        return true;
    }
    ReportLayoutChoice& LayoutChoice() override { return choice; }
    CSessionContext* SessionContext() override { return context; }
    IReportPrinter* Printer() override { return printerChosen ? &printer : nullptr; }
    void RunPrintSetup() override {
        ++setups;
        printerChosen = setupChoosesPrinter;
    }
    vexo::IUserPrompt& Prompt() override { return prompt; }
    // Counts open wait cursors; 0 after a command means that begins and ends were paired.
    void BeginWaitCursor() override { ++waits; }
    void EndWaitCursor() override { --waits; }
    const CPicture* PrintLogo() override {
        if (logoThrows) throw std::runtime_error("print logo unreadable");
        return nullptr;
    }
    vexo::IDocumentOpener& Opener() override { return opener; }
    std::function<void()> OnUiThread(std::function<void()> fn) override { return relay.Wrap(std::move(fn)); }

    // The dialog's answer.
    bool answerOk = true;
    int layout = 0;
    bool printAll = false;
    std::vector<bool> allowed;
    int dialogs = 0;

    ReportLayoutChoice choice;
    CSessionContext* context = nullptr;
    RecordingPrinter printer;
    bool printerChosen = true;
    bool setupChoosesPrinter = false;
    int setups = 0;
    vexo::test::ScriptedPrompt prompt;
    int waits = 0;
    bool logoThrows = false;
    vexo::test::RecordingDocumentOpener opener;
    vexo::PumpedDispatcher ui;
    // Declared after the dispatcher it points to, so it is destroyed first.
    vexo::UiRelay relay{&ui};
};

}  // namespace zem::test
