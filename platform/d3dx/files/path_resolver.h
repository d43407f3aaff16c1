// Finds the file that a name written on Windows means on this disk.
//
// Scene and .x files name their textures and meshes the way their authors' machines spelled them:
// backslashes, letter case that does not match the disk, and sometimes the absolute path of the author's
// own machine. The loaders join such a name to the directory of the file being loaded and ask this
// resolver for the real path.
#pragma once

#include <string>
#include <string_view>

// Returns the path of an existing file or directory that `name` designates, or an empty string when
// nothing on the disk matches.
//  - Both '\' and '/' separate components; empty and "." components are dropped.
//  - Each component is matched exactly first, then without regard to ASCII letter case. When several
//    entries differ only in case, the first in byte order wins, so the answer does not depend on the
//    order the directory lists its entries.
//  - A component that is a drive ("C:", "d:") marks the rest as an absolute path of another machine:
//    only the last component, the file name, is looked up, in the directory given before the drive
//    (the loading file's directory), or in the working directory when the name starts with the drive.
//  - A leading '/' keeps the path absolute on this machine.
//  - When nothing matches, a component "C_" (a drive whose colon an exporter could not write) is taken
//    for a drive in the same way.
std::string ResolveFilePath(std::string_view name);

// True when `component` names a Windows drive ("C:" or "C:anything").
bool IsDriveComponent(std::string_view component);
