// The main view in a process of its own, for the kill test: the project of
// the database in the program folder shown with its ZEM analyser on the
// port the settings name, the telegrams the device sends pumped through the
// view, and every few curves the menu's save answered "saved". It writes
// one line to stdout for each step the player waits for:
//   ready                      the port is open, curves may come
//   row <n>                    curve n has its values (the result may follow)
//   curve <n>                  curve n has its result
//   commit <n> <digest> ...    the save of curves 1..n has been committed;
//                              one digest a curve (FNV-1a of "ForceValues", hex)
// It ends by itself after its time limit.
//
//   view_driver <program folder> <curves per save> <seconds>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "platform/canvas.h"
#include "platform/clock.h"
#include "platform/program_folder.h"
#include "platform/settings.h"
#include "platform/timer_host.h"
#include "platform/ui_dispatcher.h"
#include "platform/user_prompt.h"
#include "tests/support/recording_canvas.h"
#include "zem/app/dialog_host.h"
#include "zem/app/program_objects.h"
#include "zem/app/session_dialogs.h"
#include "zem/app/zem_view.h"
#include "zem/charts/plot_canvas.h"
#include "zem/db/data_record.h"
#include "zem/devices/comm/device_link.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/session_context.h"
#include "zem/model/data_object.h"

namespace {

using namespace zem;

class NoWindow final : public IPlotWindow {
public:
    void RepaintNow() override {}
    vexo::ICanvas* PaintSurface() override { return nullptr; }
};

class QuietMessage final : public IMessageWindow {
public:
    CMessageModel& Model() override { return model_; }
    void UpdateText() override {}
    void Show() override {}
    void Destroy() override { delete this; }

private:
    CMessageModel model_;
};

// The user saves every session the view offers.
class SavingDialogs final : public IDialogHost {
public:
    int DoModal(CDialogModel& model) override {
        auto* dialog = dynamic_cast<CSaveSession*>(&model);
        if (!dialog) return vexo::IDCANCEL;
        dialog->OnInitDialog();
        dialog->m_name = "kill test";
        dialog->m_operator = "driver";
        return dialog->OnOK() ? vexo::IDOK : vexo::IDCANCEL;
    }
};

std::string Digest(CDataObject* curve) {
    const DBBlob* blob = curve ? curve->GetRecord()->GetBlob("ForceValues") : nullptr;
    uint64_t h = 1469598103934665603ull;
    for (uint32_t i = 0; blob && blob->bytes && i < blob->count; ++i) {
        h ^= blob->bytes[i];
        h *= 1099511628211ull;
    }
    char text[24];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: view_driver <program folder> <curves per save> <seconds>\n");
        return 2;
    }
    const std::string folder = argv[1];
    const int perSave = std::max(1, std::atoi(argv[2]));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(argv[3]));

    vexo::OverrideProgramFolder(folder);
    vexo::test::RecordingSurfaceFactory surfaces;
    vexo::test::ScopedSurfaceFactory surfaceScope(&surfaces);
    SavingDialogs dialogs;
    SetDialogHost(&dialogs);

    CZEMApp app;
    app.m_programFolder = folder + "/";
    if (!app.OpenProjectDatabase(nullptr, false) || !app.m_projects || app.m_projects->GetCount() < 1) {
        std::fprintf(stderr, "view_driver: no project database in %s\n", folder.c_str());
        return 3;
    }
    vexo::VirtualClock clock;
    vexo::VirtualTimerHost timers(clock);
    vexo::PumpedDispatcher dispatcher;
    NoWindow window;
    int result = 0;
    {
        CZEMView view(&app, &timers, &dispatcher, &window,
                      [](std::function<void()>) { return new QuietMessage; });
        view.OnCreate(800, 600);
        // The driver's timers do not run: each telegram's curves are committed at once.
        view.SetCurveCommitInterval(0);
        view.ShowProject(app.m_projects->GetItem(1), nullptr, app.m_rootRow);
        CSessionContext* context = view.Display()->Context();
        CHardware* device = context ? context->GetFirstDevice() : nullptr;
        CDeviceLink* link = device ? device->GetLink() : nullptr;
        if (!link) {
            std::fprintf(stderr, "view_driver: no device link\n");
            return 4;
        }
        link->RequestConnect(0);
        auto pumpUntil = [&](const std::function<bool()>& done) {
            while (!done()) {
                if (std::chrono::steady_clock::now() > end) return false;
                if (!dispatcher.PumpOne()) dispatcher.WaitForPending(std::chrono::milliseconds(10));
            }
            return true;
        };
        if (!pumpUntil([&] { return link->ConnectDone(); }) || !link->Connected()) {
            std::fprintf(stderr, "view_driver: the port does not open\n");
            return 5;
        }
        // The curves come unasked, as in the measuring state; the task machine
        // stays idle, so that no request of its own crosses the crimps.
        device->TaskState = -1;
        context->Selection().Measuring = 1;
        std::printf("ready\n");
        std::fflush(stdout);

        int counted = 0, rows = 0;
        while (std::chrono::steady_clock::now() < end) {
            if (!dispatcher.PumpOne()) dispatcher.WaitForPending(std::chrono::milliseconds(10));
            CDataObject* session = context->GetNewestSession();
            DBChildren* curves = session ? session->GetChildListByName("CURVES") : nullptr;
            const int n = curves ? curves->GetCount() : 0;

            if (n > rows) {
                rows = n;
                std::printf("row %d\n", n);
                std::fflush(stdout);
            }
            // A curve is complete once its result has been stored.
            if (n <= counted || device->LastCommand != 'D') continue;
            counted = n;
            std::printf("curve %d\n", n);
            std::fflush(stdout);
            if (n % perSave) continue;
            view.SaveSession(CSessionContext::kUnsavedForSave);
            std::string line = "commit " + std::to_string(n);
            for (int i = 1; i <= n; ++i) line += " " + Digest(curves->GetItem(i));
            std::printf("%s\n", line.c_str());
            std::fflush(stdout);
        }
        view.Shutdown();
    }
    SetDialogHost(nullptr);
    app.CloseDatabase();
    return result;
}
