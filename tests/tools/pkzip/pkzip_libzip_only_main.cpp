// SPDX-License-Identifier: MIT
// pkzip writing every archive through libzip: what the tests hold its own writing against.
#include "posix/time_zone.h"
#include "tools/common/command_line.h"
#include "tools/pkzip/pkzip.h"

int main(int argc, char** argv) {
    velmor::settle_time_zone();
    return velmor::run_pkzip(velmor::arguments(argc, argv), {}, velmor::PkzipWriting::LibzipOnly);
}
