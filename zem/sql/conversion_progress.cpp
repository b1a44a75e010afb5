/*
 * Keeps one process-wide factory for progress windows, guarded by a mutex, and formats the row
 * counter of a copy. A conversion asks for a window through CreateConversionProgressWindow and
 * gets null when no factory is installed, so it must work without one.
 */
#include "zem/sql/conversion_progress.h"

#include <mutex>

#include "zem/base/text_helpers.h"

namespace zem {

namespace {

// A local static is built on first use, so a factory can be installed even while other globals are
// still being initialised.
std::mutex& FactoryLock() {
    static std::mutex lock;
    return lock;
}

ConversionProgressFactory& Factory() {
    static ConversionProgressFactory factory;
    return factory;
}

}  // namespace

void SetConversionProgressFactory(ConversionProgressFactory factory) {
    std::lock_guard<std::mutex> guard(FactoryLock());
    Factory() = std::move(factory);
}

std::unique_ptr<IConversionProgressWindow> CreateConversionProgressWindow() {
    ConversionProgressFactory factory;
    {
        std::lock_guard<std::mutex> guard(FactoryLock());
        // The factory is copied under the lock and called after its release, so window creation
        // does not block other threads, and a factory that installs another one does not deadlock.
        factory = Factory();
    }
    return factory ? factory() : nullptr;
}

std::string FormatCopyProgress(int done, int total, double percent) {
    return FormatIntStd(done, 6) + " / " + FormatIntStd(total, 6) + "      [ " +
           FormatDoubleStd(percent, 3, 0) + "% ]";
}

}  // namespace zem
