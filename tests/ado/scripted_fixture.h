// Shared pieces of the tests against the scripted provider: column
// descriptions for its answers and a fixture that installs a fresh provider
// in place of the Access provider.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/ado/scripted_provider.h"

namespace vexo::ado {

inline ColumnInfo Column(const char* name, DataTypeEnum type, int32_t size) {
    ColumnInfo c;
    c.name = name;
    c.type = type;
    c.definedSize = size;
    return c;
}

class ScriptedProviderFixture : public ::testing::Test {
protected:
    std::shared_ptr<ScriptedProvider> provider_ = std::make_shared<ScriptedProvider>();
    ScopedProvider installed_{provider_};
};

}  // namespace vexo::ado
