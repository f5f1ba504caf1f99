// The component statements and the feature-selection files they read and
// write.
#include <string>

#include "interpreter/components.h"
#include "platform/platform.h"

namespace zx::interpreter {
namespace {

// The redirection of 32-bit file-system calls stays off while a selection
// file is read or written, and comes back on however the work ends.
class RedirectionSuspended {
 public:
  explicit RedirectionSuspended(SelectionEnvironment& environment) : environment_(environment) {
    environment_.suspend_redirection();
  }
  ~RedirectionSuspended() { environment_.restore_redirection(); }
  RedirectionSuspended(const RedirectionSuspended&) = delete;
  RedirectionSuspended& operator=(const RedirectionSuspended&) = delete;

 private:
  SelectionEnvironment& environment_;
};

// Argument k as the user sees it: translated as the statement's text number
// `text` while a language is active, then expanded.
std::string shown_text(const StatementContext& context, int k, int text) {
  std::string value = context.argument(k);
  if (!context.language().empty()) value = context.host().localize(context.argument(0), text, std::move(value));
  return context.variables().expand(value);
}

std::string component_name(const StatementContext& context) { return shown_text(context, 1, 1); }

bool truth_argument(const StatementContext& context, int k) {
  return script::truth(context.variables().expand(context.argument(k)));
}

}  // namespace

// ---- feature-selection files ----------------------------------------------------------

SelectionFile capture_selection(const ComponentTable& table, const script::TVariableManager& variables,
                                SelectionEnvironment& environment, std::string_view media_folder) {
  SelectionFile file;
  table.store_sections(file);
  file.target_dir = variables.get("TARGETDIR");
  file.all_users = variables.get("ALLUSERS");
  file.start_menu = variables.get("STARTMENU");
  file.media_folder = std::string(media_folder);
  for (const std::string& name : environment.persistent_variables())
    file.variables.push_back({name, script::encode_newlines(variables.get(name))});
  file.platform = environment.platform();
  file.cache_override = script::NamedValue{std::string(kCacheOverrideName), variables.get(kCacheOverrideName)};
  return file;
}

void restore_variables(const SelectionFile& file, script::TVariableManager& variables,
                       SelectionEnvironment& environment) {
  if (file.target_dir) variables.assign("TARGETDIR", *file.target_dir, kOriginLoadComponents);
  if (file.all_users) variables.assign("ALLUSERS", *file.all_users, kOriginLoadComponents);
  if (file.start_menu) variables.assign("STARTMENU", *file.start_menu, kOriginLoadComponents);
  for (const auto& [name, value] : file.variables) {
    if (name.empty()) continue;
    environment.add_persistent_variable(name);
    variables.assign(name, value, kOriginLoadComponents);
  }
  if (file.platform) environment.set_platform(*file.platform);
  if (file.cache_override) variables.assign(file.cache_override->name, file.cache_override->value, kOriginLoadComponents);
}

bool write_selection(const std::string& path, const ComponentTable& table, const script::TVariableManager& variables,
                     SelectionEnvironment& environment, std::string_view media_folder) {
  try {
    platform::write_file(path, write_selection_file(capture_selection(table, variables, environment, media_folder)));
    return true;
  } catch (const platform::SystemError&) {
    return false;
  }
}

void save_feature_selections(const std::string& path, const ComponentTable& table,
                             const script::TVariableManager& variables, SelectionEnvironment& environment) {
  RedirectionSuspended suspended(environment);
  // A file that cannot be written is left out silently; the script can test
  // for it.
  (void)write_selection(path, table, variables, environment, "");
}

namespace {

std::optional<SelectionFile> read_selection(const std::string& path) {
  if (!platform::file_exists(path)) return std::nullopt;
  try {
    return parse_selection_file(platform::read_file(path));
  } catch (const platform::SystemError&) {
    return std::nullopt;
  }
}

}  // namespace

void load_feature_selections(const std::string& path, ComponentTable& table, script::TVariableManager& variables,
                             SelectionEnvironment& environment) {
  RedirectionSuspended suspended(environment);
  const auto file = read_selection(path);
  if (!file) return;
  restore_variables(*file, variables, environment);
  table.restore_selection(*file);
}

std::optional<std::string> read_cache_selection(const std::string& path, ComponentTable& table,
                                                script::TVariableManager& variables,
                                                SelectionEnvironment& environment, bool with_sizes) {
  const auto file = read_selection(path);
  if (!file) return std::nullopt;
  table.append_saved(*file, with_sizes);
  restore_variables(*file, variables, environment);
  return file->media_folder.value_or(std::string());
}

// ---- statements ---------------------------------------------------------------------------

namespace {

// Asks for the process-wide environment at each use, so that the engine may
// install its own after the handler table was built.
class CurrentEnvironment final : public SelectionEnvironment {
 public:
  std::vector<std::string> persistent_variables() override { return selection_environment().persistent_variables(); }
  void add_persistent_variable(std::string_view name) override { selection_environment().add_persistent_variable(name); }
  std::string platform() override { return selection_environment().platform(); }
  void set_platform(std::string_view platform) override { selection_environment().set_platform(platform); }
  void suspend_redirection() override { selection_environment().suspend_redirection(); }
  void restore_redirection() override { selection_environment().restore_redirection(); }
};

}  // namespace

void add_components_handlers(Handlers& handlers) {
  static CurrentEnvironment current;
  add_components_handlers(handlers, component_table(), current);
}

void add_components_handlers(Handlers& handlers, ComponentTable& table, SelectionEnvironment& environment) {
  handlers[Kind::DefineComponent] = [&table](StatementContext& context) {
    const std::string name = component_name(context);
    if (!context.language().empty()) {
      // Sizes are compiled under the untranslated name; the translated name
      // gets the same size so lookups by either name agree.
      const std::int64_t size = table.size(context.variables().expand(context.argument(1)));
      if (size != 0) table.append_size(name, std::to_string(size));
    }
    table.define(name, shown_text(context, 3, 2), truth_argument(context, 2));
  };
  handlers[Kind::DeleteComponent] = [&table](StatementContext& context) { table.remove(component_name(context)); };
  handlers[Kind::SetComponentState] = [&table](StatementContext& context) {
    table.set_state(component_name(context), truth_argument(context, 2));
  };
  handlers[Kind::GetComponentState] = [&table](StatementContext& context) {
    const std::string result = context.argument(2);
    if (result.empty()) return;
    context.write_result(result, script::truth_text(table.get_state(component_name(context))));
  };
  handlers[Kind::SetComponentVisibility] = [&table](StatementContext& context) {
    table.set_visible(component_name(context), truth_argument(context, 2));
  };
  handlers[Kind::SetComponentChoice] = [&table](StatementContext& context) {
    table.set_choice(component_name(context), truth_argument(context, 2));
  };
  handlers[Kind::SetComponentSpace] = [&table](StatementContext& context) {
    const std::string name = component_name(context);
    const std::string size = context.variables().expand(context.argument(2));
    const auto value = parse_size(size);
    if (value && table.find(name)) table.set_size(name, *value);
  };
  handlers[Kind::GetComponentSpace] = [&table](StatementContext& context) {
    const std::string result = context.argument(2);
    if (result.empty()) return;
    const std::string name = component_name(context);
    context.write_result(result, std::to_string(name.empty() ? table.required_space() : table.size(name)));
  };
  handlers[Kind::SaveFeatureSelections] = [&table, &environment](StatementContext& context) {
    save_feature_selections(context.variables().expand(context.argument(1)), table, context.variables(), environment);
  };
  handlers[Kind::LoadFeatureSelections] = [&table, &environment](StatementContext& context) {
    load_feature_selections(context.variables().expand(context.argument(1)), table, context.variables(), environment);
  };
}

}  // namespace zx::interpreter
