// What the info box shows: product name, version and company from the
// program's version block (generated at build time).
#pragma once

#include <optional>
#include <string>

namespace vek {

// The string table "080704E4" of the version block.
struct TVersionStrings {
    std::string CompanyName;
    std::string FileDescription;
    std::string FileVersion;
    std::string InternalName;
    std::string LegalCopyright;
    std::string LegalTrademarks;
    std::string OriginalFilename;
    std::string ProductName;
    std::string ProductVersion;
    std::string Comments;
};

// The program's own block.
std::optional<TVersionStrings> ProgramVersionBlock();

// The three label texts; without a block the design captions.
struct TInfoLabels {
    std::string ProductName = "lblProductName";
    std::string Version = "lblVersion";
    std::string CompanyName = "lblCompanyName";
};
TInfoLabels InfoLabels(const std::optional<TVersionStrings>& block);

}  // namespace vek
