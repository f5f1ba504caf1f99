/*
 * Handlers for the web server statements, each turning its arguments into texts, flags and
 * integers and passing them to the machine's Iis concern. text gives an argument expanded in path
 * form, flag the script truth of that, and integer a strict 32-bit parse that raises a script
 * error. Results go to the variable an argument names through write_named_result. The site number
 * is parsed before a RedirectionSuspension is taken, and that suspension stays for the rest of the
 * handler. register_iis_commands binds each Kind of the iis family to its handler.
 */
#include "commands/iis_commands.h"

#include "commands/recording.h"
#include "interpreter/condition.h"
#include "interpreter/machine/machine.h"
#include "platform/paths.h"
#include "script/compiled_script.h"
#include "script/text_lines.h"
#include "script/variables.h"

namespace zx::commands {

namespace {

using interpreter::Family;
using interpreter::Kind;

// Splits at the first bar only: "2|Pool" gives "2" and "Pool", "2" gives "2" and an empty text.
std::pair<std::string, std::string> split_at_bar(const std::string& text) {
  const std::size_t bar = text.find('|');
  if (bar == std::string::npos) return {text, {}};
  return {text.substr(0, bar), text.substr(bar + 1)};
}

std::string text(const StatementContext& context, int k) { return path_form_of_expanded(context, context.argument(k)); }

bool flag(const StatementContext& context, int k) { return script::truth(text(context, k)); }

// An empty or non-numeric text raises a script error naming the value, which ends the statement
// before any web server call.
int integer(const std::string& value) {
  const auto number = interpreter::parse_int32(value);
  if (!number) throw script::ScriptError("'" + value + "' is not a valid integer value");
  return *number;
}

int integer_argument(const StatementContext& context, int k) { return integer(text(context, k)); }

// A result argument names its variable as NAME or $NAME$.
void write_named_result(const StatementContext& context, int k, const std::string& value) {
  std::string name = context.argument(k);
  // "$RESULT$" names RESULT; "$$" leaves an empty name and nothing is written.
  if (name.size() >= 2 && name.front() == '$' && name.back() == '$') name = name.substr(1, name.size() - 2);
  if (name.empty()) return;
  // An existing variable keeps its spelling; a new one is created under the upper-case name.
  context.write_result(context.variables().exists(name) ? name : script::to_ascii_upper(name), value);
}

interpreter::Iis& iis(const StatementContext& context) { return context.machine().iis(); }

void get_site_list(StatementContext& context) {
  std::string list;
  // Descriptions are joined with "$NEWLINE$"; with no sites the result is an empty text.
  for (const std::string& description : iis(context).site_descriptions())
    list += (list.empty() ? "" : "$NEWLINE$") + description;
  write_named_result(context, 1, list);
}

void get_site_index(StatementContext& context) {
  // The description is expanded as a path from the shown text rather than taken in path form like
  // the other arguments.
  const int site = iis(context).site_index(context.variables().expand_path(context.shown_text(1)));
  write_named_result(context, 2, std::to_string(site));
}

void get_property(StatementContext& context) {
  const int site = integer_argument(context, 3);
  platform::RedirectionSuspension suspension;
  const auto value = iis(context).property(site, flag(context, 1), text(context, 4), text(context, 5));
  // A property with no value is reported as "!ERROR!".
  write_named_result(context, 6, value.value_or("!ERROR!"));
}

void set_property(StatementContext& context) {
  const int site = integer_argument(context, 3);
  platform::RedirectionSuspension suspension;
  iis(context).set_property(site, flag(context, 1), text(context, 4), text(context, 5), text(context, 6));
}

void create_site(StatementContext& context) {
  interpreter::IisSite site;
  site.description = context.variables().expand_path(context.shown_text(1));
  const auto number = interpreter::parse_int32(text(context, 2));
  // A non-numeric or empty number asks the web server for the next free site number.
  site.number = number ? *number : iis(context).next_free_site_number();
  site.ip_address = text(context, 3);
  site.host_header = text(context, 4);
  site.tcp_port = text(context, 5);
  site.ssl_port = text(context, 6);
  site.connection_timeout = integer_argument(context, 7);
  site.keep_alive = flag(context, 8);
  site.logging = flag(context, 9);
  site.enable_asp = flag(context, 10);
  site.enable_executables = flag(context, 11);
  site.unlimited_connections = flag(context, 12);
  site.max_connections = integer_argument(context, 14);
  site.server_size = integer_argument(context, 15);
  iis(context).create_site(site);
}

void create_folder(StatementContext& context) {
  interpreter::IisFolder folder;
  folder.name = context.variables().expand_path(context.shown_text(1));
  folder.path = text(context, 2);
  folder.script_source = flag(context, 3);
  folder.read = flag(context, 4);
  folder.write = flag(context, 5);
  folder.browse = flag(context, 6);
  folder.log_visits = flag(context, 7);
  folder.index = flag(context, 8);
  // Argument 9 is "protection|pool" and argument 10 "execute|version"; a missing version counts as
  // "0".
  const auto [protection, pool] = split_at_bar(text(context, 9));
  folder.protection = integer(protection);
  folder.pool = pool;
  auto [execute, version] = split_at_bar(text(context, 10));
  folder.execute = integer(execute);
  if (version.empty()) version = "0";
  folder.default_doc_enabled = flag(context, 11);
  folder.default_docs = context.variables().expand_path(context.shown_text(12));
  folder.footer = context.variables().expand_path(context.shown_text(13));
  folder.anonymous = flag(context, 14);
  folder.integrated = flag(context, 15);
  folder.basic = flag(context, 16);
  folder.mime_map = parse_mime_map(text(context, 17));
  folder.site = integer_argument(context, 18);

  platform::RedirectionSuspension suspension;
  // The framework tool runs only after the folder was created and only for version "1" or "2"; any
  // other version stops here.
  if (!iis(context).create_folder(folder) || version == "0") return;
  const char* framework = version == "1" ? "v1.1.4322" : version == "2" ? "v2.0.50727" : nullptr;
  if (!framework) return;
  interpreter::AssemblyTools& tools = context.machine().assembly_tools();
  const std::string folder_of_tool = tools.windows_folder() + "Microsoft.NET\\Framework\\" + framework + "\\";
  // E.g. site 1 and folder "shop" give "w3svc/1/Root/shop"; an empty name gives "w3svc/1/Root".
  const std::string target = "w3svc/" + std::to_string(folder.site) + "/" +
                             (folder.name.empty() ? std::string("Root") : "Root/" + folder.name);
  // The tool runs from its own framework folder, with the target path quoted after "-s".
  tools.run_tool(folder_of_tool + "aspnet_regiis.exe", "-s \"" + target + "\"", folder_of_tool);
}

void delete_site(StatementContext& context) { iis(context).delete_site(integer_argument(context, 1)); }

void delete_folder(StatementContext& context) {
  const int site = integer_argument(context, 1);
  platform::RedirectionSuspension suspension;
  iis(context).delete_folder(site, text(context, 2));
}

void control_site(StatementContext& context) {
  const int site = integer_argument(context, 1);
  const int action = integer_argument(context, 2);
  // A site whose state cannot be read is left alone.
  if (!iis(context).site_state(site)) return;
  // Actions above 1 are preceded by action 0 on the same site.
  if (action > 1) iis(context).control_site(site, 0);
  iis(context).control_site(site, action);
}

void anonymous_user(StatementContext& context) { write_named_result(context, 1, iis(context).anonymous_user()); }

}  // namespace

// E.g. `.htm=text/html,".a,b"=x` gives (".htm", "text/html") and (".a,b", "x"); "" inside quotes
// adds a quote.
std::vector<std::pair<std::string, std::string>> parse_mime_map(const std::string& list) {
  std::vector<std::string> items;
  std::string item;
  bool quoted = false, any = false;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const char c = list[i];
    any = true;
    if (quoted) {
      if (c == '"' && i + 1 < list.size() && list[i + 1] == '"') {
        item += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        item += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      items.push_back(item);
      item.clear();
    } else {
      item += c;
    }
  }
  // The last item has no comma after it, so it is added here; an empty list adds none.
  if (any) items.push_back(item);
  std::vector<std::pair<std::string, std::string>> map;
  for (const std::string& entry : items) {
    // Empty items, e.g. from ",,", are dropped.
    if (entry.empty()) continue;
    const std::size_t equals = entry.find('=');
    // Only the first "=" splits, so "a=b=c" gives "a" and "b=c".
    if (equals == std::string::npos) map.emplace_back(entry, "");
    else map.emplace_back(entry.substr(0, equals), entry.substr(equals + 1));
  }
  return map;
}

void register_iis_commands(interpreter::HandlerTable& handlers) {
  interpreter::FamilyRegistration(handlers, Family::iis)
      .add(Kind::GetIisSiteList, get_site_list)
      .add(Kind::GetIisSiteIndex, get_site_index)
      .add(Kind::GetIisProperty, get_property)
      .add(Kind::SetIisProperty, set_property)
      .add(Kind::CreateIisSite, create_site)
      .add(Kind::CreateVirtualFolder, create_folder)
      .add(Kind::DeleteIisSite, delete_site)
      .add(Kind::DeleteVirtualFolder, delete_folder)
      .add(Kind::ControlIisSite, control_site)
      .add(Kind::IisAnonymousUser, anonymous_user);
}

}  // namespace zx::commands
