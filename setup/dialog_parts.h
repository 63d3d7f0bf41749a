// Pieces the setup dialogs are built from: input lines with their labels,
// the default "~O~k" button, and the single-line boxes around groups of
// controls (static texts of code page 437 line characters).
#pragma once
#include <string>

#include "tv/dialog.h"
#include "tv/input_line.h"

// Inserts the input line and then its label.
TInputLine* insertLabelledInput(TDialog& dialog, const TRect& input, size_t limit,
                                const TRect& label, const char* text);
void insertOkButton(TDialog& dialog, const TRect& bounds);

// Corner, linesBefore horizontal lines, " caption ", horizontal lines up to
// the other corner, across the rectangle's width.
void insertBoxTop(TDialog& dialog, const TRect& bounds, const std::string& caption,
                  int linesBefore);
// One vertical line at each of the two columns on the lines first to last.
void insertBoxSides(TDialog& dialog, int leftColumn, int rightColumn, int firstLine, int lastLine);
void insertBoxBottom(TDialog& dialog, const TRect& bounds);
