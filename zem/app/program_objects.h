// The objects ZEM keeps for the whole run, created by one explicit start-up
// call in a fixed order and destroyed in the reverse order.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "zem/base/one_based_array.h"
#include "zem/ui/menu_translation.h"

namespace vexo {
class IFileChooser;
}

namespace zem {

class CDeviceTypeTable;
class CPlotCaptions;
class CLanguageStore;
class CTraceLog;
class CDBDatabase;
class CComPortList;
class ComPortFreePortSource;
class CRootTable;
class CDataObject;
class DBChildren;
class IAppView;
class IAppFrame;
class IDialogBars;
class ISplashScreen;

// Graphics start-up record: plain data, no start-up needed on Linux.
struct GdiPlusStartupRecord {
    uint32_t version = 1;
    void* debugCallback = nullptr;
    bool suppressBackgroundThread = false;
    bool suppressExternalCodecs = false;
};

// The application object as far as start-up needs it before the shell
// exists: its members are cleared; the COM-port list (and its scanner) is
// made with it, before the main window and the language, and goes with it.
class CZEMApp {
public:
    CZEMApp();
    ~CZEMApp();
    std::string programFolder;
    CDBDatabase* database = nullptr;

    std::unique_ptr<CComPortList> comPorts;
    // Serves the ports of comPorts to new device records while the app lives.
    std::unique_ptr<ComPortFreePortSource> freePorts;
    // Captions "Channel 1" and "Channel 2" (texts 10092, 10093), at which the
    // port list's channel names point.
    char channelTexts[2][255] = {};
    // After a change of language or placeholders: the channel captions from
    // the store, then the port list's setting lists.
    void RefreshTextCaches(CLanguageStore& store);

    // ---- start-up, the project database and the projects ----
    // Injected before InitInstance, not owned: the splash, the main window,
    // the file chooser of the external-database command (null: none).
    ISplashScreen* m_splash = nullptr;
    IAppFrame* m_frame = nullptr;
    vexo::IFileChooser* m_fileChooser = nullptr;

    // The open project database; every pointer is null while none is open.
    CRootTable* m_root = nullptr;  // owned; deleting it closes the database
    CDataObject* m_rootRow = nullptr;
    DBChildren* m_projects = nullptr;
    DBChildren* m_devices = nullptr;
    CDataObject* m_parameters = nullptr;
    DBChildren* m_operators = nullptr;
    COneBasedArray<CMenuTextEntry> m_menuTextEntries;
    IAppView* m_view = nullptr;           // not owned; set when the view exists
    IDialogBars* m_dialogBars = nullptr;  // not owned; set by the frame with its bars
    bool m_externalDatabase = false;
    std::string m_programFolder;  // ends in "/"
    std::string m_databasePath;   // as stored in the settings; may be empty or relative
    int m_placeholderDevice2 = 0;
    int m_placeholderDevice1 = 0;
    int m_placeholderActiveDevice2 = 0;
    int m_placeholderActiveDevice1 = 0;
    bool m_printDCAttached = false;
    std::string m_lastAuthor;

    // The start-up; false ends the program.
    bool InitInstance();
    bool ReadDatabasePath();
    bool WriteDatabasePath();
    // path null or empty: the own project database. An external one is opened
    // read-only and never written.
    bool OpenProjectDatabase(const char* path, bool showProjectsDialog);
    void LoadUnitSettings();
    void OpenProject(CDataObject* project, CDataObject* session, bool isNew);
    void ShowMotorBar(bool show);
    // Deletes the object tree (closing its database) and nulls every pointer into it.
    void CloseDatabase();

    void OnProjectNew();
    void OnProjectOpen();
    void OnViewExternalDatabase();
    void OnCloseExternalDatabase();
    void OnFilePrintSetup();
    void OnAppAbout();

private:
    bool languageLoaded_ = false;
};

struct ProgramObjects {
    GdiPlusStartupRecord gdiplus;                      // 1
    const CDeviceTypeTable* deviceTypes = nullptr;     // 2
    std::unique_ptr<CZEMApp> app;                      // 3
    std::map<int, void*> timerThreads;                 // 4 timer id -> thread
    std::unique_ptr<CPlotCaptions> plotCaptions;       // 5
    uint32_t comMessage1 = 0;                          // 6 "CSerialWnd_DefaultComMsg"
    uint32_t comMessage2 = 0;                          // 7 "CSerialWnd_DefaultComMsg2"
    std::unique_ptr<std::recursive_mutex> socketLock;  // 8
    CTraceLog* traceLog = nullptr;                     // 9
    std::map<void*, void*> messageHooks;               // 10 window -> hook entry
    CLanguageStore* languageStore = nullptr;           // 11

    // Names of the objects in the order they came to life.
    std::vector<std::string> constructed;
};

// Creates the program-wide objects once, in order; later calls return them.
ProgramObjects& StartProgramObjects();
// Destroys them in reverse order (the device-type table stays) and returns
// the names in the order they went.
std::vector<std::string> StopProgramObjects();
// Null before start and after stop.
ProgramObjects* CurrentProgramObjects();

// Graphics start and stop: nothing to start on Linux; kept so start-up
// reads as it does on Windows.
void InitGdiPlus();
void ShutdownGdiPlus();

}  // namespace zem
