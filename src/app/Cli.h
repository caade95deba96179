#pragma once
// The headless commands (--new, --export, --import, --upload, --preview,
// --help). They use the same project and generation code as the window.

namespace venalto::cli {

// True when argv holds a headless command; it then ran and *exitCode is set.
bool handle(int argc, char **argv, int *exitCode);

} // namespace venalto::cli
