// Rules of the "Debug - Information" window: its contents, the one-window slot
// of the main view (service command 32145) and the global open flag. The dialog
// itself implements IDebugWindow on top of CDebugLines.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zem {

// True while the debug window exists. UI thread only.
extern bool g_debugWindowOpen;

constexpr int kDebugDialogId = 102;
constexpr int kDebugGroupBoxId = 1160;
constexpr int kDebugListBoxId = 1159;
constexpr int kDebugClearButtonId = 10;
constexpr int kDebugOkButtonId = 8;
constexpr const char* kDebugCaption = "Debug - Information";
constexpr const char* kDebugGroupText = "Device Data / Calculations:";
constexpr const char* kDebugClearText = "Clear";
constexpr const char* kDebugOkText = "Ok";

// The list of the window: lines and the selected line.
class CDebugLines {
public:
    // Appends the text and selects the last line.
    void AddLine(const std::string& text);
    // Empties the list.
    void OnClear();
    const std::vector<std::string>& GetLines() const { return lines_; }
    // 0-based list position of the selected line, -1 when none.
    int GetSelection() const { return selection_; }

private:
    std::vector<std::string> lines_;
    int selection_ = -1;
};

class IDebugWindow {
public:
    virtual ~IDebugWindow() = default;
    virtual void AddLine(const std::string& text) = 0;
    // Texts anew in the current language (caption text id).
    virtual void Retranslate(int /*textId*/) {}
};

// The main view's hold on the one debug window.
class CDebugWindowSlot {
public:
    using Factory = std::function<std::unique_ptr<IDebugWindow>()>;
    explicit CDebugWindowSlot(Factory factory);
    ~CDebugWindowSlot();
    CDebugWindowSlot(const CDebugWindowSlot&) = delete;
    CDebugWindowSlot& operator=(const CDebugWindowSlot&) = delete;

    // Service command: nothing while a window is open; otherwise creates one and
    // sets the flag. True when a window was created.
    bool Open();
    // "Ok": clears the flag and deletes the window.
    void OnOk();
    // Shutdown of the view: deletes a window still open and clears the flag.
    void Shutdown();
    IDebugWindow* GetWindow() const { return window_.get(); }

private:
    Factory factory_;
    std::unique_ptr<IDebugWindow> window_;
};

// Passes a line to the open window, if any (the trace object's way in).
void DebugWindowAddLine(const char* text);

}  // namespace zem
