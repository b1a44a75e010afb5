// Registration of the control module of a host's program folder, which zem
// and vekStation run at their start: when the receiver's or sender's class
// entry is missing or names another file than "<folder>/libnexolink.so",
// and that file exists, the library is loaded and its DllRegisterServer
// called, when it passes the module check (UntrustedModuleReason). A missing
// or untrusted library or a failed registration is a debug-sink line; the
// caller goes on (creating a control then reports the missing class).
#pragma once

#include <string>

namespace nexolink {

enum class ModuleRegistration {
    AlreadyRegistered,  // both entries name the library; nothing written
    Registered,         // DllRegisterServer succeeded
    LibraryMissing,     // no library in the folder; nothing written
    Failed,             // the library is not trusted, would not load or register
};

// folder: the program folder, with or without a trailing "/".
ModuleRegistration RegisterModuleOfFolder(const std::string& folder);

}  // namespace nexolink
