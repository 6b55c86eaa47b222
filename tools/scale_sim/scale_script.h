#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The steps a simulated scale plays, one per script line:
//   ending cr|lf|crlf    the line end appended by `line` (default CR LF)
//   line <text>          the UTF-8 text and the line end, in one write
//   send <text>          the text without a line end
//   hex <hex bytes>      raw bytes: garbage, invalid UTF-8, half a letter
//   repeat <n> <text>    n lines of the text
//   await                waits for one line on standard input (the test's go-ahead)
//   pause <ms>           waits (for manual runs; tests use await)
//   close                closes the connection or the device
// Blank lines and lines starting with # are skipped. Every step that writes is one write, so
// consecutive steps can arrive as separate chunks.
struct ScaleScriptStep
{
    enum class Kind { write, await, pause, close };
    Kind kind = Kind::write;
    QByteArray bytes;
    int pauseMs = 0;
};

// Throws std::runtime_error naming the script line that does not parse.
QList<ScaleScriptStep> parseScaleScript(const QString &text);
