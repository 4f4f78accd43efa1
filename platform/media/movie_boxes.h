// What the tables of a QuickTime or MPEG-4 file claim, checked against what
// the file holds before a demuxer reads it.
//
// A demuxer sizes the sample tables of a movie (sample sizes, chunk
// offsets, sync samples, times, fragment runs ...) from the entry counts
// they declare, and its index from the samples they claim, before it reads
// them: a file of a few hundred bytes could otherwise have it ask for
// gigabytes. The check walks the box tree the way a demuxer finds boxes,
// containers nested in any order included, and refuses a file when
//
//   - a box declares more than its container, or the file, holds (media
//     data excepted: a file cut short ends in it). A demuxer sizes what it
//     reads from a box's declared size and reads on past its end;
//   - a table declares more entries than its box holds;
//   - the samples its tracks and fragments claim are more than the file
//     justifies: one byte of the file for each sample, or for the sound
//     tracks a demuxer reads chunk by chunk (one sample a time unit) one
//     for each 64 samples, since compressed sound packs many samples into
//     a byte;
//   - a sample-to-chunk table names chunks out of order or past the chunk
//     table;
//   - a stream descriptor's decoder configuration (which a demuxer takes
//     into memory at the length it declares, before reading it) claims more
//     than the file holds after it;
//   - a compressed movie header claims more than zlib can expand its bytes
//     to, or more than 64 MiB (it is expanded and checked the same way).
//
// The walk is bounded: what lies deeper than any demuxer looks is left
// alone, and a file of more boxes than any movie has is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Tarnwick::Platform {

// Empty when the file may be handed to the demuxer; else why not.
std::string movieTablesCheck(const uint8_t* data, size_t size);

}  // namespace Tarnwick::Platform
