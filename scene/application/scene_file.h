// Scene files (".vexa"): the whole state of a viewer in one file.
//
//   bytes 0-3  tag "QONC" (plain) or "QODF" (compressed)
//   bytes 4-7  version, UInt 8, little-endian
//   bytes 8-   the application's object stream (cApplication::serialize);
//              in a "QODF" file everything from here on is one zlib stream,
//              ended by a partial flush rather than a final block
//
// The object stream begins with the scene's properties, which tools read
// without loading the rest.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "util/base/refcount.h"

namespace Tarnwick::Util {
class cFile;
class cStream;
}  // namespace Tarnwick::Util

namespace Tarnwick::Scene {

inline constexpr char kSceneFileTagPlain[] = "QONC";
inline constexpr char kSceneFileTagCompressed[] = "QODF";
inline constexpr uint32_t kSceneFileVersion = 8;

// Reads the header at the file's position. Returns the file the object
// stream is read from (the file itself, or an inflater over it); null when
// the header is cut short, the tag is neither form or the version is not 8,
// with the reason in a few words when `reason` is given.
Util::cRefPtr<Util::cFile> sceneFileOpen(const Util::cRefPtr<Util::cFile>& file, std::string* reason = nullptr);
// Writes the header of either form. Returns the file the object stream is
// written to (the file itself, or a deflater over it). A refused write
// raises cFileException.
Util::cRefPtr<Util::cFile> sceneFileCreate(const Util::cRefPtr<Util::cFile>& file, bool compressed);

// The scene's properties as a stream item: the entry count, key and value
// of each entry in key order, then the block end. Loading clears the map
// first; a key read twice keeps its last value.
Util::cStream& serializeProperties(Util::cStream& stream, std::map<std::string, std::string>& properties);

}  // namespace Tarnwick::Scene
