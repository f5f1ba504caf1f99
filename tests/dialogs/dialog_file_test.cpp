// Dialog files: the binary reader and writer, the text form, and a cross-check
// of the writer against Free Pascal's component streaming.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "dialogs/dialog_file.h"
#include "dialogs/dialog_text.h"

namespace {

namespace fs = std::filesystem;
using namespace zx::dialogs;

// Test data lives under the folder named by ZX_TEST_DATA, so that variable has to be set for any
// test that reads fixtures.
std::string data_path(const std::string& name) {
  return std::string(std::getenv("ZX_TEST_DATA")) + "/dialogs/" + name;
}

// Binary mode keeps carriage returns and zero bytes unchanged, both in fixtures and in written
// resources, so byte comparisons see exactly what is on disk.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A stream written out byte by byte: one property of every kind the writer
// can be asked for, and a child with the inline flag and a position.
std::string hand_written_stream() {
  using namespace std::string_literals;
  // Each name carries a one-byte length in front, as "\x05" before "TForm". The property letters
  // run from A to V but skip F.
  return "TPF0"s +
         "\x05" "TForm" "\x02" "F1"s +
         "\x01" "A" "\x02\xFE"s +                       // int8 -2
         "\x01" "B" "\x03\x00\x01"s +                   // int16 256
         "\x01" "C" "\x04\x00\x00\x01\x00"s +           // int32 65536
         "\x01" "D" "\x13\x00\x00\x00\x00\x01\x00\x00\x00"s +  // int64 2^32
         "\x01" "E" "\x05\x00\x00\x00\x00\x00\x00\x00\xC0\xFF\x3F"s +  // extended 1.5
         "\x01" "G" "\x0F\x00\x00\xC0\x3F"s +          // single 1.5
         "\x01" "H" "\x10\x10\x27\x00\x00\x00\x00\x00\x00"s +  // currency 1.0000
         "\x01" "I" "\x11\x00\x00\x00\x00\x00\x00\x00\x40"s +  // date 2.0
         "\x01" "J" "\x15\x00\x00\x00\x00\x00\x00\xF0\x3F"s +  // double 1.0
         "\x01" "K" "\x06\x02" "hi"s +
         "\x01" "L" "\x0C\x03\x00\x00\x00" "abc"s +
         "\x01" "M" "\x12\x01\x00\x00\x00\xE9\x00"s +   // wide "é"
         "\x01" "N" "\x14\x02\x00\x00\x00\xC3\xA9"s +   // UTF-8 "é"
         "\x01" "O" "\x07\x05" "clRed"s +
         "\x01" "P" "\x08" "\x01" "Q" "\x09" "\x01" "R" "\x0D"s +
         "\x01" "S" "\x0B\x06" "akLeft" "\x00"s +
         "\x01" "T" "\x0A\x02\x00\x00\x00\x00\x7F"s +
         "\x01" "U" "\x01\x06\x01" "x" "\x01\x00\x00"s +  // ('x' ())
         "\x01" "V" "\x0E\x01\x01" "W" "\x02\x05\x00" "\x02\x03\x01\x00\x00"s +  // <item W=5 end item [3] end>
         "\x00"s +
         "\xF6\x02\x04" "\x06" "TFrame" "\x02" "Fr" "\x00\x00"s +  // inline child at position 4
         "\x00"s;
}

TEST(DialogFile, ReadsEveryValueTypeAndWritesTheSameBytes) {
  // "L" above is a long string the writer stores as a short one; the rest
  // comes back byte for byte.
  const std::string stream = hand_written_stream();
  // A bare stream that begins with the signature is read without any resource header, so
  // resource_name stays empty.
  const DialogFile file = read_dialog_file(stream);
  const Component& root = file.root;
  EXPECT_EQ(root.class_name, "TForm");
  EXPECT_EQ(root.name, "F1");
  EXPECT_TRUE(file.resource_name.empty());
  // There are 21 properties: the letters A to V without F, one property per letter.
  ASSERT_EQ(root.properties.size(), 21u);
  auto value = [&](const char* name) -> const Value& { return root.find(name)->value; };
  EXPECT_EQ(value("a").integer, -2);
  EXPECT_EQ(value("B").integer, 256);
  EXPECT_EQ(value("C").integer, 65536);
  EXPECT_EQ(value("D").integer, std::int64_t{1} << 32);
  EXPECT_EQ(value("E").number, 1.5);
  EXPECT_EQ(value("G").number, 1.5);
  // A currency value comes back as an integer scaled by 10000, so 1.0000 reads as 10000.
  EXPECT_EQ(value("H").integer, 10000);
  EXPECT_EQ(value("I").number, 2.0);
  EXPECT_EQ(value("J").number, 1.0);
  EXPECT_EQ(value("K").text, "hi");
  EXPECT_EQ(value("L").text, "abc");
  EXPECT_EQ(value("M").wide, u"\u00e9");
  EXPECT_EQ(value("N").text, "\xC3\xA9");
  EXPECT_EQ(value("O").text, "clRed");
  EXPECT_EQ(value("P").type, ValueType::false_value);
  EXPECT_EQ(value("Q").type, ValueType::true_value);
  EXPECT_EQ(value("R").type, ValueType::nil);
  EXPECT_EQ(value("S").names, std::vector<std::string>{"akLeft"});
  // Binary data is kept in text together with its zero byte, so the expected string is built with
  // an explicit length of 2.
  EXPECT_EQ(value("T").text, std::string("\x00\x7F", 2));
  ASSERT_EQ(value("U").items.size(), 2u);
  // U's second item is the empty nested list written as "()".
  EXPECT_EQ(value("U").items[1].type, ValueType::list);
  ASSERT_EQ(value("V").collection.size(), 2u);
  EXPECT_EQ(value("V").collection[0].properties[0].value.integer, 5);
  // order holds the index "[3]" written before the second collection item.
  EXPECT_EQ(value("V").collection[1].order, 3);
  ASSERT_EQ(root.children.size(), 1u);
  // The child keeps both flags its prefix carries, and the position 4 that follows them lands in
  // child_position.
  EXPECT_EQ(root.children[0].flags, kInline | kChildPosition);
  EXPECT_EQ(root.children[0].child_position, 4);

  std::string expected = stream;
  // The pattern contains zero bytes, so its length 8 is passed: five header bytes plus "abc". The
  // writer replaces them with the two-byte short form followed by "abc".
  expected.replace(expected.find("\x0C\x03\x00\x00\x00" "abc", 0, 8), 8, "\x06\x03" "abc");
  EXPECT_EQ(write_component_stream(root), expected);
  // write_dialog_file adds a resource header named after the root's class in upper case, so
  // "TForm" gives "TFORM".
  EXPECT_EQ(read_dialog_file(write_dialog_file(root)).resource_name, "TFORM");
}

TEST(DialogFile, EveryTruncationIsALoadError) {
  // The stream is read and rewritten to get its resource-wrapped form. Every proper prefix of that
  // form, from empty to one byte short, must throw.
  const std::string whole = write_dialog_file(read_dialog_file(hand_written_stream()).root);
  for (std::size_t length = 0; length < whole.size(); ++length) {
    // The resource header names the size of the stream, so a cut file is
    // short of its own size; the stream alone is cut as well.
    EXPECT_THROW(read_dialog_file(whole.substr(0, length)), DialogFileError) << "length " << length;
  }
  // A bare stream has no size header, so each cut has to be caught by the reader running out of
  // bytes in mid-value.
  const std::string stream = hand_written_stream();
  for (std::size_t length = 0; length < stream.size(); ++length)
    EXPECT_THROW(read_dialog_file(stream.substr(0, length)), DialogFileError) << "stream length " << length;
}

TEST(DialogFile, HostileInputIsALoadError) {
  using namespace std::string_literals;
  // The signature plus a root of class "T" named "N". The cases below append a property "P" with a
  // broken value.
  const std::string header = "TPF0\x01T\x01N"s;
  // The 300-byte nested text replaces all 200 zeros. The result is the signature followed by 100
  // copies of the same three bytes, with nothing after them.
  const std::string deep = "TPF0"s + std::string(200, '\x00').replace(0, 200, [] {
    std::string nested;
    for (int i = 0; i < 100; ++i) nested += "\x01T\x00"s;
    return nested;
  }());
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"no signature", "TPF1\x01T\x00\x00\x00"s},
      {"wide string longer than the file", header + "\x01P\x12\xFF\xFF\xFF\x7F\x41\x00\x00\x00"s},
      {"binary longer than the file", header + "\x01P\x0A\x00\x00\x00\x80\x00\x00"s},
      {"unknown value type", header + "\x01P\x42\x00\x00"s},
      {"null as a value", header + "\x01P\x00\x00\x00"s},
      {"empty class name", "TPF0\x00\x01N\x00\x00"s},
      {"collection item without list", header + "\x01P\x0E\x02\x01\x00\x00\x00"s},
      {"components nested without end", deep},
      {"resource of another type", "\xFF\x05\x00N\x00\x30\x10\x04\x00\x00\x00TPF0"s},
      {"resource size beyond the file", "\xFF\x0A\x00N\x00\x30\x10\xFF\xFF\xFF\x7FTPF0"s},
  };
  // Every case must fail with DialogFileError, not some other exception; c.what names the failing
  // case.
  for (const Case& c : cases) EXPECT_THROW(read_dialog_file(c.bytes), DialogFileError) << c.what;

  // A thousand repeats of the list byte. The reader has to stop with an error that mentions
  // nesting instead of following the input that deep.
  std::string lists = header + "\x01P"s;
  for (int i = 0; i < 1000; ++i) lists += '\x01';
  try {
    read_dialog_file(lists);
    ADD_FAILURE() << "deep lists read";
  } catch (const DialogFileError& error) {
    EXPECT_NE(std::string(error.what()).find("nesting"), std::string::npos) << error.what();
  }
}

// values.txt is formatted once, and later checks compare against that canonical text. Formatting
// must be a fixed point, and a trip through the binary form must give the same text back.
TEST(DialogText, RoundTripsThroughTextAndBinary) {
  const std::string source = read_file(data_path("values.txt"));
  const Component parsed = parse_dialog_text(source);
  const std::string text = format_dialog_text(parsed);
  EXPECT_EQ(format_dialog_text(parse_dialog_text(text)), text);
  EXPECT_EQ(format_dialog_text(read_dialog_file(write_dialog_file(parsed)).root), text);
  // In formatted text, quotes are doubled and control characters leave the quoted run as #13#10.
  EXPECT_NE(text.find("Caption = 'It''s here'#13#10'Next line'"), std::string::npos) << text;
  EXPECT_NE(text.find("inline Frame1: TFrame [2]"), std::string::npos) << text;

  // Suffixed numbers the binary form keeps apart.
  const Component numbers =
      parse_dialog_text("object F: TF\n  A = 1.5s\n  B = -2.5c\n  C = 3d\n  D = $FF\n  E = 'x' +\n    #$41\nend\n");
  EXPECT_EQ(numbers.properties[0].value.type, ValueType::single);
  // The suffix c marks currency, which is kept as an integer scaled by 10000, so -2.5 gives
  // -25000.
  EXPECT_EQ(numbers.properties[1].value.integer, -25000);
  EXPECT_EQ(numbers.properties[2].value.type, ValueType::date);
  EXPECT_EQ(numbers.properties[3].value.integer, 255);
  EXPECT_EQ(numbers.properties[4].value.text, "xA");
  // Formatting writes currency with four decimals and a date with one. It turns $FF into 255 and
  // joins 'x' + #$41 into a single string.
  EXPECT_EQ(format_dialog_text(numbers), "object F: TF\n  A = 1.5s\n  B = -2.5000c\n  C = 3.0d\n  D = 255\n  E = 'xA'\nend\n");
}

TEST(DialogText, ErrorsNameTheLine) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"object F: TF\n  A = 'open\nend\n", "line 2: string without its closing quote"},
      {"object F: TF\n  A = {ABC}\nend\n", "line 2: odd number"},
      {"object F: TF\n  A = 1\n", "line 3: property, object or \"end\" expected"},
      {"object F: TF\nend\nend\n", "line 3: text after"},
      {"thing F: TF\nend\n", "line 1: \"object\" expected"},
      {"object F: TF\n  A = 99999999999999999999\nend\n", "line 2: bad number"},
  };
  // The message is matched as a substring, so the reader may put more text around it.
  for (const auto& c : cases) {
    try {
      parse_dialog_text(c.text);
      ADD_FAILURE() << c.text;
    } catch (const DialogFileError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
  }
}

// Free Pascal's ObjectTextToResource writes the same resource format. Where
// the two differ by design the fixtures avoid it: Free Pascal ignores the
// number suffixes "s", "c", "d" (it writes extended values) and does not read
// "item [n]".
TEST(DialogText, WriterAgreesWithFreePascal) {
  // The test is skipped, not failed, when "fpc -iV" cannot run.
  if (std::system("fpc -iV > /dev/null 2>&1") != 0) GTEST_SKIP() << "Free Pascal (fpc) is not installed";
  // The process id keeps concurrent runs from sharing one work folder.
  const fs::path work = fs::temp_directory_path() / ("zx-dialogs-fpc-" + std::to_string(::getpid()));
  fs::create_directories(work);
  const fs::path program = work / "convert";
  // Compiler output goes to fpc.log, which is printed only if the build fails.
  const std::string build = "fpc -O1 -FE" + work.string() + " -o" + program.string() + " " +
                            data_path("fpc_convert.pas") + " > " + (work / "fpc.log").string() + " 2>&1";
  ASSERT_EQ(std::system(build.c_str()), 0) << read_file(work / "fpc.log");

  // Text's 300 characters are more than a one-byte length can hold, so it needs the long string
  // form. The 255 'y' characters sit exactly at the short limit. Both writers must pick the same
  // form in each case.
  std::string long_text = "object Memo1: TMemo\n  Text = '" + std::string(300, 'x') + "'\n  Lines.Strings = (\n    '" +
                          std::string(255, 'y') + "')\nend\n";
  const struct {
    const char* name;
    std::string text;
  } fixtures[] = {
      {"values", read_file(data_path("values.txt"))},
      {"welcome page", read_file(data_path("welcome.txt"))},
      {"long strings", long_text},
  };
  for (const auto& fixture : fixtures) {
    const fs::path source = work / "in.txt";
    const fs::path output = work / "out.res";
    // The temporary ofstream is flushed and closed at the end of this statement, before the
    // converter reads the file.
    std::ofstream(source, std::ios::binary) << fixture.text;
    const std::string run = program.string() + " " + source.string() + " " + output.string();
    ASSERT_EQ(std::system(run.c_str()), 0) << fixture.name;
    // The whole resource file, header included, must match byte for byte.
    EXPECT_EQ(write_dialog_file(parse_dialog_text(fixture.text)), read_file(output)) << fixture.name;
  }
  fs::remove_all(work);
}

}  // namespace
