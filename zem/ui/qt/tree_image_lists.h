// The two image lists that every object tree shares, 16 x 16 and 21 x 21,
// each of the seven tree icons (icon 300 is image 0, ... icon 307 image 6).
#pragma once

#include <QIcon>
#include <QList>

namespace zem::qt {

constexpr int kSmallTreeImageSize = 16;
constexpr int kLargeTreeImageSize = 21;

// Makes each list that does not exist yet from the embedded "ICON"
// resources; the number of lists it made (0 when both existed).
int CreateTreeImageLists();
// The list of that size, made when missing.
const QList<QIcon>& TreeImageList(bool large);

}  // namespace zem::qt
