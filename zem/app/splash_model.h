// The start-up picture with its status strip: three left-aligned and three
// right-aligned lines over the picture's bottom edge (line 0 at the bottom).
// The model keeps the six line slots and the picture and draws through
// ICanvas into an off-screen copy of the window, from which a paint copies
// to the screen: the first paint the whole window, later paints only the
// 57-pixel status strip. Everything runs on the UI thread; nothing waits.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/canvas.h"
#include "zem/sql/conversion_progress.h"

namespace zem {

struct SplashLine {
    bool set = false;
    std::string text;  // UTF-8
};

class CSplashModel {
public:
    static constexpr int kSlotCount = 6;  // 0..2 left, 3..5 right
    static constexpr int kStripHeight = 57;

    // Slot of a line index: index mod 3, the right slots after the left ones.
    static int LeftSlot(int index);
    static int RightSlot(int index);

    void SetPicture(vexo::CanvasImage picture) { picture_ = std::move(picture); }
    bool HasPicture() const { return !picture_.IsNull(); }
    const vexo::CanvasImage& Picture() const { return picture_; }
    void FreePicture() { picture_ = {}; }

    // Replaces the slot's text; an empty text clears its set flag. True when
    // the window is to be repainted now (repaint asked and the window open);
    // a repaint asked while no window is open is lost.
    bool SetLeftLine(std::string_view text, bool repaint, int index);
    bool SetRightLine(std::string_view text, bool repaint, int index);
    const SplashLine& Line(int slot) const { return lines_[slot]; }

    // The window comes up with an off-screen surface of the picture's size;
    // false (and the debug line) without a picture or surface. Closing drops
    // the surface; a window opened again paints the whole picture first.
    bool OpenWindow(vexo::ISurfaceFactory& surfaces);
    void CloseWindow();
    bool IsOpen() const { return memory_ != nullptr; }
    bool FirstPaintDone() const { return firstPaintDone_; }

    // The client rectangle: the picture's size at (0, 0).
    vexo::Rect Client() const { return {0, 0, picture_.width, picture_.height}; }
    // The status strip of a clip box: 5 pixels in from each side, 57 high,
    // ending 2 pixels above the bottom.
    static vexo::Rect StatusStrip(const vexo::Rect& clip);
    // What a repaint asks for: the whole client before the first paint, the strip afterwards.
    vexo::Rect RepaintRegion() const;

    // Draws the content into the off-screen surface and copies the clip box
    // (first paint) or its status strip (later paints) to the screen.
    void Paint(vexo::ICanvas& screen, const vexo::Rect& clip);
    // The content: the picture unless the first paint is done, then each
    // row's black strip and its texts.
    void DrawContent(vexo::ICanvas& surface) const;
    vexo::ICanvas* Surface() const { return memory_.get(); }

private:
    bool SetLine(int slot, std::string_view text, bool repaint);

    vexo::CanvasImage picture_;
    SplashLine lines_[kSlotCount];
    std::unique_ptr<vexo::ICanvas> memory_;
    bool firstPaintDone_ = false;
};

// The splash as its owners use it: start-up (bitmap 228) and the database
// conversion (bitmap 240, as its progress window).
class ISplashScreen : public IConversionProgressWindow {
public:
    // Loads a BITMAP resource; nothing changes when it cannot be read.
    virtual bool LoadPicture(int bitmapId) = 0;
    // true: shows the window without activating it (nothing without a
    // picture, but the debug line); false: hides it.
    virtual void Show(bool show) = 0;
    // Hides the window and frees the picture.
    virtual void Close() = 0;
};

constexpr int kStartupBitmap = 228;
constexpr int kConversionBitmap = 240;

}  // namespace zem
