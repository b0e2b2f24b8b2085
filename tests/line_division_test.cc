#include "line_division.h"

#include <boost/test/unit_test.hpp>

#include <string>
#include <string_view>

#include "division_model.h"
#include "test_support.h"

namespace script_parser {
namespace {

using namespace std::string_literals;

using testing::definedDivision;

struct Case {
  std::string line;      // without its line end
  std::string expected;  // every byte written for it
};

BOOST_AUTO_TEST_SUITE(line_division)

BOOST_AUTO_TEST_CASE(writes_each_kind_of_line_as_specified) {
  const Case cases[] = {
      // Comments: optional spaces, '#', then anything but a CR.
      {"# setup", "# setup\n"},
      {"   #note", "   #note\n"},
      {"#", "#\n"},
      {"##", "##\n"},
      {"#\tx", "#\tx\n"},
      {"# a  b ", "# a  b \n"},
      {"#\0x\x80\xff"s, "#\0x\x80\xff\n"s},
      // A CR anywhere keeps a line from being a comment or having a command word.
      {"# x\ry", "#+x\ry+\n"},
      {"#\r", "#\r+\n"},
      {"a\rb", "a\rb+\n"},
      {"echo hi\r", "echo+hi\r+\n"},
      {"\r", "\r+\n"},
      // Only a space leads a comment: a tab makes a statement line.
      {"\t# note", "\t#+note+\n"},
      // Command words.
      {"echo hello", "echo\necho+hello+\n"},
      {"  ls -l", "ls\n++ls+-l+\n"},
      {"  mkdir out", "mkdir\n++mkdir+out+\n"},
      {"Echo hello", "Echo+hello+\n"},
      {"eCHO x", "e\neCHO+x+\n"},
      {"abc123 x", "abc\nabc123+x+\n"},
      {"123 abc", "123+abc+\n"},
      {"print(x)", "print\nprint(x)+\n"},
      {"go;stop", "go\ngo;stop+\n"},
      {"cmd\targ", "cmd\ncmd\targ+\n"},
      {"run2 # now", "run\nrun2+#+now+\n"},
      {"set x # later", "set\nset+x+#+later+\n"},
      {"z", "z\nz+\n"},
      {"a\0b"s, "a\na\0b+\n"s},
      {"caf\xc3\xa9 au lait", "caf\ncaf\xc3\xa9+au+lait+\n"},
      {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9+\n"},
      {"_x", "_x+\n"},
      {"`a", "`a+\n"},
      {"{a", "{a+\n"},
      {";x y", ";x+y+\n"},
      // Pieces: every space cuts; an empty remainder gets no '+'.
      {"", "\n"},
      {" ", "+\n"},
      {"   ", "+++\n"},
      {"a  b", "a\na++b+\n"},
      {"run ", "run\nrun+\n"},
      {"run  ", "run\nrun++\n"},
      {"copy a.txt  b.txt ", "copy\ncopy+a.txt++b.txt+\n"},
      {"\t", "\t+\n"},
      {"+ +", "++++\n"},
  };
  for (const Case& c : cases) {
    BOOST_TEST_CONTEXT("line \"" << c.line << "\"") {
      BOOST_TEST(definedDivision(c.line) == c.expected);
    }
  }
}

BOOST_AUTO_TEST_CASE(only_a_number_sign_leads_a_comment_and_only_a_to_z_a_command_word) {
  // Every byte value as the first one that is not a space, held to the model
  // built on the patterns themselves, not to this code's reading of them.
  for (const std::string& line : testing::linesLedByEveryByte()) {
    BOOST_TEST_CONTEXT("line of " << line.size() << " bytes led by byte "
                                  << static_cast<int>(static_cast<unsigned char>(
                                         line[line.find_first_not_of(' ')]))) {
      BOOST_TEST(definedDivision(line) == testing::modelLineDivision(line));
    }
  }
}

BOOST_AUTO_TEST_CASE(command_word_points_into_the_line) {
  const std::string line = "  build all";
  const LineDivision division = classifyLine(line);
  BOOST_TEST((division.kind == LineKind::statement));
  BOOST_TEST(division.command_word == "build");
  BOOST_TEST(division.command_word.data() == line.data() + 2);
}

BOOST_AUTO_TEST_CASE(never_looks_past_the_bytes_it_is_given) {
  // Each line is a view of the first bytes of a longer text; what follows must not count.
  const std::string text = "lsx ls\r# \r";
  BOOST_TEST(classifyLine(std::string_view(text.data(), 2)).command_word == "ls");
  BOOST_TEST(classifyLine(std::string_view(text.data() + 4, 2)).command_word == "ls");
  BOOST_TEST((classifyLine(std::string_view(text.data() + 7, 2)).kind == LineKind::comment));

  std::string to = "......|";
  copySpacesAsPlus("a b c d", 6, to.data());
  BOOST_TEST(to == "a+b+c+|");
}

BOOST_AUTO_TEST_CASE(long_lines_divide_without_limit) {
  constexpr std::size_t kLength = std::size_t{3} << 20;
  const std::string spaces(kLength, ' ');
  std::string pluses(kLength, '+');
  pluses += '\n';
  BOOST_TEST(definedDivision(spaces) == pluses);

  const std::string letters(kLength, 'q');
  BOOST_TEST(definedDivision(letters) == letters + "\n" + letters + "+\n");

  const std::string comment = spaces + "#" + letters;
  BOOST_TEST(definedDivision(comment) == comment + "\n");

  const std::string indented_word = spaces + letters + " x";
  BOOST_TEST(definedDivision(indented_word) ==
             letters + "\n" + std::string(kLength, '+') + letters + "+x+\n");
}

BOOST_AUTO_TEST_SUITE_END()

}  // namespace
}  // namespace script_parser
