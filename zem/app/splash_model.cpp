/*
 * Keeps the splash picture and six text slots, and composes them on an off-screen surface before
 * anything reaches the screen. The line setters only store text and report whether a repaint is
 * due; Paint does the drawing. OpenWindow needs a picture set beforehand and creates the surface,
 * whose existence is what counts as being open. The first-paint flag links the parts: until it is
 * set the whole picture is drawn and copied, afterwards only the strip of text rows.
 */
#include "zem/app/splash_model.h"

#include "platform/debug_sink.h"

namespace zem {

namespace {

constexpr int kRowHeight = 19;
constexpr int kMargin = 5;
const vexo::Font kLineFont{"System", 14, 0, 400, false, false, false};
constexpr unsigned kTextFormat = vexo::DT_SINGLELINE | vexo::DT_NOPREFIX | vexo::DT_NOCLIP;

// The remainder takes the sign of the index in C++, so 3 is added before the second one: -1 gives
// 2 and 4 gives 1, never a negative slot.
int Mod3(int index) { return ((index % 3) + 3) % 3; }

}  // namespace

int CSplashModel::LeftSlot(int index) { return Mod3(index); }
int CSplashModel::RightSlot(int index) { return 3 + Mod3(index); }

bool CSplashModel::SetLine(int slot, std::string_view text, bool repaint) {
    lines_[slot].text.assign(text);
    lines_[slot].set = !text.empty();
    return repaint && IsOpen();
}

bool CSplashModel::SetLeftLine(std::string_view text, bool repaint, int index) {
    return SetLine(LeftSlot(index), text, repaint);
}

bool CSplashModel::SetRightLine(std::string_view text, bool repaint, int index) {
    return SetLine(RightSlot(index), text, repaint);
}

bool CSplashModel::OpenWindow(vexo::ISurfaceFactory& surfaces) {
    if (IsOpen()) return true;
    if (HasPicture()) memory_ = surfaces.CreateSurface(picture_.width, picture_.height);
    // Also catches a missing picture, because memory_ is still null when the creation above was
    // skipped.
    if (!memory_) {
        vexo::DebugOutput("Error starting SplashThread\n");
        return false;
    }
    firstPaintDone_ = false;
    return true;
}

void CSplashModel::CloseWindow() { memory_.reset(); }

vexo::Rect CSplashModel::StatusStrip(const vexo::Rect& clip) {
    // The height is three rows of 19. For a clip bottom of 300 the strip runs from 241 to 298.
    const int top = clip.bottom - kStripHeight - 2;
    return {clip.left + kMargin, top, clip.left + kMargin + clip.Width() - 2 * kMargin, top + kStripHeight};
}

vexo::Rect CSplashModel::RepaintRegion() const { return firstPaintDone_ ? StatusStrip(Client()) : Client(); }

void CSplashModel::DrawContent(vexo::ICanvas& surface) const {
    const int width = picture_.width;
    const int height = picture_.height;
    if (!firstPaintDone_) surface.DrawImage({0, 0, width, height}, picture_);
    surface.SelectFont(kLineFont);
    surface.SetTextColour(vexo::Rgb(255, 255, 255));
    surface.SetBackMode(vexo::BackMode::Transparent);
    for (int i = 0; i < 3; ++i) {
        const SplashLine& left = lines_[LeftSlot(i)];
        const SplashLine& right = lines_[RightSlot(i)];
        if (left.set || right.set) {
            // The same top as textTop below, since 21 is one row plus the 2 pixels of bottom
            // margin: at height 300, row 0 starts at 279 and row 2 at 241. The black fill covers
            // the row's earlier text, as later paints do not draw the picture again.
            const int top = height - kRowHeight * i - 21;
            surface.FillRect({kMargin, top, width - kMargin, top + kRowHeight},
                             vexo::Brush::SolidBrush(vexo::Rgb(0, 0, 0)));
        }
        const int textTop = height - kRowHeight * (i + 1) - 2;
        const vexo::Rect line{kMargin, textTop, width - kMargin, textTop + kRowHeight};
        if (left.set) surface.DrawText(left.text, line, kTextFormat | vexo::DT_LEFT);
        if (right.set) surface.DrawText(right.text, line, kTextFormat | vexo::DT_RIGHT);
    }
}

void CSplashModel::Paint(vexo::ICanvas& screen, const vexo::Rect& clip) {
    if (!HasPicture() || !memory_) return;
    memory_->SaveState();
    DrawContent(*memory_);
    const vexo::Rect copy = firstPaintDone_ ? StatusStrip(clip) : clip;
    screen.CopyFrom(copy.left, copy.top, copy.Width(), copy.Height(), *memory_, copy.left, copy.top);
    // Set only after DrawContent and the choice of the copy area, which both read it.
    firstPaintDone_ = true;
    memory_->RestoreState();
}

}  // namespace zem
