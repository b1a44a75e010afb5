#include "vekstation/vek/VekFunctionsR42.h"

namespace vek {

TErrorInfoR42::TErrorInfoR42() {
    // The Rx2 items, then the encoder errors: an item of the same number is
    // replaced in place, else the error is appended.
    auto put = [this](int32_t nr, const char* name, const char* group, const char* german,
                      const char* english) {
        const int at = indexOf(nr);
        if (at < 0) {
            add(nr, name, group, german, english);
            return;
        }
        items()[static_cast<size_t>(at)] = {nr, name, group, {german, english}};
    };
    put(11, "UE_ENCODER_PARITY_ERROR", "--", "Encoder Parity Fehler", "Encoder Parity Error");
    put(12, "UE_ENCODER_MAGNETIC_FIELD_INVALID", "--",
        "Encoder Magnetfeld ausserhalb des zulässigen Bereichs", "Encoder magnetic field is invalid");
    put(13, "UE_ENCODER_NOT_CONNECTED", "--", "Encoder nicht angeschlossen", "Encoder not connected");
    put(14, "UE_ENCODER_INVALID_DATA", "--", "Encoder ungültige Daten empfangen",
        "Encoder invalid data received");
}

TErrorInfo& TErrorInfoR42::Shared() { return SharedCatalogue<TErrorInfoR42>(); }

TvekR42::TvekR42() { ErrorInfo = &TErrorInfoR42::Shared(); }

bool TvekR42::isPressType() { return identityContains({"R42"}); }

}  // namespace vek
