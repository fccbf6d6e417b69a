// What the program registers before main: the statically linked Zarn.Lyrics
// module, the process-wide tables (social platforms, music effects) and the
// interface's own item types (the video cart view), and keeps the session
// vault window's document linked.
#pragma once

namespace zarn::qtquick {

// Called by the start so the linker keeps the registrations; registers the item types.
void keepStaticRegistrations();

}  // namespace zarn::qtquick
