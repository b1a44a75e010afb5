/*
 * Decides when an in-place edit ends and tells its owner whether to commit. Hooks register editor
 * windows in one shared map, and the static event handlers find the responsible hook by walking
 * from the affected window up through its parents. Return, loss of focus and outside input commit,
 * Escape cancels, and an open drop-down holds off the focus and outside-input cases. The platform
 * object supplies parent lookups and is installed only while hooks exist.
 */
#include "zem/ui/msg_hook.h"

#include <vector>

namespace zem {
namespace {

struct HookState {
    std::map<HookWindow, CMsgHook*> editors;
    // Counts live hook objects, registered or not; the first installs the platform and the last
    // removes it.
    int count = 0;
    IMsgHookPlatform* platform = nullptr;
};

// Built on first use, so a hook constructed during static initialization already finds it ready.
HookState& State() {
    static HookState state;
    return state;
}

// Without a platform there is no parent, so lookups then match only the exact window.
HookWindow ParentOf(HookWindow window) {
    IMsgHookPlatform* platform = State().platform;
    return platform ? platform->Parent(window) : nullptr;
}

// Whether `window` is `ancestor` or lies inside it.
bool IsInside(HookWindow window, HookWindow ancestor) {
    for (HookWindow w = window; w; w = ParentOf(w))
        if (w == ancestor) return true;
    return false;
}

}  // namespace

CMsgHook::CMsgHook() {
    HookState& state = State();
    if (state.count++ == 0 && state.platform) state.platform->Install();
}

CMsgHook::~CMsgHook() {
    Unregister();
    HookState& state = State();
    if (--state.count == 0 && state.platform) state.platform->Remove();
}

// Invalid arguments are rejected before the old registration is dropped, so a failed call leaves
// it intact.
bool CMsgHook::Register(HookWindow editor, IEndEditTarget* list, IEndEditTarget* notify) {
    if (!editor || !list) return false;
    Unregister();
    HookState& state = State();
    // One registration per editor window: a second list taking the same window
    // takes it over.
    auto it = state.editors.find(editor);
    if (it != state.editors.end()) it->second->Unregister();
    editor_ = editor;
    list_ = list;
    notify_ = notify;
    drop_ = 0;
    state.editors[editor] = this;
    if (state.platform) state.platform->Watch(editor);
    return true;
}

bool CMsgHook::Unregister() {
    HookState& state = State();
    auto it = state.editors.find(editor_);
    // The entry must still belong to this hook; otherwise a registration held by another one would
    // be erased.
    if (!editor_ || it == state.editors.end() || it->second != this) return false;
    state.editors.erase(it);
    editor_ = nullptr;
    list_ = nullptr;
    notify_ = nullptr;
    drop_ = 0;
    return true;
}

// The notify target, when given, replaces the list as receiver rather than being told as well. No
// member is read after the call, since the receiver may unregister this hook in response.
void CMsgHook::SendEnd(int commit) {
    IEndEditTarget* target = notify_ ? notify_ : list_;
    if (target) target->SendEndEdit(commit);
}

// The nearest registered window wins, so an editor nested in another one handles its own events.
CMsgHook* CMsgHook::FindCovering(HookWindow window) {
    HookState& state = State();
    for (HookWindow w = window; w; w = ParentOf(w)) {
        auto it = state.editors.find(w);
        if (it != state.editors.end()) return it->second;
    }
    return nullptr;
}

void CMsgHook::OnKeyDown(HookWindow target, int virtualKey) {
    if (virtualKey != kVkReturn && virtualKey != kVkEscape) return;
    if (CMsgHook* hook = FindCovering(target)) hook->SendEnd(virtualKey == kVkReturn ? 1 : 0);
}

void CMsgHook::OnFocusChange(HookWindow losing, HookWindow gaining) {
    CMsgHook* hook = FindCovering(losing);
    if (!hook || hook->drop_ != 0) return;
    // Focus moving between parts of the same editor does not end the edit; a null gaining window
    // counts as leaving.
    if (gaining && IsInside(gaining, hook->editor_)) return;
    hook->SendEnd(1);
}

void CMsgHook::OnDropDown(HookWindow control, bool dropped) {
    if (CMsgHook* hook = FindCovering(control)) hook->drop_ = dropped ? 1 : 0;
}

// Matches the exact window only, because the destruction of a child inside an editor must not end
// the editor's registration. No end-edit is sent here.
void CMsgHook::OnDestroy(HookWindow window) {
    auto& editors = State().editors;
    auto it = editors.find(window);
    if (it != editors.end()) it->second->Unregister();
}

void CMsgHook::OnOutsideInput(HookWindow target) {
    // Input inside any registered editor ends no edit at all, not even in the other editors.
    if (FindCovering(target)) return;
    HookState& state = State();
    // Ending an edit unregisters its entry (and may open or end others): walk a
    // copy of the keys and look each one up again before acting on it.
    std::vector<HookWindow> editors;
    editors.reserve(state.editors.size());
    for (const auto& entry : state.editors) editors.push_back(entry.first);
    for (HookWindow editor : editors) {
        auto it = state.editors.find(editor);
        if (it == state.editors.end()) continue;
        CMsgHook* hook = it->second;
        if (hook->drop_ != 0) continue;
        // Asks the platform as well, so a list reported as open there also keeps the edit alive
        // when drop_ is 0.
        if (state.platform && state.platform->IsDroppedDown(editor)) continue;
        hook->SendEnd(1);
    }
}

void CMsgHook::SetPlatform(IMsgHookPlatform* platform) {
    HookState& state = State();
    // Setting the same platform again must not install it twice.
    if (state.platform == platform) return;
    if (state.count > 0 && state.platform) state.platform->Remove();
    state.platform = platform;
    if (state.count > 0 && platform) {
        platform->Install();
        // Editors registered earlier were announced at most to the previous platform, so the new
        // one has to be told about them here.
        for (const auto& entry : state.editors) platform->Watch(entry.first);
    }
}

IMsgHookPlatform* CMsgHook::GetPlatform() { return State().platform; }

int CMsgHook::LiveCount() { return State().count; }

}  // namespace zem
