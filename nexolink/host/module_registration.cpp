/*
 * Compares the class entries of the receiver and sender with the library in the given folder, and
 * loads that library only when one of them differs. The file must exist and pass the module check
 * before dlopen, because loading already runs its code. The module does its own registering, and
 * is unloaded again whatever the outcome.
 */
#include "nexolink/host/module_registration.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "nexolink/create_control.h"
#include "platform/debug_sink.h"

namespace nexolink {

namespace {

constexpr char kLibraryName[] = "libnexolink.so";

// The path with symbolic links resolved; the path itself when it cannot be.
std::string RealPath(const std::string& path) {
    char buffer[PATH_MAX];
    return ::realpath(path.c_str(), buffer) ? std::string(buffer) : path;
}

// A link and its target count as the same library, since both sides are resolved when the plain
// strings differ. An unregistered class gives false.
bool NamesLibrary(const std::string& classId, const std::string& library) {
    const std::string entry = RegisteredServerPath(classId);
    return !entry.empty() && (entry == library || RealPath(entry) == RealPath(library));
}

}  // namespace

ModuleRegistration RegisterModuleOfFolder(const std::string& folder) {
    std::string library = folder;
    if (library.empty() || library.back() != '/') library += '/';
    library += kLibraryName;
    // This comes before any look at the file, so AlreadyRegistered says nothing about whether the
    // library still exists.
    if (NamesLibrary(kReceiverClassId, library) && NamesLibrary(kSenderClassId, library))
        return ModuleRegistration::AlreadyRegistered;
    struct stat st {};
    if (::stat(library.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        vexo::DebugPrintf("Nexolink: %s not found, controls not registered", library.c_str());
        return ModuleRegistration::LibraryMissing;
    }
    if (const std::string why = UntrustedModuleReason(library); !why.empty()) {
        vexo::DebugPrintf("Nexolink: %s is not loaded: %s", library.c_str(), why.c_str());
        return ModuleRegistration::Failed;
    }
    // RTLD_NOW makes an unresolved symbol fail here, with a dlerror text, instead of in the middle
    // of registering.
    void* module = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* why = ::dlerror();
        vexo::DebugPrintf("Nexolink: cannot load %s: %s", library.c_str(), why ? why : "");
        return ModuleRegistration::Failed;
    }
    using RegisterFn = HResult (*)();
    auto registerServer = reinterpret_cast<RegisterFn>(::dlsym(module, "DllRegisterServer"));
    ModuleRegistration result = ModuleRegistration::Failed;
    if (!registerServer) {
        vexo::DebugPrintf("Nexolink: %s has no DllRegisterServer", library.c_str());
    } else if (const HResult hr = registerServer(); hr != kS_OK) {
        vexo::DebugPrintf("Nexolink: DllRegisterServer of %s failed (0x%08x)", library.c_str(),
                          static_cast<unsigned>(hr));
    } else {
        result = ModuleRegistration::Registered;
    }
    ::dlclose(module);
    return result;
}

}  // namespace nexolink
