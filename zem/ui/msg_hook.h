// The edit-end hook of the in-place cell editors: while an edit is open the
// list registers its editor window here, and the window system's half feeds
// the thread's events in (after they were handled). Return, Escape, the focus
// leaving the editor, or a click, wheel, scroll or menu outside every editor
// ends the edit by a synchronous end-edit call to the list.
//
// Windows are known by identity only; the window-system half tells the parent
// of a window, whether a combo box shows its list, and reports destruction.
// UI thread only.
#pragma once

#include <map>

namespace zem {

// Identity of a window (the Qt half passes QObject pointers).
using HookWindow = const void*;

// Virtual-key codes of the keys that end an edit.
constexpr int kVkReturn = 0x0D;
constexpr int kVkEscape = 0x1B;

// Receives the end-edit message (wParam = commit: 1 confirm, 0 cancel).
class IEndEditTarget {
public:
    virtual ~IEndEditTarget() = default;
    virtual void SendEndEdit(int commit) = 0;
};

// What the hook asks of the window system.
class IMsgHookPlatform {
public:
    virtual ~IMsgHookPlatform() = default;
    // The hook exists from the first live CMsgHook to the last.
    virtual void Install() = 0;
    virtual void Remove() = 0;
    // Null at the top.
    virtual HookWindow Parent(HookWindow window) const = 0;
    // A combo box with its list shown, or a picker with its calendar shown.
    virtual bool IsDroppedDown(HookWindow window) const = 0;
    // Called for every registered editor; its destruction must then reach
    // CMsgHook::OnDestroy before the window is gone.
    virtual void Watch(HookWindow) {}
};

class CMsgHook {
public:
    CMsgHook();
    virtual ~CMsgHook();
    CMsgHook(const CMsgHook&) = delete;
    CMsgHook& operator=(const CMsgHook&) = delete;

    // False, changing nothing, without an editor or a list; otherwise drops this
    // object's previous registration and registers the editor.
    bool Register(HookWindow editor, IEndEditTarget* list, IEndEditTarget* notify = nullptr);
    // False when nothing was registered.
    bool Unregister();

    HookWindow GetEditor() const { return editor_; }
    bool IsDropped() const { return drop_ != 0; }

    // ---- events of the thread, fed by the window-system half ----
    // Return (commit 1) or Escape (commit 0) in a window covered by a registration.
    static void OnKeyDown(HookWindow target, int virtualKey);
    // The focus moves from `losing` to `gaining` (either may be null).
    static void OnFocusChange(HookWindow losing, HookWindow gaining);
    // A drop-down part (combo list, calendar) of `control` opens or closes.
    static void OnDropDown(HookWindow control, bool dropped);
    // A window is being destroyed.
    static void OnDestroy(HookWindow window);
    // A mouse press, wheel, scroll or menu selection aimed at `target`.
    static void OnOutsideInput(HookWindow target);

    // The window system's half; may be set before or after the first hook.
    static void SetPlatform(IMsgHookPlatform* platform);
    static IMsgHookPlatform* GetPlatform();
    // Number of live hooks (the hook is installed while it is above 0).
    static int LiveCount();
    // The registration covering the window: itself or its nearest registered ancestor.
    static CMsgHook* FindCovering(HookWindow window);

private:
    void SendEnd(int commit);

    HookWindow editor_ = nullptr;
    IEndEditTarget* list_ = nullptr;
    IEndEditTarget* notify_ = nullptr;
    int drop_ = 0;
};

}  // namespace zem
