/*
 * Fills the page's edits from two board reads, identification first, then information. Showing the
 * page creates the board functions once and points them at the press, which has to happen before
 * any read. Unbinding releases the press but keeps the functions object for the next show.
 */
#include "vekstation/vek/uVt5200HwInfo.h"

#include "vekstation/vek/VekFunctionsPress.h"

namespace vek {

void TfraVT5200HwInfo::Show(TVekController* controller) {
    TFrameVekBase::Show(controller);
    if (!functions_) functions_ = std::make_unique<TVekFunctionsVt5200>();
    functions_->SetPress(Press);
    ReadHwInfo();
}

void TfraVT5200HwInfo::Unbind() {
    if (functions_) functions_->ReleasePress();
    TFrameVekBase::Unbind();
}

void TfraVT5200HwInfo::Changed() {
    if (OnChanged) OnChanged();
}

void TfraVT5200HwInfo::ReadHwInfo() {
    if (!functions_) throw EVekAssertion("Assertion failed: page not shown", "uVt5200HwInfo");
    Identification = functions_->GetHwIdentification();
    const TComHwIdentification& id = Identification;
    // Article kind 7 reads "(7) VT5200"; 3 would read "(3) undefined".
    edPrintArt =
        "(" + std::to_string(id.PrintArt) + ") " + (id.PrintArt == kPrintArtVt5200 ? "VT5200" : "undefined");
    edArticleNumber = BoardText(id.ArticleNumber);
    edIndex = BoardText(id.Index);
    edYear = std::to_string(id.Year);
    edWeek = std::to_string(id.Week);
    edRunNumber = std::to_string(id.RunNumber);
    // Told once per record, so the identification is on view before the second read can throw.
    Changed();
    Info = functions_->GetHwInfo();
    edNotation = BoardText(Info.Notation);
    edCustom = BoardText(Info.Custom);
    Changed();
}

}  // namespace vek
