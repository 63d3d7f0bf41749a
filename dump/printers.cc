/*
 * Prints mail, nodelist and configuration files as readable text on the caller's stream, working
 * from bytes already in memory. Fixed-size records are copied out of the byte string after a
 * length check, and a structure that does not fit is reported with the offset where it starts.
 * Strings from the file pass through shown, which makes control bytes visible. Stored messages,
 * packets and JAM bases all hand their text to dumpMessageText, which treats a NUL as its end. No
 * state is kept between calls and nothing is returned, so damage shows only in the output.
 */
#include "dump/printers.h"

#include <cstring>
#include <ctime>
#include <string_view>

#include "common/address.h"
#include "common/fields.h"
#include "config/lists.h"
#include "config/main_config.h"
#include "message/stored_message.h"
#include "nodelist/node_index.h"
#include "outbound/jam.h"
#include "outbound/packet_reader.h"

namespace {
// A text field shown quoted, with bytes that are not printable as <xx>.
std::string shown(std::string_view text) {
  std::string out = "\"";
  // Read as unsigned: where char is signed, a byte from 0x80 up would be negative and fail the
  // range test. As it is, such bytes are printed unchanged.
  for (unsigned char c : text) {
    // A quote inside the text becomes <22>, so a bare quote in the output marks an end of the
    // field. An ESC becomes <1b> and does not reach the terminal as a control byte.
    if (c >= 0x20 && c != 0x7f && c != '"') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "<%02x>", c);
      out += hex;
    }
  }
  return out + "\"";
}

// Taking the array by reference keeps its length in the type, so this accepts the record's own
// char arrays and not a bare pointer, whose length would be lost.
template <size_t N>
std::string shownField(const char (&field)[N]) {
  return shown(fieldText(field));
}

// Each name brings its own leading space, so the result can be put straight after a hex value.
// With no bits set it is empty and leaves no stray blank.
std::string attributeNames(uint16_t attribute) {
  std::string names;
  for (const AttributeName& name : kAttributeNames)
    if (attribute & name.bit) names += std::string(" ") + name.name;
  // 0x0400 is 1 << 10; it is listed by its number, after the names from the table.
  if (attribute & 0x0400) names += " (bit 10)";
  return names;
}

// Copies with memcpy rather than casting a pointer, because a record may start at an offset that
// does not suit its alignment. Record must be a plain struct laid out as in the file. A record
// that ends exactly at the last byte fits; on false it is left unset.
template <typename Record>
bool readRecord(const std::string& bytes, size_t offset, Record& record) {
  if (offset + sizeof record > bytes.size()) return false;
  std::memcpy(&record, bytes.data() + offset, sizeof record);
  return true;
}

// have is the size of the whole data, not of what remains, and offset must not exceed it or the
// subtraction wraps. For 40 bytes of 16-byte records, the call with offset 32 prints that 16 bytes
// are needed and 8 are left.
void reportCut(FILE* out, size_t offset, size_t have, size_t need, const char* what) {
  std::fprintf(out, "Broken at offset %zu: %s needs %zu bytes, %zu are left\n", offset, what, need,
               have - offset);
}
}  // namespace

// Splits the text up to its first NUL into lines and tells control lines from plain ones by a
// leading \x01. The closing note depends on how the text ended, so a caller that cut the text by a
// length has to add a NUL or the note will say there is none.
void dumpMessageText(const std::string& text, FILE* out) {
  size_t end = text.find('\0');
  std::string_view body(text.data(), end == std::string::npos ? text.size() : end);
  size_t start = 0;
  while (start < body.size()) {
    // CR alone ends a line. An LF stays in the line it precedes: "a\r\nb" is shown as "a" and then
    // "<0a>b".
    size_t cr = body.find('\r', start);
    std::string_view line =
        body.substr(start, cr == std::string_view::npos ? body.npos : cr - start);
    // The empty test has to come first, since an empty view has no line[0] to look at. An empty
    // line is shown as text.
    if (!line.empty() && line[0] == '\x01') {
      std::string keyword;
      // The 1 steps over the \x01 byte, so the keyword is shown without it.
      size_t argument = nextField(line, keyword, 1, ' ');
      // substr throws when its start is past the end, so the position is capped at the line's
      // length; at the cap the argument prints as empty quotes.
      std::fprintf(out, "  kludge %-8s %s", shown(keyword).c_str(),
                   shown(line.substr(std::min(argument, line.size()))).c_str());
    } else {
      std::fprintf(out, "  text   %s", shown(line).c_str());
    }
    std::fputs(cr == std::string_view::npos ? " (no CR at the end)\n" : " <CR>\n", out);
    // After a final CR, start equals the body's size and the loop ends, so "Hi\r" gives one line
    // and no empty second one. A last line without CR ends the loop the same way.
    start = cr == std::string_view::npos ? body.size() : cr + 1;
  }
  // A NUL in the very last place gets no note. With 10 bytes and the NUL at 6, the second note
  // counts 10 - 6 - 1 = 3 bytes.
  if (end == std::string::npos)
    std::fputs("  (the text has no NUL: it runs to the end of the file)\n", out);
  else if (end + 1 < text.size())
    std::fprintf(out, "  (NUL ends the text; %zu bytes follow it)\n", text.size() - end - 1);
}

void dumpStoredMessage(const std::string& bytes, FILE* out) {
  StoredMessageHeader h;
  std::fprintf(out, "Stored message, %zu bytes\n", bytes.size());
  // Without a whole header there is no known place for the text to start, so nothing more is
  // shown.
  if (!readRecord(bytes, 0, h)) {
    reportCut(out, 0, bytes.size(), sizeof h, "the message header");
    return;
  }
  std::fprintf(
      out,
      "  fromUserName %s\n  toUserName   %s\n  subject      %s\n  dateTime     %s\n"
      "  timesRead %u  cost %u  replyTo %u  nextReply %u\n"
      "  orig %u:%u/%u.%u  dest %u:%u/%u.%u (zone:net/node.point as the header holds them)\n"
      "  attribute 0x%04x%s\n",
      shownField(h.fromUserName).c_str(), shownField(h.toUserName).c_str(),
      shownField(h.subject).c_str(), shownField(h.dateTime).c_str(), h.timesRead, h.cost, h.replyTo,
      h.nextReply, h.origZone, h.origNet, h.origNode, h.origPoint, h.destZone, h.destNet,
      h.destNode, h.destPoint, h.attribute, attributeNames(h.attribute).c_str());
  std::fputs("Text:\n", out);
  // The header was read, so this start is at most the size and substr cannot throw. A file that is
  // only a header gives an empty text and just the no-NUL note.
  dumpMessageText(bytes.substr(sizeof h), out);
}

void dumpNodeIndex(const std::string& bytes, FILE* out) {
  // Division drops an incomplete last record; the remainder test after the loop reports it at the
  // offset where the whole records end.
  size_t records = bytes.size() / kNodeIndexRecordSize;
  std::fprintf(out, "Nodelist index, %zu records\n", records);
  for (size_t i = 0; i < records; ++i) {
    NodeIndexRecord r = decodeNodeIndexRecord(reinterpret_cast<const unsigned char*>(bytes.data()) +
                                              i * kNodeIndexRecordSize);
    std::fprintf(out, "  %zu: %s\n", i + 1,
                 formatAddress({r.zone, r.net, r.node, r.point}).c_str());
  }
  if (bytes.size() % kNodeIndexRecordSize != 0)
    reportCut(out, records * kNodeIndexRecordSize, bytes.size(), kNodeIndexRecordSize, "a record");
}

void dumpMainConfig(const std::string& bytes, FILE* out) {
  std::fprintf(out, "Configuration, %zu bytes\n", bytes.size());
  // The length is tested first, as memcmp would otherwise read past a short file. It also keeps
  // the subtraction below from wrapping.
  if (bytes.size() < sizeof kConfigMagic ||
      std::memcmp(bytes.data(), kConfigMagic, sizeof kConfigMagic) != 0) {
    std::fputs("  magic is not \"KELVANE\" with its NUL: not a Kelvane configuration\n", out);
    return;
  }
  MainConfig c;
  // Cleared before the copy, so that fields beyond the end of a cut file hold zeros and not
  // leftover memory.
  std::memset(&c, 0, sizeof c);
  // The smaller of the two sizes: a short file is not read past its end, and a long one does not
  // overrun c.
  size_t have = std::min(bytes.size() - sizeof kConfigMagic, sizeof c);
  std::memcpy(&c, bytes.data() + sizeof kConfigMagic, have);
  if (have < sizeof c)
    std::fprintf(out, "  (record cut after %zu of %zu bytes; the rest reads as zeros)\n", have,
                 sizeof c);
  // The two pack masks appear twice, first as the stored bits and then as the attribute names
  // those bits map to through attributeMaskOfBoxes, because the stored bits are not message
  // attributes themselves.
  std::fprintf(
      out,
      "  versionId        %d\n  scanFiles        %s\n  logFile          %s\n"
      "  mainAddress      %s\n  utcOffset        %s\n  outbound         %s\n"
      "  killAnswers      %u\n  insertIntl       %u\n  sysopName        %s\n"
      "  uueDepth         %u\n  updateLastread   %u\n  nonStandardFlags %s\n"
      "  afterDeleteMove  %u\n  logLevels        0x%04x\n  pktOutbound      %s\n"
      "  clearBeforePack  0x%04x (attributes%s)\n  setAfterPack     0x%04x (attributes%s)\n",
      c.versionId, shownField(c.scanFiles).c_str(), shownField(c.logFile).c_str(),
      shownField(c.mainAddress).c_str(), shownField(c.utcOffset).c_str(),
      shownField(c.outbound).c_str(), c.killAnswers, c.insertIntl, shownField(c.sysopName).c_str(),
      c.uueDepth, c.updateLastread, shownField(c.nonStandardFlags).c_str(), c.afterDeleteMove,
      c.logLevels, shownField(c.pktOutbound).c_str(), c.clearBeforePack,
      attributeNames(attributeMaskOfBoxes(c.clearBeforePack)).c_str(), c.setAfterPack,
      attributeNames(attributeMaskOfBoxes(c.setAfterPack)).c_str());
  if (bytes.size() > kConfigFileSize)
    std::fprintf(out, "  (%zu bytes after the record)\n", bytes.size() - kConfigFileSize);
}

namespace {
// Walks a file that is nothing but records of one type. It prints the number and leaves the line
// open; show must print the fields and the newline. An empty file gives 0 records and no report of
// a cut.
template <typename Record, typename Show>
void dumpList(const std::string& bytes, FILE* out, const char* title, Show show) {
  size_t records = bytes.size() / sizeof(Record);
  std::fprintf(out, "%s, %zu records\n", title, records);
  for (size_t i = 0; i < records; ++i) {
    Record record;
    // The result needs no test: i stays below the number of whole records, so the read fits.
    readRecord(bytes, i * sizeof(Record), record);
    std::fprintf(out, "  %zu:", i + 1);
    show(record);
  }
  if (bytes.size() % sizeof(Record) != 0)
    reportCut(out, records * sizeof(Record), bytes.size(), sizeof(Record), "a record");
}
}  // namespace

void dumpScriptList(const std::string& bytes, FILE* out) {
  dumpList<ScriptEntry>(bytes, out, "Script list", [out](const ScriptEntry& e) {
    std::fprintf(out, " scriptPath %s\n", shownField(e.scriptPath).c_str());
  });
}

void dumpDomainList(const std::string& bytes, FILE* out) {
  dumpList<DomainEntry>(bytes, out, "Domain list", [out](const DomainEntry& e) {
    std::fprintf(out,
                 " domainName %s domainOutbound %s isDefault %u hasMainZone %u mainZone %u "
                 "zonesInDomain %s\n",
                 shownField(e.domainName).c_str(), shownField(e.domainOutbound).c_str(),
                 e.isDefault, e.hasMainZone, e.mainZone, shownField(e.zonesInDomain).c_str());
  });
}

void dumpAkaList(const std::string& bytes, FILE* out) {
  dumpList<AkaEntry>(bytes, out, "AKA list", [out](const AkaEntry& e) {
    std::fprintf(out, " akaZone %s akaNet %s akaAddress %s\n", shownField(e.akaZone).c_str(),
                 shownField(e.akaNet).c_str(), shownField(e.akaAddress).c_str());
  });
}

namespace {
// Runs before dumpPacket checks for cut strings, so a message that breaks off inside them still
// has its header shown.
void dumpPackedMessageStart(const PackedMessageStart& m, FILE* out) {
  const PackedMessageHeader& h = m.header;
  std::fprintf(out,
               "  messageType %u  orig %u/%u  dest %u/%u  cost %u\n  attribute 0x%04x%s\n"
               "  dateTime %s\n  toUserName %s\n  fromUserName %s\n  subject %s\n",
               h.messageType, h.origNet, h.origNode, h.destNet, h.destNode, h.cost, h.attribute,
               attributeNames(h.attribute).c_str(), shown(m.dateTime).c_str(),
               shown(m.toName).c_str(), shown(m.fromName).c_str(), shown(m.subject).c_str());
}
}  // namespace

// Shows the header, then takes messages from one reader until the closing word or the first break.
// The loop has no condition of its own: it ends only by the returns inside, and moves on because
// the reader keeps its place between the calls.
void dumpPacket(const std::string& bytes, FILE* out) {
  std::fprintf(out, "Type-2 packet, %zu bytes\n", bytes.size());
  PacketHeader h;
  if (!readRecord(bytes, 0, h)) {
    reportCut(out, 0, bytes.size(), sizeof h, "the packet header");
    return;
  }
  // A password that fills its field has no NUL, so the length is bounded by the field's size.
  std::string password(h.password, strnlen(h.password, sizeof h.password));
  // The month is stored from 0, so a stored 11 prints as 12 in the date; the stored number follows
  // in brackets.
  std::fprintf(out,
               "  packetType %u\n  orig %u:%u/%u.%u  dest %u:%u/%u.%u\n"
               "  qOrigZone %u  qDestZone %u  auxNet %u\n"
               "  date %04u-%02u-%02u %02u:%02u:%02u (month %u as stored, from 0)\n  baud %u\n"
               "  productCode 0x%02x%02x  revision %u.%u\n  password %s\n"
               "  capabilityWord 0x%04x  capabilityWordCopy 0x%04x\n"
               "  productData %02x %02x %02x %02x\n",
               h.packetType, h.origZone, h.origNet, h.origNode, h.origPoint, h.destZone, h.destNet,
               h.destNode, h.destPoint, h.qOrigZone, h.qDestZone, h.auxNet, h.year, h.month + 1u,
               h.day, h.hour, h.minute, h.second, h.month, h.baud, h.productCodeHigh,
               h.productCodeLow, h.revisionMajor, h.revisionMinor, shown(password).c_str(),
               h.capabilityWord, h.capabilityWordCopy, h.productData[0], h.productData[1],
               h.productData[2], h.productData[3]);
  // The reader sees a view that begins after the header, so its offsets count from there, and
  // bytes must outlive it.
  PacketReader reader(std::string_view(bytes).substr(sizeof h));
  for (size_t number = 1;; ++number) {
    // Taken before the read, which moves the reader on; the reports below need the place where the
    // message began.
    size_t start = sizeof h + reader.offset();
    PackedMessageStart m;
    PackedRead read = readPackedMessageStart(reader, m);
    if (read == PackedRead::closingWord) {
      // The closing word stands where the next message's type would be, so it ends that field's
      // size after start.
      size_t after = start + sizeof m.header.messageType;
      std::fprintf(out, "End of packet at offset %zu\n", start);
      if (after < bytes.size())
        std::fprintf(out, "  (%zu bytes follow the closing word)\n", bytes.size() - after);
      return;
    }
    if (read == PackedRead::cutHeader) {
      // No bytes left at all means the closing word is absent; some bytes, but too few, mean a
      // header was cut.
      if (start == bytes.size())
        std::fprintf(out, "Broken at offset %zu: the packet ends without its closing word\n",
                     start);
      else
        reportCut(out, start, bytes.size(), sizeof m.header, "a packed message header");
      return;
    }
    std::fprintf(out, "Message %zu at offset %zu\n", number, start);
    dumpPackedMessageStart(m, out);
    if (read == PackedRead::cutStrings) {
      std::fprintf(out, "Broken at offset %zu: the packet ends inside the header strings\n",
                   bytes.size());
      return;
    }
    std::string text;
    bool whole = reader.readText(text);
    std::fputs("Text:\n", out);
    // A whole text gets a NUL so that dumpMessageText adds no note. A cut one goes without, and
    // the note that it runs to the end of the file is then true.
    dumpMessageText(whole ? text + '\0' : text, out);
    if (!whole) {
      std::fprintf(out, "Broken at offset %zu: the packet ends inside the text\n", bytes.size());
      return;
    }
  }
}

namespace {
// Zero is shown bare, not as a date in 1970. Other values keep the raw number beside the UTC time:
// 86400 gives "86400 (1970-01-02 00:00:00)".
std::string shownDate(uint32_t seconds) {
  if (seconds == 0) return "0";
  std::time_t when = seconds;
  std::tm parts;
  char text[32];
  gmtime_r(&when, &parts);
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
  return std::to_string(seconds) + " (" + text + ")";
}

// start and length must lie within headers; dumpJamBase caps the length before the call. Offsets
// are kept relative to the whole .jhr, so the reports name places in the file.
void dumpSubfields(const std::string& headers, size_t start, size_t length, FILE* out) {
  size_t end = start + length;
  size_t pos = start;
  while (pos < end) {
    JamSubfieldHeader s;
    // Compares with what is left instead of adding to pos, which never passes end, so neither side
    // can wrap.
    if (end - pos < sizeof s) {
      std::fprintf(out,
                   "    Broken at offset %zu: a subfield header needs %zu bytes, %zu are left\n",
                   pos, sizeof s, end - pos);
      return;
    }
    std::memcpy(&s, headers.data() + pos, sizeof s);
    const char* name = jamSubfieldName(s.loId);
    std::string id = name ? name : "unknown " + std::to_string(s.loId);
    pos += sizeof s;
    // pos already stands behind the subfield header, hence the pos - sizeof s in the report. With
    // 12 bytes left, a datLen of 12 fits and 13 stops the walk, since the next subfield's place is
    // unknown.
    if (s.datLen > end - pos) {
      std::fprintf(out,
                   "    Broken at offset %zu: subfield %s (hiId %u) says %u bytes, %zu are left\n",
                   pos - sizeof s, id.c_str(), s.hiId, s.datLen, end - pos);
      return;
    }
    std::fprintf(out, "    %s%s %s\n", id.c_str(),
                 s.hiId ? (" hiId " + std::to_string(s.hiId)).c_str() : "",
                 shown(std::string_view(headers).substr(pos, s.datLen)).c_str());
    pos += s.datLen;
  }
}

void dumpJamMessageHeader(const JamMessageHeader& h, FILE* out) {
  // The signature is taken as exactly four bytes because it need not end in a NUL; a regular one
  // prints as "JAM<00>".
  std::fprintf(out,
               "  signature %s  revision %u  subfieldLen %u  timesRead %u\n"
               "  msgIdCrc 0x%08x  replyCrc 0x%08x  replyTo %u  reply1st %u  replyNext %u\n"
               "  dateWritten %s\n  dateReceived %s\n  dateProcessed %s\n"
               "  messageNumber %u  attribute 0x%08x  attribute2 0x%08x\n"
               "  txtOffset %u  txtLen %u  passwordCrc 0x%08x  cost %u\n",
               shown(std::string_view(h.signature, 4)).c_str(), h.revision, h.subfieldLen,
               h.timesRead, h.msgIdCrc, h.replyCrc, h.replyTo, h.reply1st, h.replyNext,
               shownDate(h.dateWritten).c_str(), shownDate(h.dateReceived).c_str(),
               shownDate(h.dateProcessed).c_str(), h.messageNumber, h.attribute, h.attribute2,
               h.txtOffset, h.txtLen, h.passwordCrc, h.cost);
}
}  // namespace

// Messages are found by walking the .jhr from header to header, not through the index. A break in
// that walk leaves only the loop, so the index is still listed and can be compared by hand with
// the offsets printed.
void dumpJamBase(const std::string& headers, const std::string& index, const std::string& text,
                 FILE* out) {
  std::fprintf(out, "JAM base: .jhr %zu bytes, .jdx %zu bytes, .jdt %zu bytes\n", headers.size(),
               index.size(), text.size());
  JamBaseHeader b;
  if (!readRecord(headers, 0, b)) {
    reportCut(out, 0, headers.size(), sizeof b, "the base header");
  } else {
    std::fprintf(out,
                 "  signature %s  dateCreated %s\n  modCounter %u  activeMsgs %u  passwordCrc "
                 "0x%08x  baseMsgNum %u\n",
                 shown(std::string_view(b.signature, 4)).c_str(), shownDate(b.dateCreated).c_str(),
                 b.modCounter, b.activeMsgs, b.passwordCrc, b.baseMsgNum);
    size_t pos = sizeof b;
    for (size_t number = 1; pos < headers.size(); ++number) {
      JamMessageHeader h;
      if (!readRecord(headers, pos, h)) {
        reportCut(out, pos, headers.size(), sizeof h, "a message header");
        break;
      }
      std::fprintf(out, "Message %zu at offset %zu\n", number, pos);
      dumpJamMessageHeader(h, out);
      pos += sizeof h;
      // Caps the stored length at what the file holds. If subfieldLen is 500 and 120 bytes remain,
      // the subfields in those 120 are shown, then the test below reports the overrun and ends the
      // walk.
      size_t fields = std::min<size_t>(h.subfieldLen, headers.size() - pos);
      std::fputs("  Subfields:\n", out);
      dumpSubfields(headers, pos, fields, out);
      if (fields < h.subfieldLen) {
        std::fprintf(out, "Broken at offset %zu: subfieldLen %u runs past the end of the .jhr\n",
                     pos, h.subfieldLen);
        break;
      }
      pos += fields;
      // The offset is checked first, so the subtraction cannot wrap, whereas adding the two stored
      // numbers could. A bad text range does not stop the walk, as the next header's place depends
      // only on subfieldLen.
      if (h.txtOffset > text.size() || h.txtLen > text.size() - h.txtOffset) {
        std::fprintf(out, "  Text: txtOffset %u with txtLen %u lies outside the .jdt (%zu bytes)\n",
                     h.txtOffset, h.txtLen, text.size());
      } else {
        std::fputs("  Text:\n", out);
        // The text's end comes from txtLen, so a NUL is added to keep dumpMessageText from noting
        // that one is absent.
        dumpMessageText(text.substr(h.txtOffset, h.txtLen) + '\0', out);
      }
    }
  }
  size_t records = index.size() / sizeof(JamIndexRecord);
  std::fprintf(out, "Index, %zu records\n", records);
  for (size_t i = 0; i < records; ++i) {
    JamIndexRecord r;
    readRecord(index, i * sizeof r, r);
    std::fprintf(out, "  %zu: toCrc 0x%08x  hdrOffset %u\n", i + 1, r.toCrc, r.hdrOffset);
  }
  if (index.size() % sizeof(JamIndexRecord) != 0)
    reportCut(out, records * sizeof(JamIndexRecord), index.size(), sizeof(JamIndexRecord),
              "an index record");
}
