// Task machines of the families whose sequences are not built yet: a step
// only takes the reply and asks the device nothing. It leaves the change
// flags alone, so a status request of Activate is not lost to a machine
// that does not run. A family's own machine replaces its line here.
#include "zem/devices/control/hardware.h"

namespace zem {

namespace {
int TakeReply(CHardware& device, int received) {
    device.LastReply = received ? device.LastCommand : 0;
    return 0;
}
}  // namespace

int CHardware::RunUVOTask(int, int received) { return TakeReply(*this, received); }
int CHardware::RunSLETask(int, int received) { return TakeReply(*this, received); }

}  // namespace zem
