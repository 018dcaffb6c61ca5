/*
 * Keeps templates, strings and icon makers in maps keyed by id. Each map is built when first asked
 * for, so registration may run from static initialisers. Registering an id again replaces its
 * entry.
 */
#include "platform/resources.h"

#include <map>
#include <memory>

namespace {
struct IconEntry {
  std::function<QIcon()> make;
  std::unique_ptr<QIcon> icon;
};
std::map<int, DialogTemplate>& templates() {
  static std::map<int, DialogTemplate> table;
  return table;
}
std::map<int, std::string>& strings() {
  static std::map<int, std::string> table;
  return table;
}
std::map<int, IconEntry>& icons() {
  static auto* table = new std::map<int, IconEntry>;  // icons outlive every window
  return *table;
}
}  // namespace

void add_dialog_template(DialogTemplate dialog) {
  const int id = dialog.id;
  templates()[id] = std::move(dialog);
}

const DialogTemplate* find_dialog_template(int id) {
  const auto it = templates().find(id);
  // Map nodes stay where they are while other ids are added, so the pointer outlasts later
  // registrations.
  return it == templates().end() ? nullptr : &it->second;
}

void add_string_resource(int id, std::string text) { strings()[id] = std::move(text); }

BOOL LoadString(std::string& text, int id) {
  const auto it = strings().find(id);
  text = it == strings().end() ? std::string() : it->second;
  return it != strings().end() ? TRUE : FALSE;
}

void add_icon_resource(int id, std::function<QIcon()> make) {
  icons()[id] = IconEntry{std::move(make), nullptr};
}

HICON LoadIcon(int id) {
  const auto it = icons().find(id);
  if (it == icons().end()) return nullptr;
  // Once the icon exists, later calls return the same address without running make.
  if (!it->second.icon) it->second.icon = std::make_unique<QIcon>(it->second.make());
  return it->second.icon.get();
}
