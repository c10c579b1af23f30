#include "run/end_run.h"

namespace velmor {

void end_run() {
    throw RunEnded{};
}

}  // namespace velmor
