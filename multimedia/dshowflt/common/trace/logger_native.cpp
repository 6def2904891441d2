// Linux has no trace file: lines go nowhere but to the debugger output, which is silent there.
#include "common/trace/logger.h"

void TraceLoggerAppend(const char*) {}

void TraceLoggerFlush() {}

void TraceLoggerRelease() {}
