/*
 * Passes a serial window message on to the link of the device registered for that message's slot.
 */
#include "tests/support/control/recording_link_host.h"

#include "platform/window_messages.h"

namespace zem::test {

intptr_t RecordingLinkHost::OnSerialMessage(uint32_t message, uintptr_t wParam, intptr_t) {
    int32_t slot = 0;
    if (message == vexo::RegisterWindowMessage("CSerialWnd_DefaultComMsg")) slot = 1;
    if (message == vexo::RegisterWindowMessage("CSerialWnd_DefaultComMsg2")) slot = 2;
    auto it = serial.find(slot);
    // Looked up with find, because operator[] would add an empty slot to the map.
    ILinkDevice* device = it == serial.end() ? nullptr : it->second;
    if (IsClosing() || !device || !device->Link()) return 0;
    // Transmit-empty before received bytes, as the view does.
    if (wParam & EV_TXEMPTY) device->Link()->FinishTransmit();
    // Both bits can be set in one message, and then both steps run.
    if (wParam & 1) device->Link()->OnSerialEvent();
    return 0;
}

}  // namespace zem::test
