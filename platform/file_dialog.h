// CFileDialog: the open-file dialog, on QFileDialog. The filter is the
// Windows form, "Name|patterns|Name|patterns||", patterns separated by ';'.
// File names are case-sensitive here, so every pattern also matches its
// lower- and upper-case spelling ("*.MTS" finds "clip.mts"), and "*.*"
// matches every file, names without a dot included, as it does on Windows.
// The first filter is the one selected when the dialog opens.
#pragma once

#include <QStringList>
#include <string>
#include <vector>

#include "platform/win_types.h"

class CWnd;

constexpr unsigned OFN_OVERWRITEPROMPT = 0x00000002u;
constexpr unsigned OFN_HIDEREADONLY = 0x00000004u;

struct FileFilter {
  std::string name;                   // "MTS Files (*.MTS)"
  std::vector<std::string> patterns;  // "*.MTS"
};

std::vector<FileFilter> parse_file_filter(const std::string& filter);

// The name filters QFileDialog takes for the entries, in order: the name
// with the patterns it matches here ("MTS Files (*.MTS *.mts)").
QStringList qt_name_filters(const std::vector<FileFilter>& filters);

class CFileDialog {
 public:
  CFileDialog(BOOL open_file_dialog, const char* default_ext = nullptr,
              const char* file_name = nullptr,
              unsigned flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, const char* filter = nullptr,
              CWnd* parent = nullptr, unsigned size = 0, BOOL vista_style = TRUE,
              const char* title = nullptr);
  virtual ~CFileDialog() = default;

  // The dialog's title (UTF-8), saying what the file is for; without one
  // it is "Open" or "Save As".
  void set_title(const char* title) { title_ = title ? title : ""; }

  // IDOK with a chosen file, IDCANCEL otherwise.
  virtual int DoModal();
  // The full path of the chosen file (UTF-8).
  std::string GetPathName() const { return path_; }

 private:
  bool open_;
  std::string default_ext_, file_name_, filter_, title_;
  unsigned flags_;
  std::string path_;
};
