// What the program registers before main: the statically linked Zarn.Lyrics
// module and the process-wide tables (social platforms, music effects).
#pragma once

namespace zarn::qtquick {

// Called by the start so the linker keeps the registrations; does nothing itself.
void keepStaticRegistrations();

}  // namespace zarn::qtquick
