// Creating a Nexolink control by class id, for hosts: the class entry
// "CLSID\{...}\InprocServer32" in the settings store names the module; it is
// loaded with dlopen and asked for the class through its DllGetClassObject.
// Header-only, so a host runs (and can show its message) without the module.
#pragma once

#include <dlfcn.h>

#include <memory>
#include <string>

#include "nexolink/nexolink.h"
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

// Creates the control of classId. Null on failure, with the reason in *result:
// kREGDB_E_CLASSNOTREG (no entry, or one that does not name an absolute path),
// kE_MOD_NOT_FOUND (the library cannot be loaded), kE_PROC_NOT_FOUND (it has
// no factory), or the factory's own error.
inline std::unique_ptr<INexolinkControl> CreateControl(const std::string& classId,
                                                       HResult* result = nullptr) {
    HResult hr = kS_OK;
    std::unique_ptr<INexolinkControl> control;
    const std::string path = RegisteredServerPath(classId);
    if (path.empty() || path[0] != '/') {
        hr = kREGDB_E_CLASSNOTREG;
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
