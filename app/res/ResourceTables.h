// The program's resource tables as one set, installed into the user-interface layer at start-up
// (ui::InstallResources(&ProgramResources())).
#pragma once

#include "ui/Resources.h"

const ui::ResourceTables& ProgramResources();

// The colour outside the shape of the program's round and rounded pictures; picture buttons leave
// pixels of exactly this colour out when they draw.
constexpr COLORREF kButtonKeyColor = RGB(0xF1, 0xD6, 0xD2);

// A bitmap the code asked for that the tables do not hold: an error line in the application log.
void LogMissingBitmap(UINT id);

// Templates and pictures of one window family, kept in a file of its own and joined to the tables
// below by ProgramResources.
struct ResourcePart {
    const ui::DialogTemplate* dialogs;
    std::size_t dialogCount;
    const ui::BitmapTemplate* bitmaps;
    std::size_t bitmapCount;
    const ui::MenuTemplate* menus = nullptr;
    std::size_t menuCount = 0;
};
extern const ResourcePart kTimeGraphResources;
extern const ResourcePart kControlPanelResources;
extern const ResourcePart kViewerButtonResources;
extern const ResourcePart kViewerResources;
extern const ResourcePart kSetPanelResources;
extern const ResourcePart kLiveResources;
extern const ResourcePart kListResources;
extern const ResourcePart kTemperatureResources;
extern const ResourcePart kInProcessResources;
extern const ResourcePart kDialogResources;
extern const ResourcePart kMainWindowResources;
extern const ResourcePart kEditorResources;
extern const ResourcePart kWideFieldResources;
extern const ResourcePart kWideFieldPanelResources;
extern const ResourcePart kSaveResources;
extern const ResourcePart kCaptureStripResources;
extern const ResourcePart kBlurResources;
extern const ResourcePart kFocusGraphResources;
extern const ResourcePart kMarkerSeekResources;
extern const ResourcePart kMarkBarResources;
extern const ResourcePart kExportWizardResources;
extern const ResourcePart kManualStackResources;

// The tables one by one (each file holds one).
extern const ui::DialogTemplate kDialogTemplates[];
extern const std::size_t kDialogTemplateCount;
extern const ui::BitmapTemplate kBitmapTemplates[];
extern const std::size_t kBitmapTemplateCount;
extern const ui::MenuTemplate* const kMenuTemplates;
extern const std::size_t kMenuTemplateCount;
extern const ui::CursorTemplate* const kCursorTemplates;
extern const std::size_t kCursorTemplateCount;
extern const ui::StringTemplate kStringTemplates[];
extern const ui::IconTemplate kIconTemplates[];
extern const std::size_t kIconTemplateCount;
extern const std::size_t kStringTemplateCount;
