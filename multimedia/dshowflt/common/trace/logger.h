// The trace facility's side of the process-wide logger that writes the trace file. On Linux there is no
// trace file, and these do nothing.
#pragma once

// Appends a finished line to the shared logger, creating or attaching it first.
void TraceLoggerAppend(const char* text);
// Writes the logger's pending text to the file at once.
void TraceLoggerFlush();
// Drops this module's reference to the logger.
void TraceLoggerRelease();
