// Readable views of the suite's files, each from the file's bytes. A view
// shows what is whole and says where a damaged or cut file breaks.
#pragma once
#include <cstdio>
#include <string>

void dumpStoredMessage(const std::string& bytes, FILE* out);
void dumpNodeIndex(const std::string& bytes, FILE* out);
void dumpMainConfig(const std::string& bytes, FILE* out);
void dumpScriptList(const std::string& bytes, FILE* out);
void dumpDomainList(const std::string& bytes, FILE* out);
void dumpAkaList(const std::string& bytes, FILE* out);
void dumpPacket(const std::string& bytes, FILE* out);
// A JAM base from the contents of its .jhr, .jdx and .jdt files.
void dumpJamBase(const std::string& headers, const std::string& index, const std::string& text,
                 FILE* out);

// Message text with control lines named and line ends made visible.
void dumpMessageText(const std::string& text, FILE* out);
