// SPDX-License-Identifier: MIT
#pragma once

#include "area/archive_job.h"
#include "area/area_options.h"

namespace velmor {

// Prepares every archive of the area, `options.jobs` at once, each in a process of its own group
// (Ctrl-C on the terminal reaches this one only); shows the progress, writes the report and the
// listing, and prints the summary. Returns the exit status: 0 when nothing failed, 1 when any
// archive failed, 128 + n when signal n stopped it (the running archives ended first).
int run_area(const AreaOptions& options, const AreaSetup& setup);

}  // namespace velmor
