// Progress of a settlement file transfer, reported after every data block.
#pragma once

// clang-format off
namespace zepra::edi {
struct TransferProgress { int recordsDone; int recordTotal; /* -1 when unknown (receiving) */ int blocksDone; };
using ProgressCallback = void (*)(const TransferProgress& progress, void* context);
struct ProgressReporter { ProgressCallback callback = nullptr; void* context = nullptr; };
}
// clang-format on
