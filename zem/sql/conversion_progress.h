// The progress window of an engine conversion: three status lines, each with
// a left and a right text. The program installs a factory that makes and
// shows its splash window; without one a conversion shows nothing.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "zem/db/database.h"

namespace zem {

class IConversionProgressWindow : public IDBProgressWindow {
public:
    // line is 0 to 2; with repaint the window is redrawn.
    virtual void SetLeftLine(const std::string& text, bool repaint, int line) = 0;
    virtual void SetRightLine(const std::string& text, bool repaint, int line) = 0;
};

// Makes and shows the window (bitmap 240 of the program); null for none.
using ConversionProgressFactory = std::function<std::unique_ptr<IConversionProgressWindow>()>;

void SetConversionProgressFactory(ConversionProgressFactory factory);
std::unique_ptr<IConversionProgressWindow> CreateConversionProgressWindow();

// "000037 / 001234      [   3% ]": rows done and total in six digits, the
// percentage in three places without decimals.
std::string FormatCopyProgress(int done, int total, double percent);

}  // namespace zem
