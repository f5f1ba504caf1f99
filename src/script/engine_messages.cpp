/*
 * Keeps the engine's numbered texts in a process-wide table that starts as a copy of the built-in
 * English texts and is replaced as a whole when a message language file is loaded. The built-in
 * table and the current table are both function-local statics, each built on its first call, so
 * every reader reaches them through builtin_table and current_messages. parse_message_file reads a
 * file into a fresh table, block by block. load_messages assigns that result over the current
 * table, and message hands out references into it.
 */
#include "script/engine_messages.h"

#include "script/text_lines.h"

namespace zx::script {

namespace {

// Built on first use, so that code running before main can read it too.
const MessageTable& builtin_table() {
  // The list holds all 115 texts in order, so text n sits at element n - 1. Texts 54 and 91 to 111
  // are empty strings, and 91 to 111 are the reserved range that read_block also leaves empty.
  static const MessageTable table = {
      /*   1 */ "Please install the common controls update from Microsoft before attempting to install this product.",
      /*   2 */ "Setup resource not found",
      /*   3 */ "Setup resource decompression failure",
      /*   4 */ "Setup database not found",
      /*   5 */ "Runtime error in install: ",
      /*   6 */ "bytes",
      /*   7 */ "KB",
      /*   8 */ "MB",
      /*   9 */ "Attempting to get value of undefined variable ",
      /*  10 */ "Attempting to set value of undefined variable ",
      /*  11 */ "Copying: ",
      /*  12 */ "Unable to copy installation data to local folders",
      /*  13 */ "Downloading Web Media: ",
      /*  14 */ "Unable to download installation data from the web",
      /*  15 */ "Extracting Web Media: ",
      /*  16 */ "Unable to extract installation data downloaded from the web",
      /*  17 */ "Please locate your original setup sources to continue operation",
      /*  18 */ "Original setup sources required to complete operation, sources not found",
      /*  19 */ "General setup failure",
      /*  20 */ "Runtime error in setup script:",
      /*  21 */ "% complete",
      /*  22 */ "bytes received",
      /*  23 */ "Zantorix Wizard",
      /*  24 */ "Zantorix is preparing the Zantorix Wizard which will install this application. Please wait.",
      /*  25 */ "Retry Download?",
      /*  26 */ "Downloading of installation data from the web has failed. Would you like to try again?",
      /*  27 */ " Proxy Information (optional) ",
      /*  28 */ "Proxy &Server:",
      /*  29 */ "Proxy &Port:",
      /*  30 */ "If you choose No, setup will exit. However, you will be able to resume your download from where it left off when you re-run setup.",
      /*  31 */ "&Yes",
      /*  32 */ "&No",
      /*  33 */ "Retry Extraction?",
      /*  34 */ "Extraction of installation data downloaded from the web has failed. What would you like to do?",
      /*  35 */ "&Download a fresh copy of the installation data.",
      /*  36 */ "Try to &extract the existing download data again.",
      /*  37 */ "If you choose Cancel, setup will exit. Your existing download data will be preserved.",
      /*  38 */ "&OK",
      /*  39 */ "&Cancel",
      /*  40 */ "Are you sure you want to cancel?",
      /*  41 */ "Proxy &User:",
      /*  42 */ "Proxy Pass&word:",
      /*  43 */ "Fatal Error",
      /*  44 */ "Error",
      /*  45 */ "Warning",
      /*  46 */ "Message",
      /*  47 */ "Files in Use",
      /*  48 */ "Out of Disk Space",
      /*  49 */ "Downloading of installation data from the web has failed. Please make sure you are connected to the Internet.",
      /*  50 */ "Would you like to:",
      /*  51 */ "Try to &resume the broken download?",
      /*  52 */ "Download a &new copy of the data instead?",
      /*  53 */ "If you choose Cancel, setup will exit. However, you will be able to resume your download from where it left off when you re-run setup.",
      /*  54 */ "",
      /*  55 */ "Locating resource",
      /*  56 */ "Connecting to",
      /*  57 */ "Redirecting to",
      /*  58 */ "Beginning data transfer",
      /*  59 */ "Transferring data",
      /*  60 */ "Finishing data transfer",
      /*  61 */ "Beginning component download",
      /*  62 */ "Installing components",
      /*  63 */ "Finishing component download",
      /*  64 */ "Resuming broken download",
      /*  65 */ "Requesting data",
      /*  66 */ "CLASSID available",
      /*  67 */ "Download data recognized",
      /*  68 */ "Saving download information",
      /*  69 */ "Beginning synchronous operation",
      /*  70 */ "Finishing synchronous operation",
      /*  71 */ "Beginning data upload",
      /*  72 */ "Uploading data",
      /*  73 */ "Finishing data upload",
      /*  74 */ "Protocol CLASSID",
      /*  75 */ "Encoding",
      /*  76 */ "Download data recognized and verified",
      /*  77 */ "Class install location",
      /*  78 */ "Decoding",
      /*  79 */ "Loading data handler",
      /*  80 */ "Content disposition attach",
      /*  81 */ "Download data filtered",
      /*  82 */ "CLSID can instantiate",
      /*  83 */ "COM services unavailable",
      /*  84 */ "Direct bind",
      /*  85 */ "Unrecognized download data",
      /*  86 */ "Detecting proxy information",
      /*  87 */ "Accept ranges",
      /*  88 */ "A previously executed setup still has pending operations on the system. Please restart your computer before attempting to install this product.",
      /*  89 */ "Select Setup Language",
      /*  90 */ "Please select the language to use during the installation:",
      /*  91 */ "",
      /*  92 */ "",
      /*  93 */ "",
      /*  94 */ "",
      /*  95 */ "",
      /*  96 */ "",
      /*  97 */ "",
      /*  98 */ "",
      /*  99 */ "",
      /* 100 */ "",
      /* 101 */ "",
      /* 102 */ "",
      /* 103 */ "",
      /* 104 */ "",
      /* 105 */ "",
      /* 106 */ "",
      /* 107 */ "",
      /* 108 */ "",
      /* 109 */ "",
      /* 110 */ "",
      /* 111 */ "",
      /* 112 */ "Unable to play Flash movie",
      /* 113 */ "Will be &installed on local hard drive",
      /* 114 */ "&Entire feature will be installed on local hard drive",
      /* 115 */ "Entire feature will be &unavailable",
  };
  return table;
}

// This is the engine's mutable table, copied from the built-in one on the first call.
// load_messages and restore_builtin_messages assign into this same object, so a reference returned
// by message stays valid and shows the new text afterwards.
MessageTable& current_messages() {
  static MessageTable table = builtin_table();
  return table;
}

// The range is inclusive: with 91 and 111, both ends are reserved, 21 texts in all.
bool reserved(int n) { return n >= kFirstReservedMessage && n <= kLastReservedMessage; }

// Overwrites all 115 slots from the next 115 lines, so nothing of an earlier block survives. A
// line is also taken for a reserved number and then dropped, which keeps the later texts aligned
// with their numbers. Once the reader is at its end, the remaining slots get empty texts.
void read_block(LineReader& reader, MessageTable& table) {
  for (int n = 1; n <= kMessageCount; ++n) {
    const std::string_view line = reader.at_end() ? std::string_view() : reader.next_line();
    table[n - 1] = reserved(n) ? std::string() : std::string(line);
  }
}

}  // namespace

const MessageTable& builtin_messages() { return builtin_table(); }

// Every block is read into the same table, so a non-matching entry's texts stand until the next
// block replaces them. Take a file holding the default block, then a German entry, then a French
// entry. Language "french" reads German, then French, matches and stops with French. "Italian"
// matches nothing and also ends with French, the last block. A file with only the default block
// yields that block.
MessageTable parse_message_file(std::string_view file_text, std::string_view language) {
  MessageTable table;
  LineReader reader(file_text);
  read_block(reader, table);
  // Blank lines at the very end are no language entry: reading one would
  // replace every text by an empty one.
  while (!reader.only_line_ends_left()) {
    const std::string_view name = reader.next_line();
    read_block(reader, table);
    // The name is compared after its block is read, so breaking out of the loop leaves the matched
    // block in the table.
    if (equals_ignoring_ascii_case(name, language)) break;
  }
  return table;
}

const std::string& message(int n) {
  static const std::string empty;
  // Numbers outside 1 to 115, such as 0 or 116, get a reference to a static empty text instead of
  // reading outside the array.
  if (n < 1 || n > kMessageCount) return empty;
  return current_messages()[n - 1];
}

// The file is parsed into a complete table before the assignment, so the current table changes in
// one step.
void load_messages(std::string_view file_text, std::string_view language) {
  current_messages() = parse_message_file(file_text, language);
}

void restore_builtin_messages() { current_messages() = builtin_table(); }

}  // namespace zx::script
