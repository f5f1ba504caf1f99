// The component statements and the feature-selection files they read and
// write.
#include <string>

#include "interpreter/components.h"

namespace zx::interpreter {
namespace {

// The redirection of 32-bit file-system calls stays off while a selection
// file is read or written, and comes back on however the work ends.
class RedirectionSuspended {
 public:
  // The constructor suspends redirection at once and the destructor restores it, so a read, parse
  // or write that throws still leaves redirection restored.
  explicit RedirectionSuspended(SelectionEnvironment& environment) : environment_(environment) {
    environment_.suspend_redirection();
  }
  ~RedirectionSuspended() { environment_.restore_redirection(); }
  // Copying is deleted because a copy would restore redirection a second time when it is
  // destroyed.
  RedirectionSuspended(const RedirectionSuspended&) = delete;
  RedirectionSuspended& operator=(const RedirectionSuspended&) = delete;

 private:
  SelectionEnvironment& environment_;
};

// Every component statement takes its name from the shown text of argument 1, unlike the truth
// arguments, which are read through variable expansion.
std::string component_name(const StatementContext& context) { return context.shown_text(1); }

// Argument k is expanded through the script variables first, so a reference such as a variable
// holding "TRUE" counts by its value, then script::truth turns the text into the flag.
bool truth_argument(const StatementContext& context, int k) {
  return script::truth(context.variables().expand(context.argument(k)));
}

}  // namespace

// ---- feature-selection files ----------------------------------------------------------

SelectionFile capture_selection(const ComponentTable& table, const script::TVariableManager& variables,
                                SelectionEnvironment& environment, std::string_view media_folder) {
  // store_sections fills the six table sections; the folder variables, the persistent pairs, the
  // platform and the cache override are then added from the live state, so a captured file mirrors
  // the table and variables at this moment.
  SelectionFile file;
  table.store_sections(file);
  file.target_dir = variables.get("TARGETDIR");
  file.all_users = variables.get("ALLUSERS");
  file.start_menu = variables.get("STARTMENU");
  file.media_folder = std::string(media_folder);
  for (const std::string& name : environment.persistent_variables())
    file.variables.push_back({name, script::encode_newlines(variables.get(name))});
  file.platform = environment.platform();
  // The cache override is always captured under kCacheOverrideName, even when that variable has an
  // empty value.
  file.cache_override = script::NamedValue{std::string(kCacheOverrideName), variables.get(kCacheOverrideName)};
  return file;
}

void restore_variables(const SelectionFile& file, script::TVariableManager& variables,
                       SelectionEnvironment& environment) {
  // Each folder is assigned only when the file holds it, so a file without a TARGETDIR line leaves
  // the current TARGETDIR untouched.
  if (file.target_dir) variables.assign("TARGETDIR", *file.target_dir, kOriginLoadComponents);
  if (file.all_users) variables.assign("ALLUSERS", *file.all_users, kOriginLoadComponents);
  if (file.start_menu) variables.assign("STARTMENU", *file.start_menu, kOriginLoadComponents);
  for (const auto& [name, value] : file.variables) {
    // A pair with an empty name is skipped; every other name joins the persistent list (added at
    // most once) before its value is assigned.
    if (name.empty()) continue;
    environment.add_persistent_variable(name);
    variables.assign(name, value, kOriginLoadComponents);
  }
  if (file.platform) environment.set_platform(*file.platform);
  if (file.cache_override) variables.assign(file.cache_override->name, file.cache_override->value, kOriginLoadComponents);
}

bool write_selection(Files& files, const std::string& path, const ComponentTable& table,
                     const script::TVariableManager& variables, SelectionEnvironment& environment,
                     std::string_view media_folder) {
  // Captures and writes in one step; the result is whatever Files::write_file reports.
  return files.write_file(path, write_selection_file(capture_selection(table, variables, environment, media_folder)));
}

void save_feature_selections(Files& files, const std::string& path, const ComponentTable& table,
                             const script::TVariableManager& variables, SelectionEnvironment& environment) {
  // The guard lives for the whole call, so redirection is off during the write and back on
  // afterwards.
  RedirectionSuspended suspended(environment);
  // A file that cannot be written is left out silently; the script can test
  // for it.
  (void)write_selection(files, path, table, variables, environment, "");
}

namespace {

std::optional<SelectionFile> read_selection(Files& files, const std::string& path) {
  // A missing file and an unreadable file both give nothing; only text that was read reaches
  // parse_selection_file.
  if (!files.file_exists(path)) return std::nullopt;
  const std::optional<std::string> text = files.read_file(path);
  if (!text) return std::nullopt;
  return parse_selection_file(*text);
}

}  // namespace

void load_feature_selections(Files& files, const std::string& path, ComponentTable& table,
                             script::TVariableManager& variables, SelectionEnvironment& environment) {
  RedirectionSuspended suspended(environment);
  // Redirection is suspended for the read and for the restore that follows; the folders and pairs
  // are restored before the table takes the saved states and lists.
  const auto file = read_selection(files, path);
  if (!file) return;
  restore_variables(*file, variables, environment);
  table.restore_selection(*file);
}

std::optional<std::string> read_cache_selection(Files& files, const std::string& path, ComponentTable& table,
                                                script::TVariableManager& variables,
                                                SelectionEnvironment& environment, bool with_sizes) {
  const auto file = read_selection(files, path);
  if (!file) return std::nullopt;
  // In cache mode the saved sections are appended first, then the folders and pairs are restored;
  // a file without a media-folder line yields an empty string, not nothing, so callers can still
  // tell a read file from a missing one.
  table.append_saved(*file, with_sizes);
  restore_variables(*file, variables, environment);
  return file->media_folder.value_or(std::string());
}

// ---- statements ---------------------------------------------------------------------------

void register_components(HandlerTable& handlers) {
  FamilyRegistration(handlers, Family::components)
      .add(Kind::DefineComponent,
           [](StatementContext& context) {
             ComponentTable& table = context.components();
             const std::string name = component_name(context);
             // With a language set, argument 1 expands to the untranslated name whose compiled
             // size is copied to the translated name: for "Docs" sized 2048 shown as "Dokumente",
             // the pair ("Dokumente", "2048") is appended, so define then finds a size and adds no
             // "0" entry. A size of 0 is not copied, as define adds "0" anyway.
             if (!context.language().empty()) {
               // Sizes are compiled under the untranslated name; the translated
               // name gets the same size so lookups by either name agree.
               const std::int64_t size = table.size(context.variables().expand(context.argument(1)));
               if (size != 0) table.append_size(name, std::to_string(size));
             }
             // The description is the shown text of argument 3 and the initial selection argument
             // 2; an existing component keeps its selection.
             table.define(name, context.shown_text(3), truth_argument(context, 2));
           })
      .add(Kind::DeleteComponent, [](StatementContext& context) { context.components().remove(component_name(context)); })
      .add(Kind::SetComponentState,
           [](StatementContext& context) {
             context.components().set_state(component_name(context), truth_argument(context, 2));
           })
      .add(Kind::GetComponentState,
           [](StatementContext& context) {
             // Argument 2 names the result variable and is used unexpanded; with no name the
             // statement writes nothing.
             const std::string result = context.argument(2);
             if (result.empty()) return;
             context.write_result(result, script::truth_text(context.components().get_state(component_name(context))));
           })
      .add(Kind::SetComponentVisibility,
           [](StatementContext& context) {
             context.components().set_visible(component_name(context), truth_argument(context, 2));
           })
      .add(Kind::SetComponentChoice,
           [](StatementContext& context) {
             context.components().set_choice(component_name(context), truth_argument(context, 2));
           })
      .add(Kind::SetComponentSpace,
           [](StatementContext& context) {
             ComponentTable& table = context.components();
             const std::string name = component_name(context);
             // A size that does not parse, or a name the table lacks, leaves the size table
             // unchanged.
             const auto value = parse_size(context.variables().expand(context.argument(2)));
             if (value && table.find(name)) table.set_size(name, *value);
           })
      .add(Kind::GetComponentSpace,
           [](StatementContext& context) {
             const std::string result = context.argument(2);
             if (result.empty()) return;
             const ComponentTable& table = context.components();
             const std::string name = component_name(context);
             // An empty component name asks for the whole required space, which may be negative
             // during maintenance.
             context.write_result(result, std::to_string(name.empty() ? table.required_space() : table.size(name)));
           })
      .add(Kind::SaveFeatureSelections,
           [](StatementContext& context) {
             // The path is expanded through the variables before the file is written.
             save_feature_selections(context.machine().files(), context.variables().expand(context.argument(1)),
                                     context.components(), context.variables(), context.selection());
           })
      .add(Kind::LoadFeatureSelections, [](StatementContext& context) {
        load_feature_selections(context.machine().files(), context.variables().expand(context.argument(1)),
                                context.components(), context.variables(), context.selection());
      });
}

}  // namespace zx::interpreter
