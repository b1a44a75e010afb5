// Stand-ins of the main view's window and the application's frame for the
// tests that make a real CZEMView or CZEMApp: nothing drawn, nothing shown.
// A test that records a call derives and overrides it.
#pragma once

#include "zem/app/app_frame.h"
#include "zem/charts/plot_canvas.h"

namespace zem::test {

class NullPlotWindow : public IPlotWindow {
public:
    void RepaintNow() override {}
    vexo::ICanvas* PaintSurface() override { return nullptr; }
};

class NullAppFrame : public IAppFrame {
public:
    bool CreateMainFrame() override { return true; }
    void InitBars() override {}
    void TranslateFrame() override {}
    void ShowMainWindow() override {}
    void CloseMainWindow() override {}
    void ShowMotorBar(bool) override {}
    bool PrintSetup() override { return false; }
};

}  // namespace zem::test
