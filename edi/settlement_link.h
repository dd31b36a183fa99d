// SettlementLink: everything a settlement transfer reaches outside itself, handed in whole
// by its export (exports/edi_exports.cpp), so that no transfer looks the platform up and a
// test hands in its fakes the same way.
#pragma once

#include "hostlink/host_exchange.h"
#include "platform/file_api.h"

namespace zepra::edi {

struct SettlementLink {
  hostlink::HostLink host;   // the connection to the host, and the clock of every wait
  platform::FileApi& files;  // the settlement file
};

}  // namespace zepra::edi
