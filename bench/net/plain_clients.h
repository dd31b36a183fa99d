// The plain reference clients: each does the same job as one library call, with the fewest
// system calls a client can make on a quiet loopback link, and checks what it gets. They
// are the floor the library's exchanges are measured against.
#pragma once

#include "tools/common/tcp.h"

namespace zepra::bench {

// Connect, send the request, one recv for the reply, send ACK, one recv for the EOT, close.
bool PlainApproval(int port);
// The same on a connection already made, up to the close (the caller's).
bool PlainApprovalOn(tools::TcpConnection& socket);
// Connect, one recv for the ENQ, send the frame with its check (computed per call), one
// recv for the reply frame and its check, send ACK, close.
bool PlainFramed(int port);

#if !defined(_WIN32)
// Sends the settlement file at `path` as EDISendDataProcess does: FT01, one FT02 per six
// records (read with one pread per block, CR LF becoming LF), FT03; each answer one
// 1024-byte read.
bool PlainSettlementSend(int port, const char* path);
// Fetches a settlement file as EDIRecvDataProcess does and appends it to `path` (one write
// per block, LF becoming CR LF), with one fsync before the file is closed.
bool PlainSettlementReceive(int port, const char* path);
#endif

}  // namespace zepra::bench
