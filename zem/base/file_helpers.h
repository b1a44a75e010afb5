// Small file operations and the picture store below the program folder.
#pragma once

#include <string>

namespace zem {

// True when the path names a file that can be opened for reading (not a folder).
bool FileExists(const std::string& path);
// File size in KiB (truncated); 0 for an empty path, -1 when the file cannot be
// examined. Sizes beyond the int range read as the largest int.
int GetFileSizeKB(const std::string& path);

constexpr const char* kPictureFolder = "Pictures";
constexpr const char* kPrintLogoFile = "PrintLogo.ptm";

// Copies a picture into the "Pictures" folder of the program folder as
// "PrintLogo.ptm" or the next free "CrossPicture_<k>.ptm" and sets the relative
// name ("Pictures/<file>"). An empty source deletes the target. False on failure
// (the relative name is empty when the folder cannot be used).
bool StorePictureFile(const std::string& source, std::string* relativeName, bool printLogo);

}  // namespace zem
