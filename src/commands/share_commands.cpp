/*
 * Runs the share and access-control statements on the machine's security service at once, and
 * records nothing. Each handler splits its arguments or puts them in path form through the
 * variable manager. It then calls create_share, delete_share, or one of the grant, deny-all and
 * allow-all calls. The share calls run while file system redirection is suspended for the
 * handler's scope. Access changes raise a script error on the first call that fails.
 */
#include "commands/share_commands.h"

#include <utility>

#include "commands/recording.h"
#include "interpreter/machine/machine.h"
#include "platform/paths.h"
#include "script/compiled_script.h"
#include "script/variables.h"

namespace zx::commands {

namespace {

using interpreter::AccessLevel;
using interpreter::Account;
using interpreter::AccountKind;
using interpreter::Family;
using interpreter::Kind;
using interpreter::SecurityObject;

// Splits text at its first "|"; the second part is empty without one.
std::pair<std::string, std::string> split_at_bar(const std::string& text) {
  // Only the first bar splits the text: "a|b|c" gives "a" and "b|c".
  const std::size_t bar = text.find('|');
  if (bar == std::string::npos) return {text, {}};
  return {text.substr(0, bar), text.substr(bar + 1)};
}

std::string path_form(const StatementContext& context, const std::string& text) {
  return context.variables().expand_path(text);
}

// Share failures are silent: the statement has no result.
void create_share(StatementContext& context) {
  const auto [folder, computer] = split_at_bar(context.argument(1));
  const std::string name = path_form(context, context.shown_text(2));
  const std::string remark = path_form(context, context.shown_text(3));
  // The suspension lasts until the function returns, so it covers the share call with its path
  // lookups.
  platform::RedirectionSuspension suspension;
  context.machine().security().create_share(path_form_of_expanded(context, computer), name,
                                            interpreter::share_folder(path_form_of_expanded(context, folder)),
                                            remark);
}

void delete_share(StatementContext& context) {
  // The name comes before the bar and the computer after it, both from argument 1's shown text,
  // and each part is put in path form separately.
  const auto [name, computer] = split_at_bar(context.shown_text(1));
  platform::RedirectionSuspension suspension;
  context.machine().security().delete_share(path_form(context, computer), path_form(context, name));
}

void set_access_control(StatementContext& context) {
  // flag expands an argument and reads it as a truth value afresh on each use.
  auto flag = [&](int k) { return script::truth(context.variables().expand(context.argument(k))); };
  const std::string object = path_form(context, context.shown_text(1));
  const std::string account_name = context.shown_text(6);

  // When several kinds are chosen the last one wins; a statement that
  // chooses none means a file or folder.
  SecurityObject kind = SecurityObject::file;
  // Each true flag among arguments 12 to 16 overwrites kind in this order, so with 13 and 15 both
  // true the object is a service.
  constexpr std::pair<int, SecurityObject> kKinds[] = {{12, SecurityObject::file},
                                                       {13, SecurityObject::share},
                                                       {14, SecurityObject::registry_key},
                                                       {15, SecurityObject::service},
                                                       {16, SecurityObject::printer}};
  for (const auto& [k, candidate] : kKinds) {
    if (flag(k)) kind = candidate;
  }

  interpreter::Security& security = context.machine().security();
  const auto check = [&](bool done) {
    // check turns a false answer from the security service into a ScriptError that names the
    // object.
    if (!done) throw script::ScriptError("Unable to change the access control list of '" + object + "'");
  };
  // Arguments 9, 10 and 11 are tried in that order and only the first true one acts: grant, deny
  // all, or allow all.
  if (flag(9)) {
    const std::pair<int, Account> accounts[] = {{2, {AccountKind::everyone, {}}},
                                                {3, {AccountKind::current_user, {}}},
                                                {4, {AccountKind::authenticated_users, {}}},
                                                {5, {AccountKind::named, account_name}}};
    const bool read = flag(7), full = flag(8);
    // Each chosen account among arguments 2 to 5 gets read, full, or both; the first refused grant
    // throws, and grants already made are kept.
    for (const auto& [k, account] : accounts) {
      if (!flag(k)) continue;
      if (read) check(security.grant_access(kind, object, account, AccessLevel::read));
      if (full) check(security.grant_access(kind, object, account, AccessLevel::full));
    }
  } else if (flag(10)) {
    check(security.deny_all_access(kind, object));
  } else if (flag(11)) {
    check(security.allow_all_access(kind, object));
  }
}

}  // namespace

void register_share_commands(interpreter::HandlerTable& handlers) {
  interpreter::FamilyRegistration(handlers, Family::shares)
      .add(Kind::CreateShare, create_share)
      .add(Kind::DeleteShare, delete_share)
      .add(Kind::SetAccessControl, set_access_control);
}

}  // namespace zx::commands
