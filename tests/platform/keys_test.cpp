// Keys typed in OpenCV's image windows: the character with its case, Escape
// as 27, bare modifiers ignored, keys of other windows not counted.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <opencv2/highgui.hpp>

#include "platform/image_window_keys.h"
#include "tests/platform/qt_app.h"

namespace {

QWidget* image_window(const std::string& name) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == QString::fromStdString(name) && is_image_window(w)) return w;
  return nullptr;
}

TEST(ImageWindowKeys, KeepCaseAndIgnoreBareModifiers) {
  test_app();
  ImageWindowKeys& keys = ImageWindowKeys::instance();
  cv::namedWindow("keys test", cv::WINDOW_NORMAL | cv::WINDOW_GUI_NORMAL);
  cv::imshow("keys test", cv::Mat(40, 40, CV_8UC3, cv::Scalar::all(80)));
  cv::waitKey(1);
  QWidget* window = image_window("keys test");
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  keys.clear();

  QWindow* handle = window->windowHandle();
  QTest::keyPress(handle, Qt::Key_Shift);
  QTest::keyClick(handle, 'C', Qt::ShiftModifier);
  QTest::keyRelease(handle, Qt::Key_Shift);
  QTest::keyClick(handle, 'c');
  QTest::keyClick(handle, Qt::Key_Control);
  QTest::keyClick(handle, 'n');
  QTest::keyClick(handle, Qt::Key_Escape);
  QTest::keyClick(handle, Qt::Key_Left);  // types nothing

  // Keys of other windows do not count.
  QLineEdit other;
  other.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
  QTest::keyClick(other.windowHandle(), 'r');

  std::vector<int> taken;
  for (int key; (key = keys.take()) != -1;) taken.push_back(key);
  EXPECT_EQ(taken, (std::vector<int>{'C', 'c', 'n', 27}));
  cv::destroyWindow("keys test");
}

}  // namespace
