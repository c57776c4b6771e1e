// Entry of the main program: the one application object and its resources, then the platform's
// start-up, which runs TevokApp::InitInstance.
#include "TevokApp.h"
#include "res/ResourceTables.h"

TevokApp theApp;

int main(int argc, char** argv)
{
    ui::InstallResources(&ProgramResources());
    ui::SetMissingBitmapHandler(LogMissingBitmap);
    InstallFolderBrowser();
    return AfxWinMain(argc, argv);
}
