/*
 * Paints an owner-drawn push button in layers, each over the one before: face, frame, text, focus
 * rectangle. DrawClrButton turns the item state into a set of frame bits, and Frame draws these as
 * nested one-pixel rings through Sides and Line. The pen, text colour and background mode are put
 * back after use, because the drawing steps change them on the caller's canvas.
 */
#include "zem/ui/clr_button_draw.h"

namespace zem {

using vexo::Colour;
using vexo::Point;
using vexo::Rect;

namespace {

void Line(vexo::ICanvas& canvas, Point from, Point to, Colour colour) {
    canvas.SelectPen(vexo::Pen{vexo::PenStyle::Solid, 1, colour});
    canvas.MoveTo(from);
    canvas.LineTo(to);
}

// The four sides of r: top and left in one colour, bottom and right in another.
void Sides(vexo::ICanvas& canvas, const Rect& r, Colour topLeft, Colour bottomRight) {
    Line(canvas, {r.left, r.top}, {r.right, r.top}, topLeft);
    Line(canvas, {r.left, r.top}, {r.left, r.bottom}, topLeft);
    // Drawn second, the bottom and right sides own the shared bottom-left and top-right corners.
    // The right and bottom of r lie just outside it, hence the - 1.
    Line(canvas, {r.left, r.bottom - 1}, {r.right, r.bottom - 1}, bottomRight);
    Line(canvas, {r.right - 1, r.top}, {r.right - 1, r.bottom}, bottomRight);
}

constexpr unsigned kFrameSunken = 1;
constexpr unsigned kFrameRaised = 2;
constexpr unsigned kFrameOutline = 4;

void Frame(vexo::ICanvas& canvas, Rect r, unsigned kind, const ClrButtonColours& c) {
    // The outline shrinks r before the raised rings, so the two combine: outline at inset 0, bevel
    // at 1 and 2. One pixel of face remains before the focus rectangle at 4.
    if (kind & kFrameOutline) {
        Sides(canvas, r, vexo::Rgb(0, 0, 0), vexo::Rgb(0, 0, 0));
        r = r.Inflate(-1, -1);
    }
    if (kind & kFrameRaised) {
        Sides(canvas, r, c.highlight, c.darkShadow);
        r = r.Inflate(-1, -1);
        Sides(canvas, r, c.light, c.shadow);
    }
    if (kind & kFrameSunken) {
        Sides(canvas, r, c.darkShadow, c.darkShadow);
        r = r.Inflate(-1, -1);
        Sides(canvas, r, c.shadow, c.shadow);
    }
}

}  // namespace

ClrButtonColours SystemClrButtonColours() {
    ClrButtonColours c;
    c.text = vexo::GetSysColour(vexo::COLOR_BTNTEXT);
    c.background = vexo::GetSysColour(vexo::COLOR_BTNFACE);
    c.disabledBackground = vexo::GetSysColour(vexo::COLOR_BTNFACE);
    c.light = vexo::GetSysColour(vexo::COLOR_3DLIGHT);
    c.highlight = vexo::GetSysColour(vexo::COLOR_BTNHIGHLIGHT);
    c.shadow = vexo::GetSysColour(vexo::COLOR_BTNSHADOW);
    c.darkShadow = vexo::GetSysColour(vexo::COLOR_3DDKSHADOW);
    return c;
}

void DrawClrButton(vexo::ICanvas& canvas, const Rect& r, unsigned state, std::string_view text,
                   const ClrButtonColours& c) {
    const bool selected = (state & ODS_SELECTED) != 0;
    const bool disabled = (state & ODS_DISABLED) != 0;
    const bool focused = (state & ODS_FOCUS) != 0;
    const Rect textRect = r.Offset(-1, -1);
    const Rect focusRect = r.Inflate(-4, -4);
    if (text.size() > 512) {
        // Up to 512 bytes, not cutting a character.
        size_t n = 512;
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
        // A three-byte character at bytes 511 to 513 makes text[512] a continuation byte, so n
        // steps back to 511 and the whole character is dropped.
        text = text.substr(0, n);
    }

    canvas.FillRect(r, vexo::Brush::SolidBrush(disabled ? c.disabledBackground : c.background));

    unsigned kind = kFrameRaised;
    // Pressed wins over focus and default, so a pressed button loses its black outline.
    if (selected)
        kind = kFrameSunken;
    else if ((state & ODS_DEFAULT) || focused)
        kind = kFrameOutline | kFrameRaised;
    const vexo::Pen pen = canvas.CurrentPen();
    Frame(canvas, r, kind, c);
    canvas.SelectPen(pen);

    constexpr unsigned format = vexo::DT_CENTER | vexo::DT_VCENTER | vexo::DT_SINGLELINE;
    const vexo::BackMode mode = canvas.SetBackMode(vexo::BackMode::Transparent);
    const Colour old = canvas.TextColour();
    if (disabled) {
        // White first, then grey one pixel up and left; the transparent mode keeps the second pass
        // from blotting out the first.
        canvas.SetTextColour(vexo::Rgb(255, 255, 255));
        canvas.DrawText(text, r, format);
        canvas.SetTextColour(vexo::Rgb(128, 128, 128));
        canvas.DrawText(text, textRect, format);
    } else {
        canvas.SetTextColour(c.text);
        canvas.DrawText(text, selected ? r : textRect, format);
    }
    canvas.SetTextColour(old);
    canvas.SetBackMode(mode);

    if (focused) canvas.DrawFocusRect(focusRect);
}

}  // namespace zem
