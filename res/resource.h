// Resource and control ids of the Tavrin program.
#pragma once

constexpr int IDD_ABOUTBOX = 100;
constexpr int IDS_ABOUTBOX = 101;
constexpr int IDD_TAVRIN_DIALOG = 102;
constexpr int IDR_MAINFRAME = 128;

// The picture area and the "OpenCamera" button share the id 1000.
constexpr int IDC_PICTURE = 1000;
constexpr int IDC_OPEN_CAMERA = 1000;
constexpr int IDC_STOP = 1002;
constexpr int IDC_OPEN_VIDEO = 1003;
constexpr int IDC_GRABCUT = 1004;
constexpr int IDC_MARKER_DESHAKE = 1005;

// The About item of the window menu.
constexpr unsigned IDM_ABOUTBOX = 0x0010;

// Registers the templates, strings and icons above with the window layer.
void register_tavrin_resources();
