// The function page "VT5200 Hardware Info": the board's identification and
// information records, read when the page is shown and on "Get Parameter".
// Reads on the main thread straight through the press link, whose command
// lock keeps them apart from the controller thread's exchanges.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "vekstation/vek/VekFunctionsVt5200.h"
#include "vekstation/vek/uFraVekBase.h"

namespace vek {

class TfraVT5200HwInfo : public TFrameVekBase {
public:
    static constexpr uint16_t kPrintArtVt5200 = 7;

    // Binds the page, binds the board functions (made at the first show) to
    // the press, and reads both records.
    void Show(TVekController* controller) override;
    // "Get Parameter". A failing identification read leaves every edit as it
    // was; a failing information read leaves the identification shown.
    void ReadHwInfo();
    // The page and its board functions forget the press.
    void Unbind() override;
    void Button1Click() { ReadHwInfo(); }

    TVekFunctionsVt5200* Functions() const { return functions_.get(); }

    // The edits.
    std::string edPrintArt, edArticleNumber, edIndex, edYear, edWeek, edRunNumber;
    std::string edNotation, edCustom;
    // The last records read (ExtraByte is kept, not shown).
    TComHwIdentification Identification;
    TComHwInfo Info;

    // Runs after the edits changed (the view).
    std::function<void()> OnChanged;

private:
    void Changed();

    std::unique_ptr<TVekFunctionsVt5200> functions_;
};

}  // namespace vek
