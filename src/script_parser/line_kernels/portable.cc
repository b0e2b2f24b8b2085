// The portable line kernel: the per-line definition itself, one line at a
// time, writing straight into the output's free space. It keeps the kernel
// contract of kernel.h, so the caller treats it like any other kernel.
#include <cstring>
#include <span>
#include <string_view>

#include "line_division.h"
#include "line_kernels/kernel.h"

namespace script_parser::line_kernels {
namespace {

// Writes through a pointer into space the kernel contract has checked.
struct SpanWriter {
  char* at;
  void append(char c) { *at++ = c; }
  void append(std::string_view bytes) {
    std::memcpy(at, bytes.data(), bytes.size());
    at += bytes.size();
  }
  std::span<char> room(std::size_t wanted) const { return {at, wanted}; }
  void commit(std::size_t size) { at += size; }
};

}  // namespace

namespace portable {

KernelProgress divideLines(const char* in, const char* in_end,
                           char* out,  // NOLINT(readability-non-const-parameter)
                           const char* out_end) {
  std::uint64_t lines = 0;
  SpanWriter writer{out};
  while (in_end - in >= static_cast<std::ptrdiff_t>(kKernelReadSpan) &&
         out_end - writer.at >= static_cast<std::ptrdiff_t>(kKernelOutputRoom)) {
    const void* lf = std::memchr(in, '\n', kKernelLineReach);
    if (lf == nullptr) break;
    const auto size = static_cast<std::size_t>(static_cast<const char*>(lf) - in);
    const std::size_t line_size = size > 0 && in[size - 1] == '\r' ? size - 1 : size;
    writeLineDivision(std::string_view(in, line_size), writer);
    in += size + 1;
    ++lines;
  }
  return {in, writer.at, lines};
}

}  // namespace portable
}  // namespace script_parser::line_kernels
