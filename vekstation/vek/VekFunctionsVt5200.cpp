/*
 * Reads the two records of the board over the press link. Each getter calls Read, which fills the
 * shared reply_ buffer, and then cuts its fields out at fixed offsets. SetPress has to come first,
 * and a later read overwrites the buffer.
 */
#include "vekstation/vek/VekFunctionsVt5200.h"

#include "platform/encoding.h"
#include "vekstation/vek/Vek.h"
#include "vekstation/vek/VekFunctionsPress.h"

namespace vek {

std::string BoardText(const std::string& bytes) {
    return vexo::Cp1252ToUtf8(std::string_view(bytes).substr(0, bytes.find('\0')));
}

void TVekFunctionsVt5200::SetPress(TVek* press) {
    if (!press) throw EVekAssertion("Assertion failed: no press", "VekFunctionsVt5200");
    press_ = press;
}

void TVekFunctionsVt5200::Read(uint8_t index, size_t replyBytes) {
    if (!press_) throw EVekAssertion("Assertion failed: no press", "VekFunctionsVt5200");
    request_ = {index};
    // The size set here tells the link how many data bytes to expect.
    reply_.assign(replyBytes, 0);
    press_->sendCmd(VEK_CMD_GET_PAR, "VEK_CMD_GET_PAR", reply_, request_);
}

TComHwIdentification TVekFunctionsVt5200::GetHwIdentification() {
    Read(kIdentificationIndex, kIdentificationBytes);
    TComHwIdentification id;
    // The offsets follow from the field sizes: 0+2, 2+10, 12+4, 16+2, 18+1, 19+2 and 21+1 make 22
    // bytes.
    id.PrintArt = BytesToWord(reply_, 0);
    id.ArticleNumber = BytesToString(reply_.data() + 2, 10);
    id.Index = BytesToString(reply_.data() + 12, 4);
    id.Year = BytesToWord(reply_, 16);
    id.Week = reply_[18];
    id.RunNumber = BytesToWord(reply_, 19);
    id.ExtraByte = reply_[21];
    return id;
}

TComHwInfo TVekFunctionsVt5200::GetHwInfo() {
    Read(kInfoIndex, kInfoBytes);
    TComHwInfo info;
    info.Notation = BytesToString(reply_.data(), 20);
    info.Custom = BytesToString(reply_.data() + 20, 7);
    return info;
}

}  // namespace vek
