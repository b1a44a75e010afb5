/*
 * Keeps one process-wide pointer to the installed caption table in an atomic, so that it can be
 * exchanged while other threads read it. Each text function loads the pointer once, tests that
 * copy and calls through it; the table has to outlive such a call.
 */
#include "zem/model/caption_table.h"

#include <atomic>

namespace zem {

namespace {
std::atomic<const ICaptionTable*> g_table{nullptr};
}  // namespace

void SetCaptionTable(const ICaptionTable* table) { g_table.store(table); }

const ICaptionTable* GetCaptionTable() { return g_table.load(); }

std::string CaptionText(int textId) {
    const ICaptionTable* table = g_table.load();
    return table ? table->Caption(textId) : std::string();
}

std::string ForceUnitCaptionText(int deviceType) {
    const ICaptionTable* table = g_table.load();
    return table ? table->ForceUnitCaption(deviceType) : std::string();
}

std::string WayUnitCaptionText() {
    const ICaptionTable* table = g_table.load();
    return table ? table->WayUnitCaption() : std::string();
}

}  // namespace zem
