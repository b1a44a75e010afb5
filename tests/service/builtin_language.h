// A language store of its own with the built-in table loaded (English first,
// German second); a prompt the load might raise is caught.
#pragma once

#include "tests/support/scripted_prompt.h"
#include "tests/support/temp_dir.h"
#include "zem/ui/language_store.h"

namespace zem::test {

struct BuiltInLanguage {
    BuiltInLanguage() { loaded = store.Load(dir.path().c_str()); }

    vexo::test::TempDir dir;  // without a Languages.db
    vexo::test::ScriptedPrompt prompt;
    vexo::test::ScopedPrompt scope{prompt};
    CLanguageStore store;
    bool loaded = false;
};

}  // namespace zem::test
