// A main view for the bars' tests: its display records the updates it is asked for.
#pragma once

#include <vector>

#include "zem/app/app_view.h"
#include "zem/charts/display.h"

namespace zem::test {

class RecordingDisplay final : public CDisplay {
public:
    void Update(int flags) override { updates.push_back(flags); }
    std::vector<int> updates;
};

class FakeAppView final : public IAppView {
public:
    void ShowProject(CDataObject*, CDataObject*, CDataObject*) override {}
    CDisplay* Display() override { return &display; }
    bool IsProjectShown() override { return false; }
    void CloseProject() override {}
    void UpdateCommandStates() override {}
    void OnSyncDevice() override {}
    void RebuildValueFormats() override {}
    RecordingDisplay display;
};

}  // namespace zem::test
