/*
 * Fills a version block from the build-time macros and turns it into label texts. The block
 * returned here is always present; InfoLabels still accepts a missing one.
 */
#include "vekstation/vek/InfoModel.h"

#include "vekstation/vek/VersionInfo.h"

namespace vek {

std::optional<TVersionStrings> ProgramVersionBlock() {
    TVersionStrings s;
    s.CompanyName = VEK_VERSION_COMPANY_NAME;
    s.FileDescription = VEK_VERSION_FILE_DESCRIPTION;
    s.FileVersion = VEK_VERSION_FILE_VERSION;
    s.InternalName = VEK_VERSION_INTERNAL_NAME;
    s.LegalCopyright = VEK_VERSION_LEGAL_COPYRIGHT;
    s.LegalTrademarks = VEK_VERSION_LEGAL_TRADEMARKS;
    s.OriginalFilename = VEK_VERSION_ORIGINAL_FILENAME;
    s.ProductName = VEK_VERSION_PRODUCT_NAME;
    s.ProductVersion = VEK_VERSION_PRODUCT_VERSION;
    s.Comments = VEK_VERSION_COMMENTS;
    return s;
}

TInfoLabels InfoLabels(const std::optional<TVersionStrings>& block) {
    TInfoLabels labels;
    // The defaults of TInfoLabels are the fallback texts, so returning the untouched object is
    // enough.
    if (!block) return labels;
    // The version label comes from FileVersion, not ProductVersion.
    labels.ProductName = block->ProductName + " Morvel";
    labels.Version = "Version " + block->FileVersion;
    labels.CompanyName = block->CompanyName;
    return labels;
}

}  // namespace vek
