/*
 * Turns the dialog's messages into runs, of which run_ holds at most one. A run button reaches
 * start_run(), which disables the run buttons, builds a RunDriver and gives it a callback that
 * enables them again. The driver steps itself from then on; the dialog keeps it after its end and
 * replaces it at the next start.
 */
#include "app/tavrin_dlg.h"

#include <string>

#include "app/about_dlg.h"
#include "app/console_setup.h"
#include "platform/paint_dc.h"
#include "platform/resources.h"
#include "platform/win_app.h"

const MessageMap CTavrinDlg::messageMap{
    &CDialogEx::messageMap,
    {
        ON_WM_SYSCOMMAND(&CTavrinDlg::OnSysCommand),
        ON_WM_PAINT(&CTavrinDlg::OnPaint),
        ON_WM_QUERYDRAGICON(&CTavrinDlg::OnQueryDragIcon),
        ON_BN_CLICKED(IDC_OPEN_CAMERA, &CTavrinDlg::OnBnClickedOpenCamera),
        ON_BN_CLICKED(IDC_STOP, &CTavrinDlg::OnBnClickedStop),
        ON_BN_CLICKED(IDC_OPEN_VIDEO, &CTavrinDlg::OnBnClickedOpenVideo),
        ON_BN_CLICKED(IDC_GRABCUT, &CTavrinDlg::OnBnClickedGrabCut),
        ON_BN_CLICKED(IDC_MARKER_DESHAKE, &CTavrinDlg::OnBnClickedMarkerDeshake),
    }};

CTavrinDlg::CTavrinDlg(CWnd* parent) : CDialogEx(IDD, parent) {
  m_hAppIcon = AfxGetApp() ? AfxGetApp()->LoadIcon(IDR_MAINFRAME) : LoadIcon(IDR_MAINFRAME);
}

// A run still going when the dialog goes is stopped first: its files close.
CTavrinDlg::~CTavrinDlg() { run_.reset(); }

BOOL CTavrinDlg::OnInitDialog() {
  CDialogEx::OnInitDialog();
  // Opened only now because open_console() places the console beside the main window, which must
  // exist by then.
  open_console();

  // The About item goes at the end of the window menu.
  if (CMenu* pSysMenu = GetSystemMenu(FALSE)) {
    std::string strAboutMenu;
    LoadString(strAboutMenu, IDS_ABOUTBOX);
    if (!strAboutMenu.empty()) {
      pSysMenu->AppendMenu(MF_SEPARATOR);
      pSysMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, strAboutMenu.c_str());
    }
  }

  SetIcon(m_hAppIcon, TRUE);
  SetIcon(m_hAppIcon, FALSE);
  return TRUE;
}

void CTavrinDlg::OnSysCommand(UINT nID, LPARAM lParam) {
  // Windows uses the low four bits of a system command itself, so they are masked off: 0xF012 is
  // compared as 0xF010. IDM_ABOUTBOX must have those bits clear to match.
  if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
    CAboutDlg dlgAbout;
    dlgAbout.DoModal();
  } else {
    CDialogEx::OnSysCommand(nID, lParam);
  }
}

void CTavrinDlg::OnPaint() {
  if (IsIconic()) {
    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, dc.GetSafeHdc(), 0);
    const int cxIcon = GetSystemMetrics(SM_CXICON);
    const int cyIcon = GetSystemMetrics(SM_CYICON);
    RECT rect;
    GetClientRect(&rect);
    // The + 1 rounds an odd remainder up: a client width of 37 with a 32 wide icon gives (5 + 1) /
    // 2 = 3.
    const int x = (rect.right - rect.left - cxIcon + 1) / 2;
    const int y = (rect.bottom - rect.top - cyIcon + 1) / 2;
    dc.DrawIcon(x, y, m_hAppIcon);
  } else {
    CDialogEx::OnPaint();
  }
}

HCURSOR CTavrinDlg::OnQueryDragIcon() { return m_hAppIcon; }

void CTavrinDlg::enable_run_buttons(bool enable) {
  for (int id : {IDC_OPEN_CAMERA, IDC_OPEN_VIDEO, IDC_GRABCUT, IDC_MARKER_DESHAKE})
    for (CWnd* control : GetDlgItems(id))
      if (QWidget* w = control->widget(); w && w->focusPolicy() != Qt::NoFocus)
        w->setEnabled(enable);  // the buttons, not the picture area
}

void CTavrinDlg::start_run(RunKind kind) {
  if (run_in_progress() || end_requested() || !IsWindow()) return;
  focus_before_run_ = widget()->focusWidget();
  enable_run_buttons(false);
  run_.reset();  // the windows of an earlier run stay; its files are closed
  // The callback runs inside the driver's own finish(), so it must not reset run_: that would
  // destroy the driver while it is still executing.
  run_ = std::make_unique<RunDriver>(kind, *this, [this] {
    if (!IsWindow()) return;
    enable_run_buttons(true);
    if (focus_before_run_) focus_before_run_->setFocus(Qt::OtherFocusReason);
  });
  run_->start();
}

void CTavrinDlg::OnBnClickedOpenCamera() { start_run(RunKind::kCamera); }

// A run under way notices at its next step, through stop_pending(), and stops itself.
void CTavrinDlg::OnBnClickedStop() { DestroyWindow(); }

void CTavrinDlg::OnBnClickedOpenVideo() { start_run(RunKind::kFile); }

void CTavrinDlg::OnBnClickedGrabCut() {}

void CTavrinDlg::OnBnClickedMarkerDeshake() { start_run(RunKind::kMarker); }
