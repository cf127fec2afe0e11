// The PC character set as Unicode, for text that leaves the machine.
#pragma once
#include <cstdint>
#include <string>

namespace platform {

char32_t Cp437ToUnicode(uint8_t character);
void AppendUtf8(std::string& out, char32_t codePoint);

}  // namespace platform
