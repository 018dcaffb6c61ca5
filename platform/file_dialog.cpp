/*
 * Translates a bar-separated filter string into Qt's name filters and runs a file dialog with
 * them. The constructor only stores its arguments; DoModal parses the filter, sets up a new Qt
 * dialog on each call, and stores the chosen path for GetPathName.
 */
#include "platform/file_dialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <set>

std::vector<FileFilter> parse_file_filter(const std::string& filter) {
  std::vector<std::string> parts;
  std::string part;
  // "A|*.x;*.y||" splits into "A", "*.x;*.y" and an empty part, which makes one filter with two
  // patterns.
  for (char c : filter) {
    if (c == '|') {
      parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  // Keeps the last part of a string that lacks the closing bars.
  if (!part.empty()) parts.push_back(part);
  std::vector<FileFilter> filters;
  // Pairs of name and patterns; the list ends at the first empty name.
  for (size_t i = 0; i + 1 < parts.size() && !parts[i].empty(); i += 2) {
    FileFilter f{parts[i], {}};
    std::string pattern;
    // The added semicolon flushes the last pattern; empty patterns and spaces are dropped.
    for (char c : parts[i + 1] + ";") {
      if (c == ';') {
        if (!pattern.empty()) f.patterns.push_back(pattern);
        pattern.clear();
      } else if (c != ' ') {
        pattern += c;
      }
    }
    filters.push_back(f);
  }
  return filters;
}

QStringList qt_name_filters(const std::vector<FileFilter>& filters) {
  QStringList result;
  for (const FileFilter& f : filters) {
    QStringList patterns;
    for (const std::string& p : f.patterns) {
      const QString pattern = QString::fromStdString(p);
      if (pattern == QLatin1String("*.*") || pattern == QLatin1String("*")) {
        // A catch-all replaces the patterns gathered so far and makes the rest needless.
        patterns = QStringList{QStringLiteral("*")};
        break;
      }
      // A spelling already listed is skipped, so "*.Mts" yields three entries but "*.MTS" only
      // two.
      for (const QString& spelling : {pattern, pattern.toLower(), pattern.toUpper()})
        if (!patterns.contains(spelling)) patterns << spelling;
    }
    // QFileDialog reads the patterns from the last parentheses of the entry.
    QString name = QString::fromStdString(f.name);
    const int paren = name.lastIndexOf(QLatin1Char('('));
    // A name that starts with its only opening parenthesis is kept whole, as cutting there would
    // leave it empty.
    if (paren > 0 && name.endsWith(QLatin1Char(')'))) name = name.left(paren).trimmed();
    result << QStringLiteral("%1 (%2)").arg(name, patterns.join(QLatin1Char(' ')));
  }
  return result;
}

// The parent, size and style arguments are accepted but ignored.
CFileDialog::CFileDialog(BOOL open_file_dialog, const char* default_ext, const char* file_name,
                         unsigned flags, const char* filter, CWnd*, unsigned, BOOL,
                         const char* title)
    : open_(open_file_dialog != FALSE),
      default_ext_(default_ext ? default_ext : ""),
      file_name_(file_name ? file_name : ""),
      filter_(filter ? filter : ""),
      title_(title ? title : ""),
      flags_(flags) {}

int CFileDialog::DoModal() {
  QFileDialog dialog(nullptr);
  dialog.setObjectName(QStringLiteral("tavrin_file_dialog"));
  if (!title_.empty())
    dialog.setWindowTitle(QString::fromStdString(title_));
  else
    dialog.setWindowTitle(open_ ? QStringLiteral("Open") : QStringLiteral("Save As"));
  dialog.setAcceptMode(open_ ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  dialog.setFileMode(open_ ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  // Qt's option is the negative of the flag, hence the test for 0.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, (flags_ & OFN_OVERWRITEPROMPT) == 0);
  if (!default_ext_.empty()) dialog.setDefaultSuffix(QString::fromStdString(default_ext_));
  if (!file_name_.empty()) dialog.selectFile(QString::fromStdString(file_name_));
  const QStringList filters = qt_name_filters(parse_file_filter(filter_));
  if (!filters.isEmpty()) dialog.setNameFilters(filters);
  // Cancelling leaves path_ as it was, so a reused object still holds its earlier choice.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return IDCANCEL;
  path_ = QFileInfo(dialog.selectedFiles().front()).absoluteFilePath().toStdString();
  return IDOK;
}
