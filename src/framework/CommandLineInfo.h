#pragma once

#include <QString>
#include <QStringList>

// What the command line asks the program to do at start-up.
struct CommandLineInfo {
    enum ShellCommand { FileNew, FileOpen, FilePrint, FilePrintTo, FileDDE, AppUnregister };

    // --help and --version: answered on standard output instead of any start.
    enum Inquiry { NoInquiry, Help, Version };

    ShellCommand m_nShellCommand = FileNew;
    Inquiry m_nInquiry = NoInquiry; // the first one asked
    QString m_strFileName;          // exactly as it stood on the command line
    QString m_strPrinterName;
    QString m_strDriverName;
    QString m_strPortName;
    bool m_bRunEmbedded = false;

    // One argument; isFlag when it was a switch (its "-" or "/" already dropped).
    void ParseParam(const QString& param, bool isFlag);
    // After the last argument: a file name turns New into Open.
    void ParseLast();
};

// Fills info from the arguments (without the program name). "-x" is a switch, and so is
// "/x" when x holds no further "/": absolute paths stay file names. "--help", "-h" and
// "--version" are inquiries; "--" ends the switches, so that every argument after it is a
// file name, whatever its first character.
void ParseCommandLine(const QStringList& args, CommandLineInfo& info);
