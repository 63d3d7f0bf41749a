// A tracker run in a temporary directory for script tests: scripts and
// messages are written there and analysed as the scan loop would.
#pragma once
#include <gtest/gtest.h>

#include <fstream>

#include "common/fields.h"
#include "message/analysis.h"
#include "nodelist/node_index.h"
#include "script/engine.h"
#include "tests/log_lines.h"
#include "tests/message_fixture.h"
#include "tests/temp_dir.h"

struct ScriptFixture : testing::Test {
  TempDir dir;
  RunContext run;
  size_t logSeen = 0;
  int scripts = 0;

  ScriptFixture() {
    run.config = defaultMainConfig();
    setFieldText(run.config.scanFiles, dir.file("net/*.msg"));
    setFieldText(run.config.mainAddress, "2:450/1");
    run.log.fileName = dir.file("kelvane.log");
    run.log.levels = 0x37F;  // all but Debug
    run.log.quiet = true;
    FILE* index = std::fopen(dir.file("kelvane.ndx").c_str(), "wb");
    writeNodeIndexRecord(index, {2, 450, 1, 0});
    writeNodeIndexRecord(index, {2, 450, 10, 0});
    std::fclose(index);
    run.nodeIndex.load(dir.file("kelvane.ndx").c_str());
    dir.write("net/.keep", "");
  }

  // Writes a script and returns its full name.
  std::string script(const std::string& text) {
    std::string name = dir.file("s" + std::to_string(++scripts) + ".scr");
    std::ofstream(name, std::ios::binary) << text;
    return name;
  }

  // A message from 2:450/10.3 to 2:450/1.
  static MessageFixture sample() {
    MessageFixture message;
    message.from("John Doe", 450, 10).to("SysOp", 450, 1).subject("Hello World");
    message.kludge("INTL 2:450/1 2:450/10").kludge("FMPT 3").kludge("MSGID: 2:450/10.3 0badcafe");
    message.line("Some text").line("--- Editor").line(" * Origin: Somewhere (2:450/10.3)");
    return message;
  }

  // Analyses the message file with the scripts; returns the log lines that
  // this call added, without stamp and file name: "- text".
  std::vector<std::string> runOn(const std::string& messageFile,
                                 const std::vector<std::string>& scriptNames) {
    run.scriptList.clear();
    for (const std::string& name : scriptNames) {
      ScriptEntry entry{};
      setFieldText(entry.scriptPath, name);
      run.scriptList.push_back(entry);
    }
    run.log.currentFile = messageFile;
    if (analyseMessage(run)) {
      runScripts(run);
      closeMessage(run);
    }
    std::vector<std::string> all = logLines(dir), fresh;
    for (size_t i = logSeen; i < all.size(); ++i) {
      std::string prefix = all[i].substr(0, 1) + " KLVN " + messageFile + " ";
      EXPECT_EQ(all[i].rfind(prefix, 0), 0u) << all[i];
      fresh.push_back(all[i].substr(0, 2) + all[i].substr(prefix.size()));
    }
    logSeen = all.size();
    return fresh;
  }

  std::string writeMessage(const MessageFixture& message, const std::string& name = "net/1.msg") {
    dir.write(name, message.bytes());
    return dir.file(name);
  }

  std::vector<std::string> runScriptText(const std::string& text,
                                         const MessageFixture& message = sample()) {
    return runOn(writeMessage(message), {script(text)});
  }
};
