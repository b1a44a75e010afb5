/*
 * Runs a file conversion through a function pointer that another layer installs.
 * ConvertDatabaseFile opens the source, hands it to that function, closes it and passes the new
 * database on to the caller. Every failure, exceptions included, comes back as null.
 */
#include "zem/db/database_convert.h"

#include <atomic>

#include "platform/debug_sink.h"
#include "zem/db/database.h"
#include "zem/db/database_factory.h"

namespace zem {

namespace {
std::atomic<DBEngineConverter> g_converter{nullptr};
}  // namespace

void SetEngineConverter(DBEngineConverter converter) { g_converter = converter; }

DBEngineConverter GetEngineConverter() { return g_converter; }

std::unique_ptr<CDBDatabase> ConvertDatabaseFile(const std::string& path, int targetEngine,
                                                 DBTextLookup lookup) {
    // Read once, so that the test and the call below use the same pointer even if
    // SetEngineConverter runs in between.
    const DBEngineConverter converter = g_converter;
    if (!converter) {
        vexo::DebugOutput("CONVERT: no engine conversion installed\n");
        return nullptr;
    }
    try {
        // The source is opened read-only on its own: nothing is written to it.
        std::unique_ptr<CDBDatabase> source = OpenDatabase(path, DBEngineUnknown, true, nullptr, false, false,
                                                           true, false, lookup, false, false, false);
        if (!source) return nullptr;
        std::unique_ptr<CDBDatabase> target = converter(source.get(), targetEngine);
        source->Close();
        return target;
    } catch (...) {
        return nullptr;
    }
}

}  // namespace zem
