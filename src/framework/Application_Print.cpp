#include "framework/Application.h"
#include "framework/CommandLineInfo.h"

// Until printing exists, a print start opens the file like a plain start.
bool Application::ProcessPrintStart(const CommandLineInfo& info) {
    return OpenDocumentFile(info.m_strFileName) != nullptr;
}
