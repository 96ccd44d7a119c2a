// The program's one name on the desktop: its D-Bus name and object path, the
// file names of its launcher, metainfo and icons, its window class and its
// autostart entry. The build reads it from here for the files it installs.
#pragma once

namespace tavro {

inline constexpr const char* applicationID = "com.tavro.browser";

} // namespace tavro
