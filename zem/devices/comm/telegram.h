// The operations every telegram class of every device family offers: the
// link reads and writes a telegram's bytes through them, whatever its family.
#pragma once

#include <cstdint>

namespace zem {

class ITelegram {
public:
    virtual ~ITelegram() = default;
    // Sets the telegram's data to zero; the object stays usable.
    virtual void Clear() {}
    // Command id; header telegrams: -1 host to device, -2 device to host
    // (the ZEM header "$", the CFM-Vela header its stored command).
    virtual int32_t GetCommand() const = 0;
    // Length of the fixed payload in bytes.
    virtual int32_t GetLength() const = 0;
    virtual uint8_t* GetData() = 0;
    const uint8_t* GetData() const { return const_cast<ITelegram*>(this)->GetData(); }

    // Dynamic part after the fixed payload (TORVA, CFM-Vela); none elsewhere.
    virtual int32_t GetDynamicLength() const { return 0; }
    virtual uint8_t* GetDynamicData() { return nullptr; }
    virtual bool HasDynamicPart() const { return false; }
    // Allocates a dynamic part of n bytes (TORVA); false where there is none.
    virtual bool AllocDynamicData(int32_t n) { return false; }
};

}  // namespace zem
