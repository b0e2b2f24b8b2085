// parseScript: the tool's whole work on one script file.
//
// Opens the script at `path`, writes to standard output how each of its lines
// divides (see line_division.h), and returns the process exit status: 0 when
// every line was read and written, 1 after a failure, which is reported as one
// line on standard error once all output completed before it has been written.
//
// It states two Boost.Test checks: a critical one that the script is open,
// with the message "open script file failed!", and an always-true one after
// the script is closed. The tool never starts a test run, so outside one they
// record a checkpoint and nothing else; inside a test run they report as any
// check does.
#pragma once

namespace script_parser {

// Returns the exit status. `path` may be null, which fails like a missing file.
int parseScript(const char* path);

}  // namespace script_parser
