// Creating a Nexolink control by class id, for hosts: the class entry
// "CLSID\{...}\InprocServer32" in the settings store names the module; it is
// loaded with dlopen and asked for the class through its DllGetClassObject.
// Header-only, so a host runs (and can show its message) without the module.
#pragma once

#include <dlfcn.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "nexolink/nexolink.h"
#include "platform/debug_sink.h"
#include "platform/file_trust.h"
#include "platform/settings.h"

namespace nexolink {

inline std::string ClassKeyPath(const std::string& classId) {
    return std::string(kClassesRoot) + "\\CLSID\\" + classId;
}

// The library registered for a class id; empty when the class is not registered.
inline std::string RegisteredServerPath(const std::string& classId) {
    auto key =
        vexo::SettingsStore::OpenKey(vexo::Hive::LocalMachine, ClassKeyPath(classId) + "\\InprocServer32");
    if (!key) return {};
    return key->GetString("").value_or("");
}

// Why the module file may not be loaded, "" when it may: loaded code runs as
// the host's user, so the file and its folder must be root's or the user's
// own and writable by nobody else.
inline std::string UntrustedModuleReason(const std::string& path) {
    return vexo::CheckTrustedFile(path, vexo::TrustedOwner::RootOrUser);
}

// Creates the control of classId. Null on failure, with the reason in *result:
// kREGDB_E_CLASSNOTREG (no entry, or one that does not name an absolute path),
// kE_ACCESSDENIED (the file is not trusted, see UntrustedModuleReason; the
// reason goes to the debug sink), kE_MOD_NOT_FOUND (the library cannot be
// loaded), kE_PROC_NOT_FOUND (it has no factory), or the factory's own error.
inline std::unique_ptr<INexolinkControl> CreateControl(const std::string& classId,
                                                       HResult* result = nullptr) {
    HResult hr = kS_OK;
    std::unique_ptr<INexolinkControl> control;
    const std::string path = RegisteredServerPath(classId);
    std::string untrusted;
    if (path.empty() || path[0] != '/') {
        hr = kREGDB_E_CLASSNOTREG;
    } else if (::access(path.c_str(), F_OK) == 0 && !(untrusted = UntrustedModuleReason(path)).empty()) {
        vexo::DebugPrintf("Nexolink: %s is not loaded: %s", path.c_str(), untrusted.c_str());
        hr = kE_ACCESSDENIED;
    } else if (void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        auto getClassObject =
            reinterpret_cast<NexolinkGetClassObjectFn>(::dlsym(module, "DllGetClassObject"));
        IClassFactory* factory = nullptr;
        INexolinkControl* created = nullptr;
        if (!getClassObject) {
            hr = kE_PROC_NOT_FOUND;
        } else if ((hr = getClassObject(classId.c_str(), &factory)) == kS_OK && factory) {
            hr = factory->CreateInstance(&created);
        } else if (hr == kS_OK) {
            hr = kCLASS_E_CLASSNOTAVAILABLE;
        }
        if (hr == kS_OK && created) {
            control.reset(created);  // the module stays loaded while controls may live
        } else {
            if (hr == kS_OK) hr = kCLASS_E_CLASSNOTAVAILABLE;
            ::dlclose(module);
        }
    } else {
        hr = kE_MOD_NOT_FOUND;
    }
    if (result) *result = hr;
    return control;
}

}  // namespace nexolink
