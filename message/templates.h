// Template files with their ~ macros, the two quotations of the current
// message, and the tear and origin lines that close what the tracker writes.
#pragma once
#include <cstdio>
#include <string>

#include "message/run_context.h"

// Templates are looked for as the directory scan finds files; an empty
// name (a field lost to a missing quote) names none.
bool templateExists(const std::string& templateName);

// Copies the template into out with its macros replaced; false (with
// "Can't open %s" logged) when the template cannot be opened.
bool expandTemplate(RunContext& run, FILE* out, const std::string& templateName);

// The message text after the header up to its NUL, with control lines
// shown as "@" lines and tear and origin lines defused.
void quoteBody(RunContext& run, FILE* out);

// The same without the control lines.
void quoteBodyWithoutKludges(RunContext& run, FILE* out);

void writeTearLine(FILE* out);
void writeOriginLine(const std::string& address, FILE* out);
