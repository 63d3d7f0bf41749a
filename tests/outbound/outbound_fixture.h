// An outbound for the unit tests: the domain @fidonet with its outbound in
// "out", main zone 2 and zones 2,3, and a run that logs everything.
#pragma once
#include <gtest/gtest.h>

#include "common/fields.h"
#include "message/run_context.h"
#include "tests/temp_dir.h"

struct Outbound : testing::Test {
  TempDir dir;
  RunContext run;

  Outbound() {
    run.config = defaultMainConfig();
    run.log.fileName = dir.file("kelvane.log");
    run.log.levels = 0x3FF;
    run.log.quiet = true;
    run.domainList = {domain("@fidonet", "out", false, 2, "2,3")};
  }
  DomainEntry domain(const char* name, const std::string& outbound, bool isDefault, int mainZone,
                     const char* zones) {
    DomainEntry entry{};
    setFieldText(entry.domainName, name);
    setFieldText(entry.domainOutbound, dir.file(outbound));
    entry.isDefault = isDefault;
    entry.hasMainZone = mainZone != 0;
    entry.mainZone = static_cast<uint16_t>(mainZone);
    setFieldText(entry.zonesInDomain, zones);
    return entry;
  }
};
