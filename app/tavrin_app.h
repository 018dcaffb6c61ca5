// CTavrinApp: the application object. InitInstance runs the main dialog
// until it ends and returns FALSE, so the program then ends.
#pragma once

#include "platform/win_app.h"

class CTavrinApp : public CWinApp {
 public:
  CTavrinApp();
  BOOL InitInstance() override;
};
