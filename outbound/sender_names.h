// File names that a message's sender chose: the words of an attach or
// request subject. They are data, never a way out of their directory, a
// second line or a directive of a flow file, or a costly expression.
#pragma once
#include <string_view>

// A ".." component: the name climbs out of the directory it is taken from.
bool climbsOut(std::string_view name);

// A byte below 0x20, or 0x7F: a line end, or a byte no file name needs.
bool holdsControlByte(std::string_view name);

// What the mailer reads as a directive at the start of a flow or request
// line: # ^ ~ ! @ -.
bool isLineDirective(char first);

// A back-reference, an interval, or a name part longer than a file name can
// be: a mask no file name needs, and one that can take the expression
// compiler or matcher minutes or gigabytes.
bool isCostlyMask(std::string_view name);
