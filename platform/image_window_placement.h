// Places OpenCV's image windows. Each new image window, at its first show,
// goes fully on screen and clear of the windows already there (the dialog,
// the console, other image windows): beside the dialog where there is room,
// made smaller where there is not. A window that was placed once, and so
// every window left from an earlier run, keeps its place, or wherever the
// user moved it.
#pragma once

// Installs the placement on the application, once; later calls do nothing.
void place_new_image_windows();
