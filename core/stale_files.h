// What writes cut off by a kill, a crash or a power loss leave behind: the
// atomic writer's new files beside their targets, which only the process
// that made them would have removed.
#pragma once

namespace zephlow::StaleFiles {

// Removes the writer's left-over new files from the program's own folders
// (its data, cache and configuration folders, with the accounts' folders in
// them), beside the few files it keeps elsewhere, and beside the files its
// settings and autostart entry stand for when the user linked them. Reads the disk: run it
// off the UI thread.
void sweepOwnFolders();

} // namespace zephlow::StaleFiles
