// The program's resources: dialog templates, strings and icons by id. The
// program registers its own at start-up (res/); the layer looks them up.
#pragma once

#include <QIcon>
#include <functional>
#include <string>

#include "platform/dialog_template.h"
#include "platform/win_types.h"

void add_dialog_template(DialogTemplate dialog);
const DialogTemplate* find_dialog_template(int id);

void add_string_resource(int id, std::string text);
// CString::LoadString: FALSE (and `text` emptied) when there is no string.
BOOL LoadString(std::string& text, int id);

// The icon is made on first use (the application must exist by then).
void add_icon_resource(int id, std::function<QIcon()> make);
// The icon, or null when there is none; it lives as long as the program.
HICON LoadIcon(int id);
