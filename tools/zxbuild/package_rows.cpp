#include "package_rows.h"

#include <fnmatch.h>

#include <algorithm>
#include <sstream>
#include <string_view>

#include "interpreter/pins.h"
#include "interpreter/statement_kinds.h"
#include "name_guid.h"
#include "script/text_lines.h"
#include "script/variables.h"

namespace zx::zxbuild {

namespace fs = std::filesystem;

namespace {

using interpreter::Kind;

std::string xml(std::string_view text) {
  std::string escaped;
  for (char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      case '\'': escaped += "&apos;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

std::string replace_compiler_variables(std::string text, const script::ScriptSettings& settings) {
  for (const script::NamedValue& variable : settings.compiler_variables) {
    const std::string reference = "#" + variable.name + "#";
    for (std::size_t at = 0; (at = text.find(reference, at)) != std::string::npos; at += variable.value.size())
      text.replace(at, reference.size(), variable.value);
  }
  return text;
}

bool mask_matches(const std::string& mask, const std::string& name) {
  if (mask == "*.*") return true;
  return fnmatch(mask.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
}

struct Statement {
  std::size_t index;
  Kind kind;
  std::string header;
  std::vector<std::string> arguments;  // [0] the identifier
};

class Builder {
 public:
  explicit Builder(const RowInput& input) : input_(input), settings_(input.script->settings) {
    product_ = parse_braced_guid(settings_.product_code).value_or(GuidBytes{});
  }

  void add(const Statement& s) {
    switch (s.kind) {
      case Kind::WriteRegistry: return write_registry(s);
      case Kind::InstallFiles: return install_files(s);
      case Kind::CreateFolder: return create_folder(s);
      case Kind::EditIniFile: return edit_ini_file(s);
      case Kind::DeleteFiles: return delete_files(s);
      case Kind::CopyMoveLocalFiles: return copy_move_files(s);
      case Kind::CreateShortcut: return create_shortcut(s);
      case Kind::CreateFileType: return create_file_type(s);
      default: return;
    }
  }

  PackageRows finish() {
    if (!ini_rows_.empty()) {
      rows_.queries.insert(rows_.queries.begin(),
                           "CREATE TABLE `IniFile` (`IniFile` CHAR(72) NOT NULL, `FileName` CHAR(255) NOT NULL, "
                           "`DirProperty` CHAR(72), `Section` CHAR(96) NOT NULL, `Key` CHAR(128) NOT NULL, "
                           "`Value` CHAR(255) NOT NULL, `Action` SHORT NOT NULL, `Component_` CHAR(72) NOT NULL "
                           "PRIMARY KEY `IniFile`)");
      for (std::string& row : ini_rows_) rows_.queries.push_back(std::move(row));
    }
    if (moves_) {
      rows_.queries.insert(rows_.queries.begin(),
                           "CREATE TABLE `MoveFile` (`FileKey` CHAR(72) NOT NULL, `Component_` CHAR(72) NOT NULL, "
                           "`SourceName` CHAR(255), `DestName` CHAR(255), `SourceFolder` CHAR(72), "
                           "`DestFolder` CHAR(72) NOT NULL, `Options` SHORT NOT NULL PRIMARY KEY `FileKey`)");
      late_rows_.push_back("INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('MoveFiles', 3800)");
    }
    if (shortcuts_) {
      // The package compiler makes the table but sequences no shortcut actions.
      for (const auto& [action, sequence] : {std::pair{"RemoveShortcuts", 3200}, std::pair{"CreateShortcuts", 4500}})
        late_rows_.push_back("INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('" +
                             std::string(action) + "', " + std::to_string(sequence) + ")");
    }
    for (std::string& row : late_rows_) rows_.queries.push_back(std::move(row));
    if (!ini_rows_.empty()) {
      for (const auto& [action, sequence] : {std::pair{"RemoveIniValues", 3100}, std::pair{"WriteIniValues", 5100}})
        rows_.queries.push_back("INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('" +
                                std::string(action) + "', " + std::to_string(sequence) + ")");
    }
    if (rows_.files > 0) {
      // The engine names the data folder in SRCDIR; the installer would
      // otherwise look for the files beside its copy of the package.
      rows_.custom_actions += "    <CustomAction Id=\"SetSourceDir\" Property=\"SourceDir\" Value=\"[SRCDIR]\"/>\n";
      rows_.sequence += "      <Custom Action=\"SetSourceDir\" Before=\"CostInitialize\">SRCDIR</Custom>\n";
      rows_.queries.push_back("UPDATE `InstallExecuteSequence` SET `Sequence` = 795 WHERE `Action` = 'SetSourceDir'");
    }
    if (rows_.files > 0)
      rows_.queries.push_back("INSERT INTO `Media` (`DiskId`, `LastSequence`) VALUES (1, " +
                              std::to_string(rows_.files) + ")");
    return std::move(rows_);
  }

 private:
  std::string text(const std::string& argument) const {
    return input_.to_utf8(replace_compiler_variables(argument, settings_));
  }
  // An argument's value in a formatted column: its parameter property when
  // the statement hands it over at run time, else the text as written.
  std::string value(const Statement& s, int argument, int parameter) const {
    if (s.arguments[argument].find('$') != std::string::npos) return "[P" + s.header + "_" + std::to_string(parameter) + "]";
    return formatted_literal(text(s.arguments[argument]));
  }

  std::string component_open(const std::string& id, const std::string& guid_name) {
    rows_.components.push_back(id);
    rows_.queries.push_back("UPDATE `Component` SET `Condition` = '" + condition() + "' WHERE `Component` = '" +
                            id + "'");
    return "<Component Id=\"" + id + "\" Guid=\"" + format_braced_guid(name_guid(product_, guid_name)) + "\"" +
           (input_.win64 ? " Win64=\"yes\"" : "") + ">";
  }
  // A statement that did not run in this installation installs nothing. A
  // removal runs no statements that install (its action properties are all
  // FALSE), and a component whose condition is false is left where it is:
  // REMOVE = "ALL" keeps every component in reach of the removal.
  std::string condition() const { return "A" + current_header_ + " = \"TRUE\" OR REMOVE = \"ALL\""; }

  // A folder of the package set at run time from parameter property 1.
  void run_time_folder(const Statement& s, const std::string& directory) {
    const std::string action = "S" + s.header;
    rows_.custom_actions += "    <CustomAction Id=\"" + action + "\" Property=\"" + directory + "\" Value=\"[P" +
                            s.header + "_1]\"/>\n";
    rows_.sequence += "      <Custom Action=\"" + action + "\" After=\"CostInitialize\">P" + s.header + "_1</Custom>\n";
    // Between CostInitialize (800) and FileCost (900), whatever place the
    // package compiler picked.
    rows_.queries.push_back("UPDATE `InstallExecuteSequence` SET `Sequence` = " + std::to_string(801 + folders_++) +
                            " WHERE `Action` = '" + action + "'");
  }

  void write_registry(const Statement& s) {
    static const char* const kRoots[] = {"HKCR", "HKCU", "HKLM", "HKU"};
    const std::string root_code = text(s.arguments[1]);
    const int root = root_code.size() == 1 && root_code[0] >= '0' && root_code[0] <= '3' ? root_code[0] - '0' : -1;
    if (root < 0) {
      rows_.warnings.push_back("Write Registry " + s.header + ": root \"" + root_code +
                               "\" has no installer row; left out of the package");
      return;
    }
    const std::string type_code = text(s.arguments[2]);
    const char* type = type_code == "2"   ? "expandable"
                       : type_code == "3" ? "binary"
                       : type_code == "4" ? "integer"
                       : type_code == "7" ? "multiString"
                                          : "string";
    current_header_ = s.header;
    const std::string id = "C" + s.header;
    std::string row = "      " + component_open(id, "registry " + s.header) + "\n";
    row += "        <RegistryValue Root=\"" + std::string(kRoots[root]) + "\" Key=\"" + xml(value(s, 3, 1)) + "\"";
    if (!s.arguments[4].empty()) row += " Name=\"" + xml(value(s, 4, 2)) + "\"";
    row += " Value=\"" + xml(value(s, 5, 3)) + "\" Type=\"" + type + "\" KeyPath=\"yes\"/>\n";
    row += "      </Component>\n";
    rows_.directories += row;
  }

  void create_folder(const Statement& s) {
    current_header_ = s.header;
    const std::string directory = "D" + s.header;
    rows_.directories += "      <Directory Id=\"" + directory + "\" Name=\"F" + s.header + "\">\n        " +
                         component_open("C" + s.header, "folder " + s.header) +
                         "\n          <CreateFolder/>\n        </Component>\n      </Directory>\n";
    run_time_folder(s, directory);
  }

  static std::string sql(const std::string& text) {
    std::string quoted;
    for (const char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    return "'" + quoted + "'";
  }

  // A script action that sets property folder to the folder part (with its
  // backslash) of the full path in parameter property 1, before costing. The
  // package compiler has no script actions: the rows go in with the edits.
  void split_folder_action(const Statement& s, const std::string& folder) {
    const std::string action = "S" + s.header;
    const std::string path = "P" + s.header + "_1";
    const std::string script = "p = Session.Property(\"" + path + "\") : Session.Property(\"" + folder +
                               "\") = Left(p, InStrRev(p, \"\\\"))";
    late_rows_.push_back("INSERT INTO `CustomAction` (`Action`, `Type`, `Source`, `Target`) VALUES (" + sql(action) +
                         ", 38, '', " + sql(script) + ")");
    late_rows_.push_back("INSERT INTO `InstallExecuteSequence` (`Action`, `Condition`, `Sequence`) VALUES (" +
                         sql(action) + ", " + sql(path) + ", " + std::to_string(801 + folders_++) + ")");
  }

  // The name part of a statement's path argument as written; empty (with a
  // warning) when it is only known at run time.
  std::string literal_name(const Statement& s, const std::string& kind) {
    const std::string written = replace_compiler_variables(s.arguments[1], settings_);
    const std::string name = written.substr(written.rfind('\\') + 1);
    if (!name.empty() && name.find('$') == std::string::npos) return name;
    rows_.warnings.push_back(kind + " " + s.header + ": the file name of " + written +
                             " is only known at run time; left out of the package");
    return {};
  }

  // "Delete Files": 1 the files (a full path, the name may hold wildcards),
  // 3 delete them on installation, 4 on removal.
  void delete_files(const Statement& s) {
    current_header_ = s.header;
    const std::string name = literal_name(s, "Delete Files");
    if (name.empty()) return;
    const std::string component = "C" + s.header;
    rows_.directories += "      " + component_open(component, "delete " + s.header) + "\n      </Component>\n";
    const std::string folder = "Q" + s.header;
    split_folder_action(s, folder);
    const int mode = (script::truth(s.arguments[3]) ? 1 : 0) | (script::truth(s.arguments[4]) ? 2 : 0);
    late_rows_.push_back("INSERT INTO `RemoveFile` (`FileKey`, `Component_`, `FileName`, `DirProperty`, `InstallMode`) "
                         "VALUES (" + sql("R" + s.header) + ", " + sql(component) + ", " + sql(text(name)) + ", " +
                         sql(folder) + ", " + std::to_string(mode) + ")");
  }

  // "Copy/Move Local Files": 1 the files to copy (a full path, the name may
  // hold wildcards), 2 move them instead, 3 the destination folder
  // (parameter property 2, a full path the move row takes as it is).
  void copy_move_files(const Statement& s) {
    current_header_ = s.header;
    const std::string name = literal_name(s, "Copy/Move Local Files");
    if (name.empty()) return;
    const std::string component = "C" + s.header;
    rows_.directories += "      " + component_open(component, "move " + s.header) + "\n      </Component>\n";
    const std::string folder = "Q" + s.header;
    split_folder_action(s, folder);
    ++moves_;
    late_rows_.push_back("INSERT INTO `MoveFile` (`FileKey`, `Component_`, `SourceName`, `SourceFolder`, `DestFolder`, "
                         "`Options`) VALUES (" + sql("M" + s.header) + ", " + sql(component) + ", " + sql(text(name)) +
                         ", " + sql(folder) + ", " + sql("P" + s.header + "_2") + ", " +
                         (script::truth(s.arguments[2]) ? "1" : "0") + ")");
  }

  // "Edit INI File": 1 the file (its full path at run time in parameter
  // property 1), 2 section, 3 key, 4 value (parameter property 2). The
  // installer's INI row names the file and the property that holds its
  // folder; a script action splits the path into both before costing.
  void edit_ini_file(const Statement& s) {
    current_header_ = s.header;
    const std::string name = literal_name(s, "Edit INI File");
    if (name.empty()) return;
    const std::string component = "C" + s.header;
    rows_.directories += "      " + component_open(component, "ini " + s.header) + "\n      </Component>\n";
    const std::string folder = "Q" + s.header;
    split_folder_action(s, folder);
    ini_rows_.push_back("INSERT INTO `IniFile` (`IniFile`, `FileName`, `DirProperty`, `Section`, `Key`, `Value`, "
                        "`Action`, `Component_`) VALUES (" +
                        sql("N" + s.header) + ", " + sql(text(name)) + ", " + sql(folder) + ", " +
                        sql(formatted_literal(text(s.arguments[2]))) + ", " + sql(formatted_literal(text(s.arguments[3]))) +
                        ", " + sql("[P" + s.header + "_2]") + ", 0, " + sql(component) + ")");
  }

  // "Create Shortcut": 1 target (parameter property 2), 2 name, 3 folder
  // (parameter property 1), 4 description, 5 arguments (property 3), 6 working
  // folder (property 4), 7 icon file. The shortcut lies in the directory
  // P<header>_1, which the installer resolves from the property of that name;
  // the engine's translated name and description find the row by it. The
  // working folder is a directory P<header>_4 resolved the same way.
  void create_shortcut(const Statement& s) {
    current_header_ = s.header;
    const std::string name = replace_compiler_variables(s.arguments[2], settings_);
    if (name.empty() || name.find('$') != std::string::npos) {
      rows_.warnings.push_back("Create Shortcut " + s.header + ": the name \"" + name +
                               "\" is only known at run time; left out of the package");
      return;
    }
    const std::string icon = replace_compiler_variables(s.arguments[7], settings_);
    if (!icon.empty() && icon != replace_compiler_variables(s.arguments[1], settings_)) {
      rows_.warnings.push_back("Create Shortcut " + s.header + ": the icon file " + icon +
                               " has no installer row; the shortcut shows its target's icon");
    }
    const std::string directory = "P" + s.header + "_1";
    const std::string component = "C" + s.header;
    rows_.directories += "      <Directory Id=\"" + directory + "\" Name=\"F" + s.header + "\">\n        " +
                         component_open(component, "shortcut " + s.header) +
                         "\n        </Component>\n      </Directory>\n";
    // Columns left empty are left out: the query language has no NULL.
    std::string columns = "`Shortcut`, `Directory_`, `Name`, `Component_`, `Target`, `Description`";
    std::string values = sql("K" + s.header) + ", " + sql(directory) + ", " +
                         sql(text(interpreter::short_file_name_form(name))) + ", " + sql(component) + ", " +
                         sql("[P" + s.header + "_2]") + ", " + sql(text(s.arguments[4]));
    if (!s.arguments[5].empty()) {
      columns += ", `Arguments`";
      values += ", " + sql("[P" + s.header + "_3]");
    }
    if (!s.arguments[6].empty()) {
      const std::string working = sql("P" + s.header + "_4");
      late_rows_.push_back("INSERT INTO `Directory` (`Directory`, `Directory_Parent`, `DefaultDir`) VALUES (" + working +
                           ", 'TARGETDIR', " + sql("W" + s.header) + ")");
      columns += ", `WkDir`";
      values += ", " + working;
    }
    ++shortcuts_;
    late_rows_.push_back("INSERT INTO `Shortcut` (" + columns + ") VALUES (" + values + ")");
  }

  // "Create File Type": 1 name, the ProgId (parameter property 1), 2 program
  // (property 2), 3 description (property 3), 4 icon file (property 4), 5 icon
  // index (property 5), 6 the extension and 7 the verbs as written,
  // verb=command separated by "|". Registry rows below HKCR: the extension
  // names the ProgId, the ProgId holds the description, the icon and a
  // command per verb. A verb's command takes the program as written in
  // argument 2 from property 2; a verb with other run-time text has no row.
  void create_file_type(const Statement& s) {
    current_header_ = s.header;
    std::string extension = text(s.arguments[6]);
    if (extension.empty() || extension.find('$') != std::string::npos) {
      rows_.warnings.push_back("Create File Type " + s.header + ": the extension \"" + extension +
                               "\" is not known when packaging; left out of the package");
      return;
    }
    if (extension[0] != '.') extension.insert(extension.begin(), '.');
    const std::string p = "[P" + s.header + "_";
    std::string row = "      " + component_open("C" + s.header, "file type " + s.header) + "\n";
    const auto value = [&row](const std::string& key, const std::string& data, bool key_path) {
      row += "        <RegistryValue Root=\"HKCR\" Key=\"" + xml(key) + "\" Value=\"" + xml(data) + "\" Type=\"string\"" +
             (key_path ? " KeyPath=\"yes\"" : "") + "/>\n";
    };
    value(formatted_literal(extension), p + "1]", true);
    value(p + "1]", p + "3]", false);
    if (!s.arguments[4].empty()) value(p + "1]\\DefaultIcon", p + "4]," + p + "5]", false);
    const std::string program = replace_compiler_variables(s.arguments[2], settings_);
    std::stringstream verbs(replace_compiler_variables(s.arguments[7], settings_));
    for (std::string verb; std::getline(verbs, verb, '|');) {
      const auto equals = verb.find('=');
      if (equals == std::string::npos || equals == 0) continue;
      std::string command = verb.substr(equals + 1);
      std::string formatted;
      for (std::size_t at = 0;;) {
        const std::size_t found = program.empty() ? std::string::npos : command.find(program, at);
        formatted += formatted_literal(text(command.substr(at, found - at)));
        if (found == std::string::npos) break;
        formatted += p + "2]";
        at = found + program.size();
      }
      if (formatted.find('$') != std::string::npos) {
        rows_.warnings.push_back("Create File Type " + s.header + ": the command of verb " + verb.substr(0, equals) +
                                 " holds run-time text other than the program; left out of the package");
        continue;
      }
      value(p + "1]\\shell\\" + formatted_literal(text(verb.substr(0, equals))) + "\\command", formatted, false);
    }
    row += "      </Component>\n";
    rows_.directories += row;
  }

  void install_files(const Statement& s) {
    current_header_ = s.header;
    const std::string pattern = replace_compiler_variables(s.arguments[1], settings_);
    const std::string& options = s.arguments[2];
    const auto bar = options.find('|');
    const bool recurse = script::truth(options.substr(0, bar));
    std::vector<std::string> excluded;
    if (bar != std::string::npos) {
      std::stringstream list(options.substr(bar + 1));
      for (std::string mask; std::getline(list, mask, ';');)
        if (!mask.empty()) excluded.push_back(mask);
    }
    const fs::path location = source_location(input_.project_dir, pattern);
    const std::string mask = location.filename().string();
    const std::string directory = "D" + s.header;
    const fs::path image = input_.data_dir / ("F" + s.header);
    std::string rows;
    const std::size_t before = rows_.files;
    walk(s, location.parent_path(), mask, recurse, excluded, image, "", 4, rows);
    if (rows_.files == before) {
      rows_.warnings.push_back("Install Files " + s.header + ": no file matches " + pattern + " (looked in " +
                               location.parent_path().string() + ")");
    }
    rows_.directories += "      <Directory Id=\"" + directory + "\" Name=\"F" + s.header + "\">\n" + rows +
                         "      </Directory>\n";
    run_time_folder(s, directory);
  }

  // Files of folder matching mask (and not excluded) as components; with
  // recurse, its subfolders as directories of their own.
  void walk(const Statement& s, const fs::path& folder, const std::string& mask, bool recurse,
            const std::vector<std::string>& excluded, const fs::path& image, const std::string& relative, int indent,
            std::string& rows) {
    std::error_code error;
    std::vector<fs::directory_entry> entries;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) entries.push_back(*it);
    std::sort(entries.begin(), entries.end());
    const std::string pad(static_cast<std::size_t>(indent) * 2, ' ');
    for (const fs::directory_entry& entry : entries) {
      const std::string name = entry.path().filename().string();
      if (!entry.is_regular_file() || !mask_matches(mask, name)) continue;
      if (std::any_of(excluded.begin(), excluded.end(), [&name](const std::string& m) { return mask_matches(m, name); }))
        continue;
      fs::create_directories(image);
      const fs::path copy = image / name;
      fs::copy_file(entry.path(), copy, fs::copy_options::overwrite_existing);
      ++rows_.files;
      const std::string id = "C" + s.header + "_" + std::to_string(rows_.files);
      rows += pad + component_open(id, "file " + s.header + " " + relative + name) + "\n";
      rows += pad + "  <File Id=\"I" + s.header + "_" + std::to_string(rows_.files) + "\" Name=\"" +
              xml(input_.to_utf8(name)) + "\" Source=\"" + xml(fs::relative(fs::absolute(copy), input_.source_base).string()) + "\" KeyPath=\"yes\"/>\n";
      rows += pad + "</Component>\n";
    }
    if (!recurse) return;
    for (const fs::directory_entry& entry : entries) {
      if (!entry.is_directory() || entry.is_symlink()) continue;
      const std::string name = entry.path().filename().string();
      std::string inner;
      const std::size_t before = rows_.files;
      walk(s, entry.path(), mask, recurse, excluded, image / name, relative + name + "\\", indent + 1, inner);
      if (rows_.files == before) continue;
      rows += pad + "<Directory Id=\"D" + s.header + "_" + std::to_string(++subfolders_) + "\" Name=\"" +
              xml(input_.to_utf8(name)) + "\">\n" + inner + pad + "</Directory>\n";
    }
  }

  const RowInput& input_;
  const script::ScriptSettings& settings_;
  GuidBytes product_{};
  std::string current_header_;
  std::size_t subfolders_ = 0;
  std::size_t folders_ = 0;
  std::vector<std::string> ini_rows_;
  std::size_t moves_ = 0;
  std::size_t shortcuts_ = 0;
  // Rows of tables the package compiler does not fill.
  std::vector<std::string> late_rows_;
  PackageRows rows_;
};

}  // namespace

fs::path source_location(const fs::path& project_dir, const std::string& pattern) {
  std::string path = pattern;
  std::replace(path.begin(), path.end(), '\\', '/');
  if (path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' && path[2] == '/')
    return project_dir / "files" / std::string(1, path[0]) / path.substr(3);
  return project_dir / path;
}

std::string formatted_literal(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '[') {
      out += "[\\[]";
    } else if (c == ']') {
      out += "[\\]]";
    } else {
      out += c;
    }
  }
  return out;
}

PackageRows package_rows(const RowInput& input) {
  const script::CompiledScript& script = *input.script;
  const script::StatementTable& table = script.statements;
  const std::size_t count = table.kinds.size();
  const std::vector<std::string> headers = script::command_headers_by_index(script.settings, count);
  Builder builder(input);
  for (std::size_t i = 0; i < count; ++i) {
    if (headers[i].empty() || table.flags[i] == "C") continue;
    const auto kind = interpreter::find_kind(table.kinds[i]);
    if (!kind || interpreter::kind_info(*kind).change != interpreter::Change::recorded) continue;
    Statement s{i, *kind, headers[i], {}};
    const auto at = table.arguments.locate(table.identifiers[i]);
    for (int k = 0; k <= 9; ++k) {
      try {
        s.arguments.push_back(at ? table.arguments.line(*at, k) : std::string());
      } catch (const std::exception&) {
        s.arguments.emplace_back();
      }
    }
    builder.add(s);
  }
  return builder.finish();
}

}  // namespace zx::zxbuild
