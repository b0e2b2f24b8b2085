// script_parser SCRIPT: writes how each line of SCRIPT divides. See README.md.
#include "diagnostics.h"
#include "parse_script.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    script_parser::printErrorLine("usage: script_parser SCRIPT");
    return 2;
  }
  // Arguments after the script are ignored.
  return script_parser::parseScript(argv[1]);
}
