// CWinApp: the one application object and the program's start-up. The
// program defines one global object of a class derived from CWinApp; its
// main() calls AfxWinMain, which creates the QApplication, calls the
// object's InitInstance once, and ends the program when it returns.
#pragma once

#include <string>

#include "platform/win_types.h"

class CWnd;

class CWinApp {
 public:
  explicit CWinApp(const char* app_name = nullptr);
  virtual ~CWinApp();
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  virtual BOOL InitInstance() { return TRUE; }
  // What the framework would keep its settings under; nothing is stored.
  void SetRegistryKey(const char* key) { registry_key_ = key ? key : ""; }
  const std::string& registry_key() const { return registry_key_; }
  HICON LoadIcon(int id) const;

  CWnd* m_pMainWnd = nullptr;
  // Restart-manager support flags; nothing here restarts a program.
  unsigned m_dwRestartManagerSupportFlags = 0;

 private:
  std::string app_name_;
  std::string registry_key_;
};

constexpr unsigned AFX_RESTART_MANAGER_SUPPORT_RESTART = 0x01;

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();

// Creates the application (high-DPI scaling on, numbers in the "C" locale),
// calls InitInstance of the application object, closes what the layer
// opened (console, image windows) and returns the exit code.
int AfxWinMain(int argc, char** argv);

// The common-controls and framework start-up calls of InitInstance. Qt's
// widgets need no registration, so these only keep the start-up readable.
struct INITCOMMONCONTROLSEX {
  unsigned dwSize;
  unsigned dwICC;
};
constexpr unsigned ICC_WIN95_CLASSES = 0xFF;
inline BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX*) { return TRUE; }
inline void AfxEnableControlContainer() {}
