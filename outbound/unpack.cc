#include "outbound/unpack.h"

void unpackPackets(RunContext&, const std::string&, const std::string&) {}
