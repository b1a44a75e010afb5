// The program's wait cursor: Qt's override cursor, stacked as the pairs nest.
#pragma once

#include "zem/app/wait_cursor.h"

namespace zem::qt {

class QtWaitCursor final : public IWaitCursor {
public:
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
};

}  // namespace zem::qt
