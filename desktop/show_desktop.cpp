#include "desktop/show_desktop.h"

namespace lmf {

namespace {

const TreeWindow* Find(const std::vector<TreeWindow>& tree, WindowHandle handle) {
  for (const TreeWindow& w : tree)
    if (w.handle == handle) return &w;
  return nullptr;
}

bool IsDesktopClass(const std::string& name) { return name == kProgmanClass || name == kWorkerWClass; }

}  // namespace

WindowHandle DesktopIconsOwner(const std::vector<TreeWindow>& tree) {
  WindowHandle hidden = 0;
  for (const TreeWindow& icons : tree) {
    if (icons.className != kDesktopIconsClass || icons.parent == 0) continue;
    const TreeWindow* owner = Find(tree, icons.parent);
    if (!owner || owner->parent != 0 || !IsDesktopClass(owner->className)) continue;
    // The shell may leave a hidden icon view behind while it moves the
    // desktop between layers; the visible one is the desktop.
    if (icons.visible && owner->visible) return owner->handle;
    if (!hidden) hidden = owner->handle;
  }
  return hidden;
}

bool ShowedDesktop(const std::vector<TreeWindow>& tree, WindowHandle foreground) {
  if (foreground == 0) return false;
  // The event may name a child (the icon list takes the focus); climb to its
  // top-level window, bounded in case a recorded tree holds a loop.
  const TreeWindow* top = Find(tree, foreground);
  for (size_t steps = 0; top && top->parent != 0 && steps < tree.size(); ++steps)
    top = Find(tree, top->parent);
  if (!top || top->parent != 0 || !top->visible) return false;
  return top->handle == DesktopIconsOwner(tree);
}

}  // namespace lmf
