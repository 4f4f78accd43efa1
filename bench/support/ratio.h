// Ratio lines of a benchmark program beyond the default last line. Without
// any of these, the last line "ratio R" divides the summed median time of
// every benchmark whose name begins with "ours" by that of those beginning
// with "peer". Register at static initialisation, before main runs.
#pragma once

#include <string>

namespace Tarnwick::Bench {

// A line "LABEL: ratio R" printed before the last one, in registration
// order: the summed medians of the benchmarks whose names begin with
// `ours` over those whose names begin with `peer`.
bool ratioLine(const std::string& label, const std::string& ours, const std::string& peer);

// What the last line "ratio R" compares, in place of "ours" over "peer".
bool ratioLast(const std::string& ours, const std::string& peer);

}  // namespace Tarnwick::Bench
