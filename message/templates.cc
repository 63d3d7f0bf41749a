/*
 * Writes the tracker's own text into a stream the caller has opened. expandTemplate walks a
 * template held in memory and swaps ~ pairs for fields of the current message, configured names or
 * a quotation. Both quotations run through quote, which passes the stored message on byte by byte
 * and alters or skips the lines that would have a meaning of their own in the new text. Whoever
 * quotes a body needs the message in the RunContext to be still open.
 */
#include "message/templates.h"

#include <fcntl.h>
#include <unistd.h>

#include <optional>

#include "common/dirscan.h"
#include "common/fields.h"
#include "common/regular_file.h"
#include "common/version.h"
#include "message/analysis.h"

namespace {
enum class Kludges { show, drop };

void quote(RunContext& run, FILE* out, Kludges kludges) {
  AnalysedMessage& m = run.message;
  if (m.messageClosed) {
    writeLog(run.log, LogMark::error,
             kludges == Kludges::show ? "Error processing ~B macros : Message file does not exist"
                                      : "Error processing ~I macros : Message file does not exist");
    return;
  }
  // Text kept in memory is preferred to the file; it is read from its first byte, while the stream
  // must first be moved past the stored header.
  const std::string* kept = keptMessageText(m);
  FILE* in = kept == nullptr ? messageStream(m) : nullptr;
  if (kept == nullptr && in == nullptr) return;
  size_t at = 0;
  if (kept == nullptr) std::fseek(in, sizeof(StoredMessageHeader), SEEK_SET);
  // The text ends at its NUL or at the end of the file.
  auto next = [in, kept, &at](int& byte) {
    if (kept == nullptr)
      byte = std::fgetc(in);
    else
      byte = at < kept->size() ? static_cast<unsigned char>((*kept)[at++]) : EOF;
    return byte != EOF && byte != 0;
  };
  int byte;
  if (!next(byte)) return;
  for (;;) {
    if (byte == 0x01) {
      if (kludges == Kludges::show) {
        byte = '@';
      } else {
        // Skips through the CR that ends the control line, then restarts the loop with the byte
        // after it, so a control line directly behind is dropped too.
        while (byte != '\r')
          if (!next(byte)) return;
        if (!next(byte)) return;
        continue;
      }
    }
    // Breaks up a double hyphen: "--- x" leaves as "-+- x". The byte read ahead is not written
    // yet, since it may be a blank the next test must see.
    if (byte == '-') {
      std::fputc('-', out);
      if (!next(byte)) return;
      if (byte == '-') byte = '+';
    }
    // " * Origin" leaves as " + Origin".
    if (byte == ' ') {
      std::fputc(' ', out);
      if (!next(byte)) return;
      if (byte == '*') byte = '+';
    }
    std::fputc(byte, out);
    if (!next(byte)) return;
  }
}

// A field the sender wrote stays within its line of the new text: a CR or
// LF in it would end the line, and an SOH then start a control line.
void putSendersField(std::string text, FILE* out) {
  for (char& c : text) {
    if (c == '\r' || c == '\n') c = ' ';
    if (c == '\x01') c = '@';
  }
  std::fputs(text.c_str(), out);
}

// The whole file; nothing when it is no regular file or cannot be read.
std::optional<std::string> readWholeFile(const std::string& name) {
  off_t size = 0;
  int fd = openRegularFile(name, O_RDONLY, &size);
  if (fd < 0) return std::nullopt;
  std::string text;
  bool readable = readOpenFile(fd, size, text);
  close(fd);
  if (!readable) return std::nullopt;
  return text;
}
}  // namespace

bool templateExists(const std::string& templateName) {
  return !templateName.empty() && fileExists(templateName);
}

bool expandTemplate(RunContext& run, FILE* out, const std::string& templateName) {
  // The template is read completely before anything is written, so a failed read leaves out
  // untouched.
  std::optional<std::string> read = readWholeFile(templateName);
  if (!read) {
    writeLogf(run.log, LogMark::warning, "Can't open %s", templateName.c_str());
    return false;
  }
  const std::string& text = *read;
  const AnalysedMessage& m = run.message;
  for (size_t i = 0; i < text.size(); ++i) {
    // A ~ at the very end has no macro letter and is copied as it stands.
    if (text[i] != '~' || i + 1 == text.size()) {
      std::fputc(static_cast<unsigned char>(text[i]), out);
      continue;
    }
    char macro = text[++i];
    switch (macro) {
      case 'F':
      case 'f': putSendersField(fieldText(m.header.fromUserName), out); break;
      case 'T':
      case 't': putSendersField(fieldText(m.header.toUserName), out); break;
      case 'S':
      case 's': putSendersField(fieldText(m.header.subject), out); break;
      case 'O':
      case 'o': putSendersField(m.fromText, out); break;
      case 'D':
      case 'd': putSendersField(m.toText, out); break;
      case 'N':
      case 'n': std::fputs(fieldText(run.config.sysopName).c_str(), out); break;
      case 'V':
      case 'v': std::fputs(kTrackerVersion, out); break;
      case 'B':
      case 'b': quoteBody(run, out); break;
      case 'I':
      case 'i': quoteBodyWithoutKludges(run, out); break;
      // An unknown letter loses its ~, so "~~" gives "~" and "~x" gives "x".
      default: std::fputc(static_cast<unsigned char>(macro), out); break;
    }
  }
  return true;
}

void quoteBody(RunContext& run, FILE* out) { quote(run, out, Kludges::show); }

void quoteBodyWithoutKludges(RunContext& run, FILE* out) { quote(run, out, Kludges::drop); }

void writeTearLine(FILE* out) {
  // The leading CR starts a new line; none follows, as the origin line brings its own.
  std::fprintf(out, "\r--- Kelvane %s%s", kTrackerVersion, kClosingCredit);
}

void writeOriginLine(const std::string& address, FILE* out) {
  std::fprintf(out, "\r * Origin: Kelvane %s%s (%s)", kTrackerVersion, kClosingCredit,
               address.c_str());
}
