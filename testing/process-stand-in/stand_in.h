#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kavri::stand_in {

// What the stand-in does, by its first argument:
//   arguments ARG...  prints each further argument in hex, one a line, so a
//                     test sees exactly what arrived
//   echo              copies standard input to standard output until its end,
//                     each piece as soon as it arrives (a reader waiting for
//                     one message gets it), then writes "done" on standard error
//   exit N            writes "out" and "err" on the two streams, exits with N
//   hang              prints "started" and waits until killed
//   flood N           writes N bytes on each output stream, in turns
// The exit code: what the mode says, 2 for an unknown mode.
int run(const std::vector<std::string>& arguments);

// Reads what standard input has, at most `size` bytes, waiting only while it
// has nothing; 0 at its end. The C library's reads wait for a full buffer.
std::size_t read_some_input(char* buffer, std::size_t size);

} // namespace kavri::stand_in
