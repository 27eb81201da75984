/*
 * Turns the argument list into a start command with its file and printer names. ParseCommandLine
 * separates inquiries from switches and plain names, passes the latter two to ParseParam one by
 * one, and calls ParseLast once all are in. Order matters, because a plain name is stored
 * according to what came before it.
 */
#include "framework/CommandLineInfo.h"

// The last command switch wins: "/p /pt" ends as FilePrintTo.
void CommandLineInfo::ParseParam(const QString& param, bool isFlag) {
    if (isFlag) {
        // The print and dde switches count only in this exact case; the others in any case.
        if (param == QLatin1String("pt"))
            m_nShellCommand = FilePrintTo;
        else if (param == QLatin1String("p"))
            m_nShellCommand = FilePrint;
        else if (param == QLatin1String("dde"))
            m_nShellCommand = FileDDE;
        else if (param.compare(QLatin1String("Unregister"), Qt::CaseInsensitive) == 0 ||
                 param.compare(QLatin1String("Unregserver"), Qt::CaseInsensitive) == 0)
            m_nShellCommand = AppUnregister;
        else if (param.compare(QLatin1String("Embedding"), Qt::CaseInsensitive) == 0)
            m_bRunEmbedded = true;
        // Every other switch, "Automation" among them, changes nothing.
        return;
    }
    // A name takes the first empty slot, and those after the file are open only once "pt" has been
    // seen. "a /pt b" makes b the printer, while in "a b /pt" b is dropped.
    if (m_strFileName.isEmpty())
        m_strFileName = param;
    else if (m_nShellCommand == FilePrintTo && m_strPrinterName.isEmpty())
        m_strPrinterName = param;
    else if (m_nShellCommand == FilePrintTo && m_strDriverName.isEmpty())
        m_strDriverName = param;
    else if (m_nShellCommand == FilePrintTo && m_strPortName.isEmpty())
        m_strPortName = param;
}

// A file name changes only a command still at FileNew, so a print switch keeps its own.
void CommandLineInfo::ParseLast() {
    if (m_nShellCommand == FileNew && !m_strFileName.isEmpty())
        m_nShellCommand = FileOpen;
}

void ParseCommandLine(const QStringList& args, CommandLineInfo& info) {
    bool switches = true;
    for (const QString& arg : args) {
        // After the first "--" everything is a plain name, even another "--".
        if (switches && arg == QLatin1String("--")) {
            switches = false;
            continue;
        }
        if (switches && (arg == QLatin1String("--help") || arg == QLatin1String("-h") ||
                         arg == QLatin1String("--version"))) {
            // The first inquiry wins.
            if (info.m_nInquiry == CommandLineInfo::NoInquiry)
                info.m_nInquiry = arg == QLatin1String("--version") ? CommandLineInfo::Version
                                                                    : CommandLineInfo::Help;
            continue;
        }
        const bool dash = switches && arg.startsWith(QLatin1Char('-'));
        // A second slash marks a path: "/p" is a switch, "/home/a" a file. A file directly under
        // the root needs "--" before it.
        const bool slash =
            switches && arg.startsWith(QLatin1Char('/')) && arg.indexOf(QLatin1Char('/'), 1) < 0;
        if (dash || slash)
            info.ParseParam(arg.mid(1), true);
        else
            info.ParseParam(arg, false);
    }
    info.ParseLast();
}
