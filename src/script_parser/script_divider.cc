#include "script_divider.h"

#include <string_view>

#include "line_division.h"

namespace script_parser {

DivideResult divideScript(LineReader& reader, OutputBuffer& out) {
  std::string_view line;
  for (;;) {
    while (reader.nextLine(&line)) writeLineDivision(line, out);
    // Write out before a read that could block, and before any report.
    if (!out.flush()) return {DivideStatus::write_error, out.error(), 0};
    if (reader.atEnd()) return {DivideStatus::done, 0, 0};
    switch (reader.fill()) {
      case FillStatus::more:
        break;
      case FillStatus::read_error:
        return {DivideStatus::read_error, reader.error(), 0};
      case FillStatus::out_of_memory:
        return {DivideStatus::line_too_long, 0, reader.linesRead() + 1};
    }
  }
}

}  // namespace script_parser
