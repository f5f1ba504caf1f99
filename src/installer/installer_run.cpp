/*
 * Builds the text of an installation run: the property command line for Windows Installer, the
 * hand-off records its custom actions read, the trace-log header, and the trimming and naming of
 * results. Each public function takes a plain input and returns a string, sharing only the small
 * helpers at the top. The machine is reached only through the two callbacks in HandoffInput.
 */
#include "installer/installer_run.h"

#include <cctype>

namespace zx::installer {
namespace {

// Strings of different length never match; otherwise each byte is compared after ASCII lowering,
// so "srcdir" matches "SRCDIR".
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::string quoted_if(bool quote, const std::string& text) { return quote ? '"' + text + '"' : text; }

// name=value followed by the item separator.
std::string item(std::string_view name, const std::string& value) {
  std::string out(name);
  out += '=';
  out += value;
  out += ' ';
  return out;
}

// Each record is name, value and the "$ex" terminator, each line ending CR LF: ("SourceDir",
// "C:\D\") gives "SourceDir\r\nC:\D\\r\n$ex\r\n".
void add_record(std::string& out, std::string_view name, std::string_view value) {
  out.append(name).append("\r\n").append(value).append("\r\n$ex\r\n");
}

// Only a letter followed by a colon counts, so UNC and relative paths are never replaced on
// uninstall.
bool starts_with_drive(std::string_view text) {
  return text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':';
}

}  // namespace

// Linear scan of the whole table; the names that occur twice do no harm.
bool is_installer_property_name(std::string_view name) {
  for (std::string_view known : kInstallerPropertyNames)
    if (equal_ignoring_ascii_case(known, name)) return true;
  return false;
}

// Without all users, ALLUSERS is still passed, with an empty quoted value. Patches return early
// and so carry none of the ARP, SOURCELIST, MEDIAPACKAGEPATH or REBOOT=R items.
std::string installer_command_line(const CommandLineInput& in) {
  const std::string all_users = in.all_users ? "ALLUSERS=1 " : "ALLUSERS=\"\" ";
  std::string body = all_users;
  if (in.disable_rollback) body += "DISABLEROLLBACK=1 ";
  if (in.disable_restart_manager) body += "MSIRESTARTMANAGERCONTROL=Disable ";

  std::string prefix;
  switch (in.operation) {
    case Operation::patch:
      prefix = "ADDLOCAL=ALL ";
      body += item("SRCDIR", quoted_if(in.data_needs_quotes, in.source_folder));
      body += item("SRCDIREX", quoted_if(in.data_needs_quotes, in.source_folder));
      return prefix + body;
    case Operation::install:
    case Operation::advertise:
      body += "ARPSYSTEMCOMPONENT=1 ARPNOREMOVE=1 ARPNOMODIFY=1 ARPNOREPAIR=1 ";
      body += item("ARPINSTALLLOCATION", '"' + in.target_folder + '"');
      // An installed product is reinstalled, except that a plain install over an earlier
      // advertisement adds all features locally with ADVERTISE cleared.
      if (in.installed) {
        prefix = in.operation == Operation::install && in.advertised_before
                     ? "ADDLOCAL=ALL ADVERTISE=\"\" "
                     : "REINSTALL=ALL REINSTALLMODE=vomus ";
      } else {
        prefix = in.operation == Operation::advertise ? "ADVERTISE=ALL " : "ADDLOCAL=ALL ";
      }
      break;
    case Operation::uninstall:
      prefix = "REMOVE=ALL ";
      body += all_users;
      body += "REMOVE=ALL ";
      break;
  }
  const bool quote_sources = in.data_needs_quotes || in.msi_needs_quotes;
  body += item("SRCDIR", quoted_if(in.data_needs_quotes, in.data_folder));
  body += item("SOURCELIST", quoted_if(quote_sources, in.data_folder + ";" + in.msi_folder));
  body += item("MEDIAPACKAGEPATH", quoted_if(in.data_needs_quotes, in.media_path));
  body += "REBOOT=R ";
  return prefix + body;
}

std::string handoff_text(const HandoffInput& in) {
  std::string out;
  if (in.operation == Operation::patch) {
    add_record(out, "SourceDir", in.source_folder);
    add_record(out, "SRCDIREX", in.source_folder);
  } else {
    add_record(out, "SourceDir", in.data_folder);
    add_record(out, "MEDIAPACKAGEPATH", in.media_path);
  }
  const bool uninstall = in.operation == Operation::uninstall;
  if (in.parameters) {
    const auto& lines = *in.parameters;
    // The loop reads name and value pairs; an odd last line has no value and is dropped, so five
    // lines give two records.
    for (std::size_t i = 0; i + 1 < lines.size(); i += 2) {
      std::string value = in.expand_path(lines[i + 1]);
      // An uninstall may run from other media than the installation did: a
      // path of the old media that is gone now points at the data folder.
      if (uninstall && starts_with_drive(value) && in.path_exists && !in.path_exists(value))
        value = in.data_folder;
      add_record(out, lines[i], value);
    }
  }
  if (in.variables) {
    for (const auto& [name, value] : *in.variables) {
      // Any variable named like an installer property, in any case, is left out.
      if (is_installer_property_name(name)) continue;
      add_record(out, name, in.expand_path(value));
    }
  }
  return out;
}

// An empty item is written as "" so it stays visible; {"A=1", "B=x,y", "a\"b"} gives
// A=1,"B=x,y","a""b".
std::string comma_text(const std::vector<std::string>& items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ',';
    const std::string& text = items[i];
    bool quote = text.empty();
    for (char c : text)
      if (static_cast<unsigned char>(c) <= ' ' || c == ',' || c == '"') quote = true;
    if (!quote) {
      out += text;
      continue;
    }
    out += '"';
    for (char c : text) {
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  return out;
}

std::string apply_log_header(const LogHeaderInput& in) {
  // The static empty list lets a missing parameter list print as an empty line under its heading.
  static const std::vector<std::string> kNone;
  std::string out = "=== " + in.window_title + ": Applying Changes @" + in.date_time + " ===\r\n";
  auto block = [&out](std::string_view heading, const std::string& value) {
    out.append(heading).append("\r\n").append(value).append("\r\n");
  };
  block("*** Variables ***", comma_text(in.variables));
  block("*** Properties ***", comma_text(in.parameters ? *in.parameters : kNone));
  block("*** MSI Database ***", in.package);
  block("*** GUID ***", in.product_code);
  block("*** Data Directory ***", in.data_folder);
  block("*** Media Directory ***", in.media_path);
  block("*** MSI Directory ***", in.msi_folder);
  // The extra CR LF leaves a blank line between the header and the installer's own log.
  out += "\r\n";
  return out;
}

// Trimming repeats from the end: "Access is denied.\r\n" becomes "Access is denied".
std::string trim_system_message(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n' ||
                           text.back() == '.' || text.back() == '\t'))
    text.pop_back();
  return text;
}

std::string without_single_final_stop(std::string text) {
  // "Done." loses its stop, while "e.g. done." keeps it because an earlier stop exists; at most
  // one character goes.
  if (!text.empty() && text.back() == '.' && text.find('.') == text.size() - 1) text.pop_back();
  return text;
}

std::string_view result_word(InstallResult result) {
  switch (result) {
    case InstallResult::error: return "ERROR";
    case InstallResult::cancelled: return "CANCEL";
    case InstallResult::complete: return "COMPLETE";
    case InstallResult::reboot: return "REBOOT";
  }
  // Reached only for values outside the four named results, which then read as an error.
  return "ERROR";
}

}  // namespace zx::installer
