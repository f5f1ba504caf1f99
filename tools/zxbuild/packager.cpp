/*
 * Builds a setup's output folder from a project folder. The script is compiled and appended to the
 * engine stub as BASE.exe. Next to it go the archive library, an optional resource archive, an
 * optional installer package or patch, the splash picture, the data folder with its media marker,
 * and the web block archives. package_project drives all of this in that order and gathers every
 * written path and every warning into one PackageResult. External programs (7zz, wixl, msibuild)
 * run through run_program, which throws with their captured output when they fail. The installer
 * package is WiX source produced by package_source from package_rows, inside a ScratchFolder that
 * is removed when packaging ends.
 */
#include "packager.h"

#include <fcntl.h>
#include <iconv.h>
#include <sys/wait.h>
#include <unistd.h>
#include <strings.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "compiler.h"
#include "name_guid.h"
#include "package_rows.h"
#include "translations.h"
#include "script/compiled_script_writer.h"
#include "script/pe_image.h"

#ifndef ZX_SOURCE_DIR
// Without a configured source tree, the default engine folder is looked up relative to the current
// working folder.
#define ZX_SOURCE_DIR "."
#endif

namespace zx::zxbuild {

namespace fs = std::filesystem;

namespace {

// These names are looked up in the project folder or the engine folder; the output uses the same
// names for the library, splash picture and data folder.
constexpr std::string_view kProjectScript = "setup.zxs";
constexpr std::string_view kSupportFolder = "support";
constexpr std::string_view kDataFolder = "data";
constexpr std::string_view kSplashPicture = "setup.bmp";
constexpr std::string_view kEngineStub = "zxengine.exe";
constexpr std::string_view kArchiveLibrary = "ovu.lib";
// Parts of a Windows Installer ProductVersion: major.minor.build, with these
// upper bounds.
constexpr long kVersionLimits[] = {255, 255, 65535};

// The whole file is read in binary mode, so line endings and data appended to an image stay byte
// for byte.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The stream is closed before the check, so a failure while flushing the last bytes is also
// reported.
void write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// Runs a program and waits for it; its output is returned for error messages.
void run_program(const std::vector<std::string>& arguments, const fs::path& working_dir) {
  // The child's standard output and error share one pipe, so the error message shows both,
  // interleaved as written. Standard input is /dev/null, so a program that asks for input sees end
  // of file instead of waiting.
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) throw std::runtime_error("cannot create a pipe: " + std::string(std::strerror(errno)));
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("cannot start " + arguments[0] + ": " + std::strerror(errno));
  if (child == 0) {
    dup2(pipe_ends[1], STDOUT_FILENO);
    dup2(pipe_ends[1], STDERR_FILENO);
    close(pipe_ends[0]);
    close(pipe_ends[1]);
    const int null_input = open("/dev/null", O_RDONLY);
    if (null_input >= 0) dup2(null_input, STDIN_FILENO);
    // Exit codes 126 and 127 mark a failed chdir and a failed execvp; the parent reports 127 as
    // "not found".
    if (!working_dir.empty() && chdir(working_dir.c_str()) != 0) _exit(126);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(pipe_ends[1]);
  std::string output;
  char buffer[4096];
  // Reading to end of file before waiting keeps a child with much output from blocking on a full
  // pipe. A read interrupted by a signal is retried, and any other error ends the read.
  for (;;) {
    const ssize_t got = read(pipe_ends[0], buffer, sizeof buffer);
    if (got > 0) {
      output.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  close(pipe_ends[0]);
  int status = 0;
  // waitpid is repeated only when a signal interrupts it.
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal has no exit status and is reported as exit code -1.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    throw std::runtime_error(arguments[0] + " failed (" +
                             (code == 127 ? std::string("not found") : "exit code " + std::to_string(code)) +
                             ")" + (output.empty() ? "" : ":\n" + output));
  }
}

// Script texts are in the script's code page; the installer source is UTF-8.
std::string to_utf8(const std::string& text, std::int64_t code_page) {
  // Pure ASCII text is returned unchanged without opening a converter, so the code page only
  // matters once some byte reaches 0x80.
  bool ascii = true;
  for (unsigned char c : text) ascii = ascii && c < 0x80;
  if (ascii) return text;
  const std::string from = "CP" + std::to_string(code_page);
  iconv_t converter = iconv_open("UTF-8", from.c_str());
  if (converter == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("code page " + from + " is not known here");
  std::string input = text;
  // Four output bytes per input byte cover the longest UTF-8 sequence a single-byte character can
  // need; the unused room is cut off by the resize below.
  std::string output(text.size() * 4 + 4, '\0');
  char* in = input.data();
  std::size_t in_left = input.size();
  char* out = output.data();
  std::size_t out_left = output.size();
  const std::size_t converted = iconv(converter, &in, &in_left, &out, &out_left);
  iconv_close(converter);
  if (converted == static_cast<std::size_t>(-1)) {
    throw std::runtime_error("\"" + text + "\" is not valid text in code page " + from);
  }
  output.resize(output.size() - out_left);
  return output;
}

// All five XML entities are replaced, so values can stand inside package_source's double-quoted
// attributes.
std::string xml_escape(std::string_view text) {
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

// A fresh folder for intermediate files, removed when the packaging ends.
class ScratchFolder {
 public:
  // mkdtemp replaces the XXXXXX in place and creates a folder with a unique name, so the pattern
  // string becomes the path.
  ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "zxbuild-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a temporary folder");
    path_ = pattern;
  }
  // Removal errors are ignored because a destructor must not throw. Copying is deleted, so only
  // one object ever removes the folder.
  ~ScratchFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void copy_tree(const fs::path& from, const fs::path& to) {
  fs::create_directories(to);
  // Files that already exist in the target are overwritten; files that exist only in the target
  // are kept.
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

}  // namespace

// setup.zxs wins; otherwise the folder must hold exactly one .zxs file, and none or several is an
// error. A missing project folder gives no candidates and so the "no .zxs file found" error.
fs::path find_project_script(const fs::path& project_dir) {
  const fs::path preferred = project_dir / kProjectScript;
  if (fs::is_regular_file(preferred)) return preferred;
  std::vector<fs::path> candidates;
  if (fs::is_directory(project_dir)) {
    for (const fs::directory_entry& entry : fs::directory_iterator(project_dir)) {
      if (entry.is_regular_file() && entry.path().extension() == ".zxs") candidates.push_back(entry.path());
    }
  }
  if (candidates.size() != 1) {
    throw std::runtime_error(project_dir.string() + ": expected " + std::string(kProjectScript) +
                             (candidates.empty() ? " (no .zxs file found)" : " (several .zxs files found)"));
  }
  return candidates.front();
}

fs::path default_engine_dir(const std::string& arch) {
  // A non-empty ZX_ENGINE_DIR replaces the default; for arch "win64" the default is
  // ZX_SOURCE_DIR/build/win64/src/bootstrap.
  if (const char* override_dir = std::getenv("ZX_ENGINE_DIR"); override_dir && *override_dir) return override_dir;
  return fs::path(ZX_SOURCE_DIR) / "build" / arch / "src" / "bootstrap";
}

std::string installer_version(const std::string& version) {
  std::string result;
  std::size_t at = 0;
  for (std::size_t part = 0; part < std::size(kVersionLimits); ++part) {
    const std::size_t start = at;
    while (at < version.size() && version[at] >= '0' && version[at] <= '9') ++at;
    if (at == start) break;
    // At most nine digits are parsed, so stol cannot overflow a long; a longer part is rejected by
    // the length check below. "1.256" fails because 256 is above the limit of part two.
    const long value = std::stol(version.substr(start, std::min<std::size_t>(at - start, 9)));
    if (at - start > 9 || value > kVersionLimits[part]) {
      throw std::runtime_error("version \"" + version + "\": part " + std::to_string(part + 1) +
                               " is above the installer's limit of " + std::to_string(kVersionLimits[part]));
    }
    if (!result.empty()) result += '.';
    result += std::to_string(value);
    // A trailing dot, as in "3.", ends the loop on the next pass with an empty part, leaving "3".
    if (at >= version.size() || version[at] != '.') break;
    ++at;
  }
  if (result.empty()) {
    throw std::runtime_error("version \"" + version + "\" must start with a number for the installer package");
  }
  return result;
}

// Rows are optional: without them the product holds only MainComponent, which creates TARGETDIR,
// and the package is compressed.
std::string package_source(const PackageDescription& d) {
  std::ostringstream xml;
  xml << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      << "<Wix xmlns=\"http://schemas.microsoft.com/wix/2006/wi\">\n"
      << "  <Product Id=\"" << xml_escape(d.product_code) << "\" Name=\"" << xml_escape(d.name)
      << "\" Language=\"1033\" Version=\"" << xml_escape(d.version) << "\" Manufacturer=\""
      << xml_escape(d.manufacturer) << "\">\n"
      // Installed files are read from the data folder, the package's
      // uncompressed source image.
      << "    <Package InstallerVersion=\"200\" Compressed=\"" << (d.rows && d.rows->files > 0 ? "no" : "yes")
      << "\" InstallScope=\"perMachine\" Description=\""
      << xml_escape(d.name) << "\"/>\n"
      << "    <Directory Id=\"TARGETDIR\" Name=\"SourceDir\">\n"
      << "      <Component Id=\"MainComponent\" Guid=\"" << xml_escape(d.component_guid) << "\">\n"
      << "        <CreateFolder/>\n"
      << "      </Component>\n";
  if (d.rows) xml << d.rows->directories;
  xml << "    </Directory>\n";
  // The InstallExecuteSequence element is emitted only when there are custom actions; the rows'
  // sequence text goes inside it unchanged.
  if (d.rows && !d.rows->custom_actions.empty()) {
    xml << d.rows->custom_actions << "    <InstallExecuteSequence>\n"
        << d.rows->sequence << "    </InstallExecuteSequence>\n";
  }
  xml << "    <Feature Id=\"MainFeature\" Level=\"1\">\n"
      << "      <ComponentRef Id=\"MainComponent\"/>\n";
  // Every row component joins the one feature next to MainComponent, each still gated by the
  // condition a later query gives it.
  if (d.rows)
    for (const std::string& component : d.rows->components) xml << "      <ComponentRef Id=\"" << component << "\"/>\n";
  xml << "    </Feature>\n"
      << "  </Product>\n"
      << "</Wix>\n";
  return xml.str();
}

// A web build's payload: every folder under "web/" of the project becomes
// the block archive "web/" + name + ".7zip" of the output, holding that one
// folder, encrypted with the block's password when the script names one. The
// output's "web/" folder is what the block URLs point at.
template <class Written>
void write_web_blocks(const PackageOptions& options, const script::ScriptSettings& settings, Written&& written) {
  // A project without a web folder writes no blocks.
  const fs::path blocks = options.project_dir / "web";
  if (!fs::is_directory(blocks)) return;
  const fs::path out = fs::absolute(options.out_dir / "web");
  fs::create_directories(out);
  for (const auto& entry : fs::directory_iterator(blocks)) {
    if (!entry.is_directory()) continue;
    const std::string name = entry.path().filename().string();
    const fs::path archive = out / (name + ".7zip");
    // An earlier archive is deleted first because 7-Zip's "a" command adds to an existing archive
    // instead of replacing it.
    fs::remove(archive);
    std::vector<std::string> command = {"7zz", "a", "-t7z", "-bd", "-y"};
    std::string stored;
    // The block's own name is looked up first and then "offline", compared without case, and the
    // first entry with a non-empty value wins. A block "Docs" therefore uses a stored "docs"
    // password, else the "offline" one, else none.
    for (const char* wanted : {name.c_str(), "offline"}) {
      for (const auto& pair : settings.block_passwords) {
        if (stored.empty() && strcasecmp(pair.name.c_str(), wanted) == 0) stored = pair.value;
      }
    }
    if (!stored.empty()) {
      const auto password = unscramble_password(stored);
      if (!password) throw std::runtime_error("the stored password of block " + name + " is not a scrambled form");
      command.push_back("-p" + *password);
    }
    command.push_back(archive.string());
    command.push_back(name);
    // Running inside the web folder with the bare folder name stores paths as NAME/..., so the
    // archive holds that one folder.
    run_program(command, blocks);
    written(archive);
  }
}

// Steps run in a fixed order: earlier outputs are removed before anything is written, and the data
// folder is filled before the web blocks. A thrown error leaves whatever was already written in
// place.
PackageResult package_project(const PackageOptions& options) {
  if (options.arch != "win64" && options.arch != "win32") {
    throw std::runtime_error("unknown architecture \"" + options.arch + "\" (win64 or win32)");
  }
  const fs::path script_path = find_project_script(options.project_dir);
  std::error_code ignored;
  // Because an error code is passed, a missing output folder only makes equivalent return false
  // instead of throwing.
  if (fs::equivalent(options.project_dir, options.out_dir, ignored)) {
    throw std::runtime_error("the output folder must not be the project folder");
  }

  CompileOptions compile_options;
  compile_options.validate = options.validate;
  CompileResult compiled = compile(parse_source(read_file(script_path), script_path.string()), compile_options);
  const std::string script_text = script::write_compiled_script(compiled.script);
  const script::ScriptSettings& settings = compiled.script.settings;

  PackageResult result;
  result.base_name = compiled.setup_name;
  result.warnings = std::move(compiled.warnings);
  const std::string& base = result.base_name;
  fs::create_directories(options.out_dir);
  // output(".msi") names BASE.msi in the output folder, where BASE is the compiled setup name.
  auto output = [&](std::string_view suffix) { return options.out_dir / (base + std::string(suffix)); };
  auto written = [&](const fs::path& path) { result.files.push_back(path); };

  // Files of an earlier run that this one does not write would mislead the
  // engine (it takes whichever of .msi and .msp it finds).
  for (std::string_view suffix : {".exe", ".res", ".msi", ".msp"}) fs::remove(output(suffix));
  fs::remove(options.out_dir / kSplashPicture);

  // The engine finds its script behind the last section of its image; data
  // already appended to the stub would end up in front of the script.
  const std::string stub = read_file(options.engine_dir / kEngineStub);
  // The returned size is taken as the image's length; no value, or a length past the file's end,
  // means the file is incomplete.
  const auto stub_size = script::stub_size(reinterpret_cast<const std::uint8_t*>(stub.data()), stub.size());
  if (!stub_size || *stub_size > stub.size()) {
    throw std::runtime_error((options.engine_dir / kEngineStub).string() + " is not a complete Windows image");
  }
  if (*stub_size < stub.size()) {
    result.warnings.push_back((options.engine_dir / kEngineStub).string() +
                              ": dropped data already appended to the engine image");
  }
  // The script follows the stub directly, so the bytes after the image are exactly the script.
  write_file(output(".exe"), stub.substr(0, static_cast<std::size_t>(*stub_size)) + script_text);
  written(output(".exe"));

  const fs::path messages = options.project_dir / kMessageLanguageFile;
  if (fs::is_regular_file(messages)) {
    // The engine reads its message language file from behind the library's
    // image, so whatever the library already carries there is replaced.
    const std::string library = read_file(options.engine_dir / kArchiveLibrary);
    const auto image_size = script::stub_size(reinterpret_cast<const std::uint8_t*>(library.data()), library.size());
    if (!image_size || *image_size > library.size()) {
      throw std::runtime_error((options.engine_dir / kArchiveLibrary).string() + " is not a complete Windows image");
    }
    const std::string text = read_file(messages);
    for (std::string& warning : check_message_language_file(text, std::string(kMessageLanguageFile)))
      result.warnings.push_back(std::move(warning));
    // The library is cut back to its image and the message text is appended; without a message
    // file the library is copied as it is.
    write_file(options.out_dir / kArchiveLibrary, library.substr(0, static_cast<std::size_t>(*image_size)) + text);
  } else {
    fs::copy_file(options.engine_dir / kArchiveLibrary, options.out_dir / kArchiveLibrary,
                  fs::copy_options::overwrite_existing);
  }
  written(options.out_dir / kArchiveLibrary);

  if (options.write_resources) {
    const fs::path support = options.project_dir / kSupportFolder;
    // It is created on every run, so an absent support folder still gives a working folder.
    ScratchFolder empty;
    // 7-Zip stores paths relative to the working folder; an absent support
    // folder gives an empty archive, which the engine extracts happily.
    const fs::path archive = fs::absolute(output(".res"));
    // The archive path is made absolute because 7zz runs inside the support folder, and "." adds
    // that folder's contents.
    run_program({"7zz", "a", "-t7z", "-bd", "-y", archive.string(), "."},
                fs::is_directory(support) ? support : empty.path());
    written(output(".res"));
    if (fs::is_directory(support)) {
      for (std::string& warning : check_translation_files(support, compiled.script))
        result.warnings.push_back(std::move(warning));
    }
  }

  if (options.write_package) {
    // The scratch folder holds the WiX source and is the base that package_rows names file sources
    // against, so they resolve relative to where wixl reads the source.
    ScratchFolder scratch;
    PackageDescription description;
    description.product_code = settings.product_code;
    // A missing title falls back to the setup name and a missing publisher to the product name,
    // both converted to UTF-8.
    description.name = to_utf8(settings.product_title.empty() ? base : settings.product_title, settings.code_page);
    description.version = installer_version(settings.product_version);
    description.manufacturer =
        to_utf8(settings.publisher.empty() ? description.name : settings.publisher, settings.code_page);
    auto product = parse_braced_guid(settings.product_code);
    // The component GUID comes from name_guid over the parsed product code and the fixed name
    // "main component"; an unparsable code yields default GuidBytes.
    description.component_guid = format_braced_guid(name_guid(product.value_or(GuidBytes{}), "main component"));
    RowInput row_input;
    row_input.script = &compiled.script;
    row_input.project_dir = options.project_dir;
    row_input.data_dir = options.out_dir / kDataFolder;
    row_input.source_base = scratch.path();
    row_input.win64 = options.arch == "win64";
    // Every text package_rows converts goes through the script's code page via this lambda, called
    // while settings is still in scope.
    row_input.to_utf8 = [&settings](const std::string& text) { return to_utf8(text, settings.code_page); };
    const PackageRows rows = package_rows(row_input);
    for (const std::string& warning : rows.warnings) result.warnings.push_back(warning);
    // description keeps a pointer to rows, which lives until the end of this block, past
    // package_source.
    description.rows = &rows;
    const fs::path source = scratch.path() / "package.wxs";
    write_file(source, package_source(description));
    const fs::path package = output(options.package_as_patch ? ".msp" : ".msi");
    // The empty working folder keeps the current one, which is why the output path is made
    // absolute; wixl's architecture is x64 or x86.
    run_program({"wixl", "-a", options.arch == "win64" ? "x64" : "x86", "-o", fs::absolute(package).string(),
                 source.string()},
                {});
    // The engine tells its own package from an older one by its package
    // code: the script's revision code, the same for every build of it.
    if (parse_braced_guid(settings.revision_code)) {
      // msibuild -s sets the summary information: the title, the author, the platform with
      // language 1033, and the revision code. A revision code that does not parse skips this step.
      run_program({"msibuild", fs::absolute(package).string(), "-s", description.name, description.manufacturer,
                   std::string(options.arch == "win64" ? "x64" : "Intel") + ";1033", settings.revision_code},
                  {});
    }
    // Each query is a separate msibuild run against the finished package, in the order
    // package_rows gave them.
    for (const std::string& query : rows.queries)
      run_program({"msibuild", fs::absolute(package).string(), "-q", query}, {});
    written(package);
  }

  if (fs::is_regular_file(options.project_dir / kSplashPicture)) {
    fs::copy_file(options.project_dir / kSplashPicture, options.out_dir / kSplashPicture,
                  fs::copy_options::overwrite_existing);
    written(options.out_dir / kSplashPicture);
  }
  // Files already in the output's data folder that the project lacks stay there.
  if (fs::is_directory(options.project_dir / kDataFolder))
    copy_tree(options.project_dir / kDataFolder, options.out_dir / kDataFolder);
  // The marker by which the engine knows its own media (an empty file named
  // by the product code); a maintenance run without it asks for the sources.
  if (!settings.product_code.empty()) {
    fs::create_directories(options.out_dir / kDataFolder);
    // The marker is written even when the project has no data folder, which is then created just
    // for it.
    write_file(options.out_dir / kDataFolder / settings.product_code, "");
  }
  // The data folder is reported as a single entry, not file by file.
  if (fs::is_directory(options.out_dir / kDataFolder)) written(options.out_dir / kDataFolder);
  // Web blocks are built last, and each archive is reported as written.
  write_web_blocks(options, settings, written);
  return result;
}

}  // namespace zx::zxbuild
