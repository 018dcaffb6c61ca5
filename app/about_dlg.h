// CAboutDlg: the About box, template 100. Everything it shows comes from the
// template; its OK button ends it.
#pragma once

#include "platform/dialog.h"
#include "res/resource.h"

class CAboutDlg : public CDialogEx {
 public:
  enum { IDD = IDD_ABOUTBOX };
  CAboutDlg() : CDialogEx(IDD) {}
};
