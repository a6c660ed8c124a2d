#pragma once

#include <string>
#include <vector>

namespace kavri::stand_in {

// What the stand-in does, by its first argument:
//   arguments ARG...  prints each further argument in hex, one a line, so a
//                     test sees exactly what arrived
//   echo              copies standard input to standard output until its end,
//                     then writes "done" on standard error
//   exit N            writes "out" and "err" on the two streams, exits with N
//   hang              prints "started" and waits until killed
//   flood N           writes N bytes on each output stream, in turns
// The exit code: what the mode says, 2 for an unknown mode.
int run(const std::vector<std::string>& arguments);

} // namespace kavri::stand_in
