// Entry of the main program: the one application object and its resources, then the platform's
// start-up, which runs TevokApp::InitInstance.
#include "PathUtil.h"
#include "TevokApp.h"
#include "res/ResourceTables.h"

#include <string>

TevokApp theApp;

int main(int argc, char** argv)
{
    ui::InstallResources(&ProgramResources());
    ui::SetMissingBitmapHandler(LogMissingBitmap);
    SetBrowseForFolderHandler([](std::string& path) { return ui::Dialogs()->FolderDialog(nullptr, path); });
    return AfxWinMain(argc, argv);
}
