// The open-file dialog as the runs get it: its title says what the file is
// for, and its first filter, selected when it opens, lists the common video
// files in either case, while other files stay out of it.
#include "platform/file_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QTimer>
#include <clocale>
#include <filesystem>
#include <fstream>

#include "app/dialog_host.h"
#include "tests/app/app_support.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

QApplication& app() { return test_application(); }

struct Shown {
  QString title, selected_filter;
  QStringList filters, listed;
};

// Opens the dialog in `dir` and reads what it shows once the folder is
// listed (or a generous time has passed), then cancels it.
Shown open_and_look(CFileDialog& dialog, const fs::path& dir, int expected_rows) {
  Shown shown;
  QElapsedTimer waited;
  waited.start();
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QFileDialog* fd = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "tavrin_file_dialog" && w->isVisible())
        fd = qobject_cast<QFileDialog*>(w);
    if (!fd) return;
    if (fd->directory().absolutePath() != QString::fromStdString(dir.string())) {
      fd->setDirectory(QString::fromStdString(dir.string()));
      return;
    }
    auto* model = fd->findChild<QFileSystemModel*>();
    auto* view = fd->findChild<QAbstractItemView*>(QStringLiteral("listView"));
    if (!model || !view) return;
    const QModelIndex root = view->rootIndex();
    QStringList listed;
    for (int r = 0; r < model->rowCount(root); ++r) {
      const QModelIndex i = model->index(r, 0, root);
      // Files that do not match are left out, or kept but disabled.
      if (!(model->flags(i) & Qt::ItemIsEnabled)) continue;
      listed << model->fileName(i);
    }
    if (listed.size() < expected_rows && waited.elapsed() < 20000) return;
    listed.sort();
    shown = {fd->windowTitle(), fd->selectedNameFilter(), fd->nameFilters(), listed};
    fd->reject();
  });
  poll.start(20);
  dialog.DoModal();
  return shown;
}

TEST(VideoFileDialog, TitleSaysWhatForAndTheFirstFilterListsVideos) {
  app();
  TempDir dir;
  for (const char* name :
       {"clip.mp4", "CLIP2.AVI", "camera.MTS", "film.mkv", "notes.txt", "frame.jpg"})
    std::ofstream(dir / name) << "x";

  CFileDialog dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                     kVideoFileFilter, nullptr, 0, TRUE, "Open a video to stabilize");
  const Shown shown = open_and_look(dialog, dir.path(), 4);
  EXPECT_EQ(shown.title, QStringLiteral("Open a video to stabilize"));
  ASSERT_EQ(shown.filters.size(), 3);
  EXPECT_EQ(shown.selected_filter, shown.filters[0]);
  for (const char* ext : {"mts", "m2ts", "mp4", "mov", "mkv", "avi", "webm", "mpg", "wmv"}) {
    EXPECT_TRUE(shown.filters[0].contains(QStringLiteral("*.%1 ").arg(ext)) ||
                shown.filters[0].contains(QStringLiteral("*.%1)").arg(ext)))
        << ext;
    EXPECT_TRUE(shown.filters[0].contains(QStringLiteral("*.%1").arg(QString(ext).toUpper())))
        << ext;
  }
  EXPECT_EQ(shown.listed, (QStringList{"CLIP2.AVI", "camera.MTS", "clip.mp4", "film.mkv"}));

  // The marker run's title; without a title the dialog is "Open".
  dialog.set_title("Open a video for marker deshake");
  EXPECT_EQ(open_and_look(dialog, dir.path(), 4).title,
            QStringLiteral("Open a video for marker deshake"));
  dialog.set_title(nullptr);
  EXPECT_EQ(open_and_look(dialog, dir.path(), 4).title, QStringLiteral("Open"));
}

}  // namespace
