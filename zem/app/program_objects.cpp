/*
 * Builds, publishes and tears down the objects that live for the whole run, held through one
 * file-local owning pointer. StartProgramObjects fills a local set step by step, hooks the caption
 * table, the language store and its refresh callback to it, and publishes it at the end, so
 * CurrentProgramObjects still answers null while the set is being built. StopProgramObjects first
 * takes the hooks away and then releases what they pointed at. The CZEMApp made on the way owns
 * the port list and the caption buffers that list is given.
 */
#include "zem/app/program_objects.h"

#include <cstdio>

#include "platform/window_messages.h"
#include "zem/base/lang_lookup.h"
#include "zem/base/trace_log.h"
#include "zem/charts/plot_captions.h"
#include "zem/db/database_convert.h"
#include "zem/devices/comm/com_port_list.h"
#include "zem/devices/control/com_port_source.h"
#include "zem/devices/control/device_type_table.h"
#include "zem/model/caption_table.h"
#include "zem/sql/engine_conversion.h"
#include "zem/ui/language_store.h"

namespace zem {

namespace {
std::unique_ptr<ProgramObjects> g_objects;
}  // namespace

// Members are initialised in the order of their declaration, so comPorts exists when freePorts is
// bound to it.
CZEMApp::CZEMApp()
    : comPorts(std::make_unique<CComPortList>()),
      freePorts(std::make_unique<ComPortFreePortSource>(*comPorts)) {
    // English captions serve until the first RefreshTextCaches overwrites the same buffers in
    // place.
    std::snprintf(channelTexts[0], sizeof channelTexts[0], "%s", "Channel 1");
    std::snprintf(channelTexts[1], sizeof channelTexts[1], "%s", "Channel 2");
    comPorts->SetChannelTexts(channelTexts[0], channelTexts[1]);
    SetFreePortSource(freePorts.get());
}

CZEMApp::~CZEMApp() {
    // The database is closed first, while the members of this object are still alive.
    CloseDatabase();
    if (languageLoaded_) g_languageStore.ClearLanguages();
    // The source is withdrawn only while it is still this object's; one installed by someone else
    // since then stays.
    if (&FreePortSource() == freePorts.get()) SetFreePortSource(nullptr);
}

void CZEMApp::RefreshTextCaches(CLanguageStore& store) {
    store.CopyText(10092, channelTexts[0], sizeof channelTexts[0]);
    store.CopyText(10093, channelTexts[1], sizeof channelTexts[1]);
    comPorts->FillSettingLists();
}

ProgramObjects& StartProgramObjects() {
    if (g_objects) return *g_objects;
    // The database factory converts outdated Access files through the schema tools.
    InstallEngineConversion();
    auto o = std::make_unique<ProgramObjects>();
    o->gdiplus = GdiPlusStartupRecord{};
    o->constructed.push_back("gdiplus");
    o->deviceTypes = &DeviceTypeTable();
    o->constructed.push_back("deviceTypes");
    o->app = std::make_unique<CZEMApp>();
    o->constructed.push_back("app");
    // The timer map, like messageHooks below, came to life with the struct; here its name just
    // takes its place in the order.
    o->constructed.push_back("timerThreads");
    o->plotCaptions = std::make_unique<CPlotCaptions>();
    SetCaptionTable(o->plotCaptions.get());
    o->constructed.push_back("plotCaptions");
    o->comMessage1 = vexo::RegisterWindowMessage("CSerialWnd_DefaultComMsg");
    o->constructed.push_back("comMessage1");
    o->comMessage2 = vexo::RegisterWindowMessage("CSerialWnd_DefaultComMsg2");
    o->constructed.push_back("comMessage2");
    o->socketLock = std::make_unique<std::recursive_mutex>();
    o->constructed.push_back("socketLock");
    o->traceLog = &g_traceLog;
    o->constructed.push_back("traceLog");
    o->constructed.push_back("messageHooks");
    o->languageStore = &g_languageStore;
    SetLanguageTexts(&g_languageStore);
    // The callback holds raw pointers to the app and the captions. They survive the move into
    // g_objects, because the pointees stay where they are, but the callback has to be removed
    // before either object is destroyed.
    g_languageStore.SetTextCacheRefresh([app = o->app.get(), captions = o->plotCaptions.get()] {
        captions->Load(false, false);
        app->RefreshTextCaches(g_languageStore);
    });
    o->constructed.push_back("languageStore");
    g_objects = std::move(o);
    return *g_objects;
}

std::vector<std::string> StopProgramObjects() {
    std::vector<std::string> gone;
    // A stop without a start, or a second stop, returns an empty list.
    if (!g_objects) return gone;
    auto& o = *g_objects;
    // Reverse order of construction; the device-type table needs no destruction.
    SetLanguageTexts(nullptr);
    // Dropped before plotCaptions and app are released below, since the callback uses both.
    g_languageStore.SetTextCacheRefresh(nullptr);
    o.languageStore = nullptr;
    gone.push_back("languageStore");
    o.messageHooks.clear();
    gone.push_back("messageHooks");
    o.traceLog = nullptr;
    gone.push_back("traceLog");
    o.socketLock.reset();
    gone.push_back("socketLock");
    SetCaptionTable(nullptr);
    o.plotCaptions.reset();
    gone.push_back("plotCaptions");
    o.timerThreads.clear();
    gone.push_back("timerThreads");
    o.app.reset();
    gone.push_back("app");
    // What is left are plain values and a pointer not owned here, so no further names are
    // reported.
    g_objects.reset();
    return gone;
}

ProgramObjects* CurrentProgramObjects() { return g_objects.get(); }

// Sets a flag in the start-up record; before StartProgramObjects there is no record and the call
// does nothing.
void InitGdiPlus() {
    if (g_objects) g_objects->gdiplus.suppressBackgroundThread = true;
}

void ShutdownGdiPlus() {}

}  // namespace zem
