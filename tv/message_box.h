// The message box: a small dialog with a text and an OK button.
#pragma once
#include <cstdint>
#include <string>

class TApplication;

enum : uint16_t { mfInformation = 0x0002, mfOKButton = 0x0100 };

uint16_t messageBox(TApplication& application, const std::string& text, uint16_t options);
