// Which changes of a script widget's skin folder restart its script. The
// folder watcher hands over what the system reported, as the records
// ReadDirectoryChangesW writes (FILE_NOTIFY_INFORMATION: next-entry offset,
// action, name length in bytes, then the name in UTF-16, little-endian);
// deciding here keeps the rule testable away from Windows.
#pragma once

#include <cstddef>
#include <cstdint>

namespace script {

// True when any record names a file an author saves (widget.lua, another
// script, a picture); false when every one names an editor's scratch file
// (name~, .#name, *.swp, *.tmp, vim's "4913"). An empty batch means the
// system lost count: true. A malformed record ends the reading; what came
// before it counts.
bool ChangesAskForReload(const uint8_t* data, size_t size);

}  // namespace script
