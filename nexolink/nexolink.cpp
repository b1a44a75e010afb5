// The control module: class factories, registration in the settings store
// and the exported entry points.
#include "nexolink/nexolink.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <strings.h>

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "nexolink/ipcreceiverctl.h"
#include "nexolink/ipcsenderctl.h"
#include "nexolink/module.h"
#include "platform/settings.h"

namespace nexolink {

namespace {

// Raised and lowered by the constructors and destructors of the controls through ModuleLock;
// atomic, so a count from another thread is not lost.
std::atomic<int> g_live{0};

// One factory per control type. The new control counts itself in its constructor, and no pointer
// to it is kept here.
template <typename Control>
class ControlFactory final : public IClassFactory {
public:
    HResult CreateInstance(INexolinkControl** control) override {
        if (!control) return kE_POINTER;
        *control = new Control();
        return kS_OK;
    }
};

// Static objects handed out by address: callers must not delete them, and holding one does not
// count as a live control.
ControlFactory<CIPCReceiverCtrl> g_receiverFactory;
ControlFactory<CIPCSenderCtrl> g_senderFactory;

// One row per control, read by both RegisterClasses and UnregisterClasses, so a new row is written
// and removed without further code. The bitmap text becomes the number after the module path.
struct ControlClass {
    const char* classId;
    const char* progId;
    const char* typeName;
    const char* bitmap;
};
const ControlClass kControls[] = {
    {kReceiverClassId, kReceiverProgId, "IPCReceiver Control", "1"},
    {kSenderClassId, kSenderProgId, "IPCSender Control", "2"},
};

// Registered by class id and name only; the progId is used just when removing keys.
struct PageClass {
    const char* classId;
    const char* progId;
    const char* typeName;
};
const PageClass kPages[] = {
    {kReceiverPageClassId, "NEXOLINK.IPCReceiverPropPage.1", "IPCReceiver Property Page"},
    {kSenderPageClassId, "NEXOLINK.IPCSenderPropPage.1", "IPCSender Property Page"},
};

struct Interface {
    const char* id;
    const char* name;
};
const Interface kInterfaces[] = {
    {kReceiverDispatchId, "_DIPCReceiver"},
    {kReceiverEventsId, "_DIPCReceiverEvents"},
    {kSenderDispatchId, "_DIPCSender"},
    {kSenderEventsId, "_DIPCSenderEvents"},
};

constexpr char kDispatchProxy[] = "{00020420-0000-0000-C000-000000000046}";
constexpr char kVersion[] = "1.0";

using Values = std::vector<std::pair<std::string, std::string>>;

// Paths in the helpers below are relative to kClassesRoot; the prefix is added here once, so
// callers must not add it themselves.
std::string Full(const std::string& path) { return std::string(kClassesRoot) + "\\" + path; }

// Creates the key even when no values are given, as for the bare "Control" key. It stops at the
// first value that fails and leaves earlier ones written; cleaning up is left to
// DllRegisterServer.
bool WriteKey(const std::string& path, const Values& values = {}) {
    auto key = vexo::SettingsStore::CreateKey(vexo::Hive::LocalMachine, Full(path));
    if (!key) return false;
    for (auto& [name, text] : values)
        if (!key->SetString(name, text)) return false;
    return true;
}

// Removes a key tree; true when it is gone afterwards.
bool RemoveKey(const std::string& path) {
    const std::string full = Full(path);
    // A key that does not exist counts as removed, so unregistering twice succeeds.
    if (!vexo::SettingsStore::KeyExists(vexo::Hive::LocalMachine, full)) return true;
    return vexo::SettingsStore::DeleteKeyTree(vexo::Hive::LocalMachine, full);
}

std::string TypeLibKey() { return std::string("TypeLib\\") + kLibraryId; }

// An empty path means ModulePath failed; nothing is written then.
bool RegisterTypeLib(const std::string& module) {
    if (module.empty()) return false;
    const std::string lib = TypeLibKey() + "\\" + kVersion;
    // The help folder is the module's own: "/usr/lib/x.so" gives "/usr/lib".
    const std::string folder = module.substr(0, module.rfind('/'));
    if (!WriteKey(lib, {{"", kLibraryHelpText}}) || !WriteKey(lib + "\\0\\linux", {{"", module}}) ||
        !WriteKey(lib + "\\FLAGS", {{"", "2"}}) || !WriteKey(lib + "\\HELPDIR", {{"", folder}}))
        return false;
    for (auto& i : kInterfaces) {
        const std::string key = std::string("Interface\\") + i.id;
        if (!WriteKey(key, {{"", i.name}}) || !WriteKey(key + "\\ProxyStubClsid32", {{"", kDispatchProxy}}) ||
            !WriteKey(key + "\\TypeLib", {{"", kLibraryId}, {"Version", kVersion}}))
            return false;
    }
    return true;
}

// Removes this version's key first, then the library key only if no other version is left below
// it. RemoveKey stands before "&& ok" so that each removal is tried even after an earlier one
// failed.
bool UnregisterTypeLib() {
    bool ok = RemoveKey(TypeLibKey() + "\\" + kVersion);
    if (auto key = vexo::SettingsStore::OpenKey(vexo::Hive::LocalMachine, Full(TypeLibKey())))
        if (key->ListSubkeys().empty()) ok = RemoveKey(TypeLibKey()) && ok;
    for (auto& i : kInterfaces) ok = RemoveKey(std::string("Interface\\") + i.id) && ok;
    return ok;
}

// Writes the keys of each control in one short-circuit chain, so the first failure ends the work
// with some keys already present. For module "/usr/lib/x.so" the receiver's bitmap entry reads
// "/usr/lib/x.so, 1".
bool RegisterClasses(const std::string& module) {
    for (auto& c : kControls) {
        const std::string key = std::string("CLSID\\") + c.classId;
        if (!WriteKey(key, {{"", c.typeName}}) ||
            !WriteKey(key + "\\InprocServer32", {{"", module}, {"ThreadingModel", "Apartment"}}) ||
            !WriteKey(key + "\\ProgID", {{"", c.progId}}) || !WriteKey(key + "\\Control") ||
            !WriteKey(key + "\\ToolboxBitmap32", {{"", module + ", " + c.bitmap}}) ||
            !WriteKey(key + "\\MiscStatus", {{"", "0"}}) ||
            !WriteKey(key + "\\MiscStatus\\1", {{"", std::to_string(kMiscStatus)}}) ||
            !WriteKey(key + "\\TypeLib", {{"", kLibraryId}}) ||
            !WriteKey(key + "\\Version", {{"", kVersion}}) || !WriteKey(c.progId, {{"", c.typeName}}) ||
            !WriteKey(std::string(c.progId) + "\\CLSID", {{"", c.classId}}))
            return false;
    }
    // Property pages have no Linux form: their class ids and names only, nothing to create.
    for (auto& p : kPages)
        if (!WriteKey(std::string("CLSID\\") + p.classId, {{"", p.typeName}})) return false;
    return true;
}

// Goes on after a failure, so one stubborn key does not keep the others; the result is true only
// if all of them are gone.
bool UnregisterClasses() {
    bool ok = true;
    for (auto& c : kControls) {
        ok = RemoveKey(std::string("CLSID\\") + c.classId) && ok;
        ok = RemoveKey(c.progId) && ok;
    }
    for (auto& p : kPages) {
        ok = RemoveKey(std::string("CLSID\\") + p.classId) && ok;
        ok = RemoveKey(p.progId) && ok;
    }
    return ok;
}

}  // namespace

void ModuleLock(bool lock) {
    if (lock)
        ++g_live;
    else
        --g_live;
}

int LiveObjects() { return g_live.load(); }

// Asks the loader which file holds DllRegisterServer, a function of this module, then resolves
// links to an absolute path. It returns an empty string on failure, which makes registration end
// with kSELFREG_E_TYPELIB.
std::string ModulePath() {
    Dl_info info{};
    if (!::dladdr(reinterpret_cast<void*>(&DllRegisterServer), &info) || !info.dli_fname) return {};
    char buf[PATH_MAX];
    if (::realpath(info.dli_fname, buf)) return buf;
    return {};
}

}  // namespace nexolink

using namespace nexolink;

extern "C" {

// Writes the type library before the classes, whose TypeLib keys refer to it. The return code
// tells which of the two stages failed.
HResult DllRegisterServer() {
    const std::string module = ModulePath();
    if (!RegisterTypeLib(module)) {
        UnregisterTypeLib();  // nothing half-written stays behind
        return kSELFREG_E_TYPELIB;
    }
    if (!RegisterClasses(module)) {
        UnregisterClasses();
        return kSELFREG_E_CLASS;
    }
    return kS_OK;
}

// A failure in the type library stage returns before any class key is touched; since missing keys
// count as removed, the call can simply be repeated.
HResult DllUnregisterServer() {
    if (!UnregisterTypeLib()) return kSELFREG_E_TYPELIB;
    if (!UnregisterClasses()) return kSELFREG_E_CLASS;
    return kS_OK;
}

// Clears *factory before looking at the class id, so a caller that gets an error never sees an old
// pointer.
HResult DllGetClassObject(const char* classId, IClassFactory** factory) {
    if (!factory) return kE_POINTER;
    *factory = nullptr;
    if (!classId) return kCLASS_E_CLASSNOTAVAILABLE;
    // Class ids compare without regard to case, so hex digits may be written either way.
    if (::strcasecmp(classId, kReceiverClassId) == 0)
        *factory = &g_receiverFactory;
    else if (::strcasecmp(classId, kSenderClassId) == 0)
        *factory = &g_senderFactory;
    else
        return kCLASS_E_CLASSNOTAVAILABLE;
    return kS_OK;
}

// Only controls are counted; a caller that still holds just a factory gets kS_OK.
HResult DllCanUnloadNow() { return LiveObjects() == 0 ? kS_OK : kS_FALSE; }

}  // extern "C"
