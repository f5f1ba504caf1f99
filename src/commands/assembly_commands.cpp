/*
 * Handlers for the assembly statements. Install Assembly first fetches its web block when needed,
 * then records through record_from_table. Native images, installer classes and registration build
 * a command line for ngen.exe, installutil.exe or regasm.exe. Each tool is run from the Framework
 * 2.0 folder first and from the 1.1 folder when that does not return 0. Removal reads the
 * assemblies of an installer database, writes the cache tool into the support folder and runs it
 * once per assembly, with gacutil.exe as the fallback. Every handler that runs a tool holds a
 * RedirectionSuspension while it works.
 */
#include "commands/assembly_commands.h"

#include <utility>

#include "commands/recording.h"
#include "interpreter/machine/machine.h"
#include "platform/paths.h"
#include "script/compiled_script.h"
#include "script/variables.h"

namespace zx::commands {

namespace {

using interpreter::Family;
using interpreter::Kind;

constexpr const char* kFramework20 = "Microsoft.NET\\Framework\\v2.0.50727\\";
constexpr const char* kFramework11 = "Microsoft.NET\\Framework\\v1.1.4322\\";

// Splits at the first bar only: "a.dll|TRUE" gives ("a.dll", "TRUE"), "x|y|z" gives ("x", "y|z"),
// and text without a bar gives (text, "").
std::pair<std::string, std::string> split_at_bar(const std::string& text) {
  const std::size_t bar = text.find('|');
  if (bar == std::string::npos) return {text, {}};
  return {text.substr(0, bar), text.substr(bar + 1)};
}

// "C:\a\b.dll" gives "C:\a\", and a path with no backslash gives "", which becomes the tool's
// working folder.
std::string folder_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('\\');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// Runs tool from the 2.0 Framework, and from the 1.1 one with
// parameters_11 when that fails or cannot start.
void run_framework_tool(StatementContext& context, const std::string& tool, const std::string& parameters_20,
                        const std::string& parameters_11, const std::string& folder) {
  interpreter::AssemblyTools& tools = context.machine().assembly_tools();
  const std::string windows = tools.windows_folder();
  // Only a result of 0 ends the attempt; any other result, including a failure to start, leads to
  // the 1.1 tool.
  if (tools.run_tool(windows + kFramework20 + tool, parameters_20, folder) == 0) return;
  tools.run_tool(windows + kFramework11 + tool, parameters_11, folder);
}

// In a web build the statement's block must be on the machine before the
// assembly can be installed.
void install_assembly(StatementContext& context) {
  const std::string& block = context.web_media_block();
  // The download is skipped when ABORTEDONERROR is true or the statement has no block; the
  // statement is recorded either way.
  if (context.script().settings.media_mode == script::kMediaModeWeb && !block.empty() &&
      !script::truth(context.variables().get("ABORTEDONERROR"))) {
    context.fetch_web_media_block(block);
  }
  record_from_table(context);
}

void generate_native_images(StatementContext& context) {
  const auto [assembly, option] = split_at_bar(context.argument(1));
  // An empty option means install. Otherwise 2.0 gets "install \"path\"" or "uninstall \"path\"",
  // and 1.1 gets " \"path\"" or "/delete \"path\"".
  const bool install = option.empty() || script::truth(context.variables().expand(option));
  const std::string path = context.variables().expand(assembly);
  platform::RedirectionSuspension suspension;
  run_framework_tool(context, "ngen.exe", (install ? "install " : "uninstall ") + quoted(path),
                     (install ? " " : "/delete ") + quoted(path), folder_of(path));
}

void run_installer_class(StatementContext& context) {
  // Argument 2 decides the direction: true gives " \"path\"", false gives "/u \"path\"", and both
  // Framework versions take the same parameters.
  const bool install = script::truth(path_form_of_expanded(context, context.argument(2)));
  const std::string path = context.variables().expand(context.argument(1));
  const std::string parameters = (install ? " " : "/u ") + quoted(path);
  platform::RedirectionSuspension suspension;
  run_framework_tool(context, "installutil.exe", parameters, parameters, folder_of(path));
}

void register_assembly(StatementContext& context) {
  const auto [assembly, options] = split_at_bar(context.argument(1));
  // Argument 1 is "assembly|register|codebase"; the second split takes the remainder after the
  // first bar.
  const auto [register_text, code_base_text] = split_at_bar(options);
  const bool install = register_text.empty() || script::truth(context.variables().expand(register_text));
  const bool code_base = script::truth(context.variables().expand(code_base_text));
  std::string switches = install ? "/tlb" : "/tlb /unregister";
  if (code_base) switches += " /codebase";

  platform::RedirectionSuspension suspension;
  std::string path = context.variables().expand(assembly);
  // A path with no backslash is treated as a strong name and looked up in the cache folders; when
  // no candidate exists, it is passed on as written.
  if (path.find('\\') == std::string::npos) {
    const std::string windows = context.machine().assembly_tools().windows_folder();
    for (const std::string& candidate : assembly_cache_candidates(windows, path)) {
      if (context.machine().files().file_exists(candidate)) {
        path = candidate;
        break;
      }
    }
  }
  const std::string parameters = switches + " " + quoted(path) + " /silent";
  run_framework_tool(context, "regasm.exe", parameters, parameters, folder_of(path));
}

// Runs program once per assembly with "/u name,Version=version"; the exit
// code of the last run, 0 when the names and versions do not pair up.
int remove_with(interpreter::AssemblyTools& tools, const interpreter::AssemblyTools::DatabaseAssemblies& assemblies,
                const std::string& program, const std::string& folder) {
  // With no names, or names and versions of different counts, nothing runs and 0 is returned, so
  // remove_assemblies stops without trying gacutil.exe.
  if (assemblies.names.empty() || assemblies.names.size() != assemblies.versions.size()) return 0;
  int result = 0;
  for (std::size_t i = 0; i < assemblies.names.size(); ++i)
    result = tools.run_tool(program, "/u " + assemblies.names[i] + ",Version=" + assemblies.versions[i], folder);
  return result;
}

void remove_assemblies(StatementContext& context, const std::string& database_path) {
  interpreter::AssemblyTools& tools = context.machine().assembly_tools();
  std::string support = context.variables().get("SUPPORTDIR");
  // A trailing backslash is added so that "mgac.exe" can be appended directly.
  if (!support.empty() && support.back() != '\\') support += '\\';
  platform::RedirectionSuspension suspension;
  // The cache tool is written into the support folder before it is run from there.
  tools.write_cache_tool(support);
  const auto assemblies = tools.database_assemblies(database_path);
  if (remove_with(tools, assemblies, support + "mgac.exe", support) == 0) return;
  const std::string framework = tools.windows_folder() + kFramework11;
  remove_with(tools, assemblies, framework + "gacutil.exe", framework);
}

}  // namespace

std::vector<std::string> assembly_cache_candidates(const std::string& windows_folder, const std::string& strong_name) {
  const std::string name = strong_name.substr(0, strong_name.find(','));
  std::string token, version;
  if (const std::size_t at = strong_name.find("PublicKeyToken="); at != std::string::npos)
    token = strong_name.substr(at + 15);
  if (const std::size_t at = strong_name.find("Version="); at != std::string::npos) {
    const std::size_t start = at + 8;
    version = strong_name.substr(start, strong_name.find(',', start) - start);
  }
  std::vector<std::string> candidates;
  for (const char* cache : {"GAC_MSIL\\", "GAC_32\\", "GAC_64\\", "GAC\\"}) {
    candidates.push_back(windows_folder + "assembly\\" + cache + name + "\\" + version + "__" + token + "\\" + name +
                         ".dll");
  }
  return candidates;
}

void register_assembly_commands(interpreter::HandlerTable& handlers) {
  interpreter::FamilyRegistration(handlers, Family::assemblies)
      .add(Kind::InstallAssembly, install_assembly)
      .add(Kind::GenerateNativeImages, generate_native_images)
      .add(Kind::RunInstallerClass, run_installer_class)
      .add(Kind::RegisterAssembly, register_assembly);
}

void register_assembly_removal(interpreter::HandlerTable& handlers, std::string database_path) {
  interpreter::FamilyRegistration(handlers, Family::assemblies)
      .add(Kind::RemoveAssemblies, [database_path = std::move(database_path)](StatementContext& context) {
        remove_assemblies(context, database_path);
      });
}

}  // namespace zx::commands
