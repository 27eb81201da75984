#pragma once

// The framework's standard command, indicator and string identifiers. An application adds its
// own next to them; the numbers are part of the program's contract.
namespace ids {

constexpr int ID_FILE_NEW = 57600;
constexpr int ID_FILE_OPEN = 57601;
constexpr int ID_FILE_SAVE = 57603;
constexpr int ID_FILE_SAVE_AS = 57604;
constexpr int ID_FILE_PRINT_SETUP = 57606;
constexpr int ID_FILE_PRINT = 57607;
constexpr int ID_FILE_PRINT_DIRECT = 57608;
constexpr int ID_FILE_PRINT_PREVIEW = 57609;
constexpr int ID_FILE_MRU_FILE1 = 57616;
constexpr int ID_FILE_MRU_FILE16 = 57631;
constexpr int ID_EDIT_COPY = 57634;
constexpr int ID_EDIT_CUT = 57635;
constexpr int ID_EDIT_PASTE = 57637;
constexpr int ID_EDIT_UNDO = 57643;
constexpr int ID_APP_ABOUT = 57664;
constexpr int ID_APP_EXIT = 57665;
constexpr int ID_NEXT_PANE = 57680;
constexpr int ID_PREV_PANE = 57681;
constexpr int ID_VIEW_TOOLBAR = 59392;    // equals the toolbar's window id
constexpr int ID_VIEW_STATUS_BAR = 59393; // equals the status bar's window id
constexpr int ID_SEPARATOR = 0;

constexpr int ID_INDICATOR_CAPS = 59137;
constexpr int ID_INDICATOR_NUM = 59138;
constexpr int ID_INDICATOR_SCRL = 59139;

// Strings (0xE000..0xEFFF): the application's table supplies the words, the framework only
// shows them. AFX_ names the fixed numbers of the contract; FW_ the framework's own texts,
// numbered from 0xE080, which may change.
constexpr int AFX_IDS_APP_TITLE = 57344;
constexpr int AFX_IDS_IDLEMESSAGE = 57345;
constexpr int FW_IDS_UNTITLED = 57472;     // an untitled document's title
constexpr int FW_IDS_OK = 57474;           // the accepting button of boxes and dialogs
constexpr int FW_IDS_READING_FILE = 57475; // the message pane during a long read: %1 the name
constexpr int FW_IDS_PRINT_TITLE = 57476;  // the print dialog's title
constexpr int FW_IDS_PRINTSETUP_TITLE = 57477;
constexpr int FW_IDS_USAGE = 57478;   // what --help prints
constexpr int FW_IDS_VERSION = 57479; // what --version prints: %1 the version
// The print preview's buttons, in toolbar order
constexpr int FW_IDS_PREVIEW_PRINT = 57488;
constexpr int FW_IDS_PREVIEW_NEXT = 57489;
constexpr int FW_IDS_PREVIEW_PREV = 57490;
constexpr int FW_IDS_PREVIEW_ONEPAGE = 57491;
constexpr int FW_IDS_PREVIEW_TWOPAGE = 57492;
constexpr int FW_IDS_PREVIEW_ZOOMIN = 57493;
constexpr int FW_IDS_PREVIEW_ZOOMOUT = 57494;
constexpr int FW_IDS_PREVIEW_CLOSE = 57495;

// Messages (0xF000..0xF1FF): AFX_ fixed, FW_ the framework's own from 0xF140
constexpr int AFX_IDP_FAILED_TO_CREATE_DOC = 61700;
constexpr int AFX_IDP_FILE_NOT_FOUND = 61704;      // %1 the full path
constexpr int AFX_IDP_FAILED_MEMORY_ALLOC = 61706; // the window could not be drawn
constexpr int AFX_IDP_UNREG_DONE = 61707;
constexpr int FW_IDP_FAILED_TO_OPEN_DOC = 61760; // %1 the full path
constexpr int FW_IDP_NO_PRINTER = 61761;         // the system has no printer
constexpr int FW_IDP_PRINTER_NOT_FOUND = 61762;  // %1 the printer's name
constexpr int FW_IDP_PRINT_NOT_STARTED = 61763;  // %1 the printer or the output file
constexpr int FW_IDP_PRINT_NOT_FINISHED = 61764; // %1 the printer or the output file
constexpr int FW_IDP_PRINT_SERVICE_DOWN = 61765; // the print service does not answer
constexpr int FW_IDP_PRINT_FILE_FAILED = 61766;  // %1 the output file, %2 the reason
constexpr int FW_IDP_NOTHING_TO_PRINT = 61767;   // a print start that names no file
constexpr int FW_IDP_FILE_NAME_TOO_LONG = 61768; // %1 the full path

} // namespace ids
