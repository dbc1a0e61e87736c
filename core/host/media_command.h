// The host's media calls behind the numbered media commands that editors send.
#pragma once

#include <obs.h>

#include <cstdint>

namespace r417 {

// 0 restart, 1 pause, 2 play, 3 seek to ms (negative: 0); false, doing
// nothing, for another command or a null source.
bool mediaCommand(obs_source_t *source, int64_t command, int64_t ms);

} // namespace r417
