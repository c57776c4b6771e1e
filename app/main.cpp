// Entry of the main program: the one application object and its resources, then the platform's
// start-up, which runs TevokApp::InitInstance.
#include "SpectralColorTable.h"
#include "TevokApp.h"
#include "TevokDlg.h"
#include "res/ResourceTables.h"

// Built by static construction, before the application object starts.
const SpectralColorTable g_spectralColorTable;

TevokApp theApp;

int main(int argc, char** argv)
{
    ui::InstallResources(&ProgramResources());
    ui::SetMissingBitmapHandler(LogMissingBitmap);
    InstallFolderBrowser();
    SetMainWindowFactory([]() -> std::unique_ptr<CDialog> { return std::make_unique<TevokDlg>(); });
    return AfxWinMain(argc, argv);
}
