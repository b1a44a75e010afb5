// Registration of the inter-process link controls of the program folder:
// when the receiver's or sender's class entry is missing or names another
// file than "<folder>/libnexolink.so", and that file exists, the library is
// loaded and its DllRegisterServer called, when it passes the module check
// (nexolink::UntrustedModuleReason). A missing or untrusted library or a
// failed registration is a debug-sink line; the caller goes on.
#pragma once

#include <string>

namespace zem {

enum class NexolinkRegistration {
    AlreadyRegistered,  // both entries name the library; nothing written
    Registered,         // DllRegisterServer succeeded
    LibraryMissing,     // no library in the folder; nothing written
    Failed,             // the library is not trusted, would not load or register
};

// folder: the program folder, with or without a trailing "/".
NexolinkRegistration RegisterNexolinkModule(const std::string& folder);

}  // namespace zem
