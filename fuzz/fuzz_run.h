// A tracker run for the harnesses: the default configuration with relative
// folders, every log level (quiet), a node index listing 2:450/1 and
// 2:450/10, one domain and one AKA. Made once, inside the sandbox; each
// input gets a fresh copy.
#pragma once
#include <cstdio>

#include "common/fields.h"
#include "message/run_context.h"
#include "nodelist/node_index.h"

inline RunContext makeFuzzRun() {
  RunContext run;
  run.config = defaultMainConfig();
  setFieldText(run.config.mainAddress, "2:450/1");
  setFieldText(run.config.scanFiles, "net/*.msg");
  setFieldText(run.config.outbound, "files");
  setFieldText(run.config.pktOutbound, "pkt");
  setFieldText(run.config.nonStandardFlags, "NPD,ENC");
  run.log.fileName = "fuzz.log";
  run.log.levels = 0x3FF;
  run.log.quiet = true;

  FILE* index = std::fopen("kelvane.ndx", "wb");
  writeNodeIndexRecord(index, {2, 450, 1, 0});
  writeNodeIndexRecord(index, {2, 450, 10, 0});
  std::fclose(index);
  run.nodeIndex.load("kelvane.ndx");

  DomainEntry domain{};
  setFieldText(domain.domainName, "@fidonet");
  setFieldText(domain.domainOutbound, "out");
  domain.isDefault = 1;
  domain.hasMainZone = 1;
  domain.mainZone = 2;
  setFieldText(domain.zonesInDomain, "2,3");
  run.domainList.push_back(domain);

  AkaEntry aka{};
  setFieldText(aka.akaZone, "2");
  setFieldText(aka.akaNet, "450");
  setFieldText(aka.akaAddress, "2:450/1.7");
  run.akaList.push_back(aka);
  return run;
}

inline RunContext fuzzRun() {
  static const RunContext made = makeFuzzRun();
  return made;
}
