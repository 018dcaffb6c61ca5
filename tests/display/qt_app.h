// The one QApplication of the display tests. It is made before the first
// test and destroyed after the last one, before the program exits (Qt and
// OpenCV's windows do not survive being torn down at static destruction).
#pragma once

#include <QApplication>

QApplication& test_app();
